/*
 * Answers the web view's clipboard permission requests by the address it shows at that moment: the
 * page's own origin is allowed, any other or none is denied, and other requests are left
 * unhandled.
 */
#include "app/host/src/window/clipboard_permission.h"

#include "app/host/src/pages/page_origin.h"

namespace host {
namespace {

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return FALSE;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && on_page_origin(uri)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

void allow_clipboard_for_page(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace host
