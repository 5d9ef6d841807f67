/*
 * Serves the page's private scheme from memory. WebKit calls serve for each request; it checks the
 * origin, picks the page service or the testing one, and passes what it finds to answer, which
 * wraps the bytes in a response stream. A refused or unreadable request ends in fail, so every
 * path finishes the request.
 */
#include "app/host/src/window/page_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "app/host/src/window/glib_ptr.h"
#include "app/host/src/pages/page_origin.h"

namespace host {

namespace {

void fail(WebKitURISchemeRequest* request, const char* message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer(WebKitURISchemeRequest* request, PageAnswer page) {
  // The stream takes the decompressed bytes themselves rather than a copy of them.
  auto* owned = new std::string(std::move(page.bytes));
  const gsize size = owned->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference, so dropping this one does not free the data.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), page.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (page.policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", page.policy->c_str());
  }
  // The response takes the headers.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* sources = static_cast<const PageSources*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!uri || !on_page_origin(uri) || !path) {
    fail(request, "Only the application's own page is served here.");
    return;
  }
  std::string_view request_path(path);
  const PageService* service = sources->page;
  if (sources->testing && request_path.starts_with(kTestingPrefix)) {
    service = sources->testing;
    // The prefix's last character stays as the start of the remaining path: of a prefix of n
    // characters, n - 1 are removed.
    request_path.remove_prefix(kTestingPrefix.size() - 1);
  }
  auto page = service->serve(request_path);
  if (!page) {
    fail(request, "The page's file could not be read.");
    return;
  }
  answer(request, std::move(*page));
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const PageSources* sources) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve,
                                         const_cast<PageSources*>(sources), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure, the scheme's pages are not treated as insecure content; marked for CORS, the
  // scheme can be the target of cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace host
