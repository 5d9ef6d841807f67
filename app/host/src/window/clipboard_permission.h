#pragma once
#include <webkit2/webkit2.h>

namespace host {

// Lets the page read the clipboard (its text menu's Paste) while the view shows the page's own
// origin; every other permission request keeps the engine's default refusal.
void allow_clipboard_for_page(WebKitWebView* view);

}  // namespace host
