#pragma once
// Serves the page's files to the web view from the embedded table: path fallbacks, MIME
// types, and the Content-Security-Policy header on HTML answers.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/host/src/pages/embedded_pages.h"

namespace host {

struct PageAnswer {
  std::string key;    // the file served, without the leading slash ("index.html")
  std::string bytes;  // decompressed
  std::string mime;
  std::optional<std::string> policy;  // the Content-Security-Policy, for HTML answers only
};

// A request path as the table is searched for it: one trailing "/" dropped, percent-decoded
// (bytes that are not UTF-8 become U+FFFD), the leading "/" dropped; empty means the page.
std::string file_path_of_request(std::string_view request_path);

// The MIME type for a served file. Scripts must be JavaScript, or module imports fail.
std::string mime_type_for(std::string_view key, std::string_view bytes);

class PageService {
 public:
  // suite_origin is added to connect-src (the page's own requests to the suite server).
  PageService(const EmbeddedPages& pages, std::string suite_origin);

  // nullopt only when even "index.html" is missing or a stored file is damaged.
  std::optional<PageAnswer> serve(std::string_view request_path) const;

  // The same for every HTML answer while the page files are unchanged.
  const std::string& policy() const { return policy_; }
  // Serves these files under another set's policy (pages used only to test the window are
  // held to the real page's policy).
  void use_policy(std::string policy) { policy_ = std::move(policy); }

 private:
  const EmbeddedFile* find(const std::string& key) const;

  std::map<std::string, const EmbeddedFile*, std::less<>> files_;
  std::string policy_;
};

}  // namespace host
