#pragma once
// A testing aid: with EVRINPELLAM_AUTOMATION=1 in the environment, WebKit's automation is
// allowed so that WebKitWebDriver can drive the real window, and the pages kept for testing
// the window are served. Off unless asked for.
#include <webkit2/webkit2.h>

namespace host {

bool automation_requested();

// Lets automation sessions start on the context; each session is given `view`, which must
// have been created controlled by automation.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace host
