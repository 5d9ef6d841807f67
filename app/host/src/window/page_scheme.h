#pragma once
// Answers the web view's requests for the page's private scheme from the embedded table.
#include <webkit2/webkit2.h>

#include "app/host/src/pages/page_service.h"

namespace host {

struct PageSources {
  const PageService* page = nullptr;
  const PageService* testing = nullptr;  // set only while the window is driven by tests
};

// Registers the scheme on the context. `sources` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const PageSources* sources);

}  // namespace host
