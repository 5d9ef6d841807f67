/*
 * Answers requests for the page's files out of a table of brotli-compressed entries. The
 * constructor indexes the table by key and builds the policy text once; serve turns a request path
 * into candidate keys, takes the first one present, decompresses it afresh and adds a MIME type,
 * plus the policy for HTML. The index holds pointers to the file records it was given, so those
 * must outlive the service.
 */
#include "app/host/src/pages/page_service.h"

#include <brotli/decode.h>
#include <gio/gio.h>
#include <glib.h>

#include <array>
#include <utility>

#include "components/text/src/text_bytes.h"

namespace host {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  // The buffer has exactly the recorded size, and size goes in as capacity and comes back as bytes
  // written. Longer data makes the decoder fail; shorter data is caught by the comparison with
  // file.size.
  std::string out(file.size, '\0');
  size_t size = out.size();
  if (BrotliDecoderDecompress(file.brotli_size, file.brotli, &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.size) {
    return std::nullopt;
  }
  return out;
}

std::string build_policy(const EmbeddedPages& pages, const std::string& suite_origin) {
  std::string scripts = "'self'";
  for (std::string_view hash : pages.script_hashes) {
    // Hashes "a" and "b" give 'self' 'a' 'b'; an empty slot would otherwise add a meaningless pair
    // of quotes.
    if (hash.empty()) continue;
    scripts += " '";
    scripts += hash;
    scripts += "'";
  }
  std::string connect = "'self'";
  if (!suite_origin.empty()) connect += " " + suite_origin;
  // The last four close what default-src does not cover: a <base> that would move every
  // relative address, forms posting elsewhere, plugins, and framing by another page.
  return "default-src 'self'; script-src " + scripts +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; "
         "connect-src " + connect +
         "; base-uri 'self'; form-action 'self'; object-src 'none'; frame-ancestors 'none'";
}

}  // namespace

std::string file_path_of_request(std::string_view request_path) {
  // Dropped before decoding, so only a literal slash counts: "/docs/" becomes "docs".
  if (ends_with(request_path, "/")) request_path.remove_suffix(1);
  std::string path = text::utf8_lossy(text::percent_decode(request_path));
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  return path;
}

std::string mime_type_for(std::string_view key, std::string_view bytes) {
  static const std::array<std::pair<std::string_view, std::string_view>, 17> by_extension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // The comparison is case-sensitive, so "A.PNG" is not matched here and goes on to the guess by
  // content.
  for (const auto& [extension, mime] : by_extension) {
    if (ends_with(key, extension)) return std::string(mime);
  }
  // Anything else is judged from its bytes.
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(bytes.data()),
                                     bytes.size(), &uncertain);
  gchar* mime = g_content_type_get_mime_type(type);
  std::string out = mime ? mime : "application/octet-stream";
  // Both strings from GLib belong to this function; the text is copied into out before they are
  // freed.
  g_free(mime);
  g_free(type);
  return out;
}

PageService::PageService(const EmbeddedPages& pages, std::string suite_origin)
    : policy_(build_policy(pages, suite_origin)) {
  for (const EmbeddedFile& file : pages.files) {
    // For a repeated key, emplace keeps the first entry.
    if (!file.key.empty() && file.brotli) files_.emplace(std::string(file.key), &file);
  }
}

const EmbeddedFile* PageService::find(const std::string& key) const {
  // Table keys start with a slash that file_path_of_request removed, so "index.html" is looked up
  // as "/index.html".
  auto it = files_.find("/" + key);
  return it == files_.end() ? nullptr : it->second;
}

std::optional<PageAnswer> PageService::serve(std::string_view request_path) const {
  std::string path = file_path_of_request(request_path);
  if (path.empty()) path = "index.html";
  // "docs" tries "docs", "docs.html", "docs/index.html" and last "index.html", so an unknown path
  // gets the start page.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& key : candidates) {
    const EmbeddedFile* file = find(key);
    if (!file) continue;
    auto bytes = decompress(*file);
    // A damaged file ends the search, so no later candidate is served in its place.
    if (!bytes) return std::nullopt;
    PageAnswer answer{key, std::move(*bytes), {}, std::nullopt};
    // Uses the key that matched, not the path asked for, so "docs" found as "docs.html" is still
    // typed as HTML and gets the policy.
    answer.mime = mime_type_for(key, answer.bytes);
    if (ends_with(key, ".html")) answer.policy = policy_;
    return answer;
  }
  return std::nullopt;
}

}  // namespace host
