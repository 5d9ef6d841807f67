#pragma once
// Keeps the window on the page's own origin: any navigation elsewhere, in any frame, and any
// request for a new window is refused, never loaded.
#include <webkit2/webkit2.h>

namespace host {

void keep_on_page_origin(WebKitWebView* view);

}  // namespace host
