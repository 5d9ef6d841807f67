#include "app/host/src/relay/http_exchange.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "app/host/src/relay/etag.h"
#include "app/host/src/relay/redirect.h"
#include "app/host/src/relay/url.h"
#include "components/signin/src/http_library.h"

namespace host::relay {

namespace {

constexpr int kMaxRedirects = 10;
constexpr std::size_t kIdleHandlesKept = 8;

// Finished handles are kept for the next call so that their open connections (and TLS
// sessions) are reused. A handle is used by one call at a time and reset before each use, so
// nothing of one call (the token among it) is carried into the next.
class HandlePool {
 public:
  CURL* take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }
  void give(CURL* handle) {
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kIdleHandlesKept) {
        idle_.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle);
  }

 private:
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

// Never destroyed: calls may still be finishing on other threads while the process exits.
HandlePool& pool() {
  static HandlePool* instance = new HandlePool;
  return *instance;
}

struct Lease {
  Lease() : handle(pool().take()) {}
  ~Lease() {
    if (handle) pool().give(handle);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  CURL* handle;
};

struct HeaderList {
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  }
  curl_slist* list = nullptr;
};

// What one hop's answer has told us so far. Interim (1xx) answers start it over.
struct Hop {
  long status = 0;
  bool head_complete = false;
  bool etag_seen = false;
  std::optional<std::string> etag;
  std::optional<std::string> location;  // the first Location header, as the server wrote it
  std::string body;
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string_view trim_field(std::string_view value) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && space(value.front())) value.remove_prefix(1);
  while (!value.empty() && space(value.back())) value.remove_suffix(1);
  return value;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    hop = Hop{};
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      hop.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    }
  } else if (line == "\r\n" || line == "\n") {
    if (hop.status >= 200) hop.head_complete = true;
  } else if (starts_with_ignoring_case(line, "etag:") && !hop.etag_seen) {
    // Only the first ETag counts; an unusable one is not replaced by a later one.
    hop.etag_seen = true;
    hop.etag = usable_etag_header(trim_field(line.substr(5)));
  } else if (starts_with_ignoring_case(line, "location:") && !hop.location) {
    // Only the line break goes: what is left is judged exactly as the server wrote it.
    std::string_view value = line.substr(9);
    while (value.ends_with('\n') || value.ends_with('\r')) value.remove_suffix(1);
    hop.location = std::string(value);
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Hop*>(user)->body.append(data, size * count);
  return size * count;
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpFailure failure(bool reading_body, const std::string& url, std::string_view what) {
  const std::string prefix =
      reading_body ? "Could not read EvrinPellam's answer from " : "error sending request for ";
  return HttpFailure{reading_body, prefix + url + ": " + std::string(what)};
}

}  // namespace

HttpOutcome exchange(const HttpRequest& request) {
  signin::install_http_library();
  const auto deadline = std::chrono::steady_clock::now() + request.total_limit;
  Lease lease;
  if (!lease.handle) return failure(false, request.url, "the HTTP client could not be started");
  CURL* curl = lease.handle;

  const std::optional<Url> first = parse_url(request.url);
  if (!first) return failure(false, request.url, "the address cannot be used");

  // What goes out is the address as it was read and checked, never the caller's text.
  std::string url = first->serialise();
  std::string method = request.method;
  std::optional<std::string> body = request.json_body;
  bool send_token = request.bearer_token.has_value();

  for (int redirects = 0;; ++redirects) {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) return failure(false, url, "the time limit ran out");

    HeaderList headers;
    if (send_token) headers.add("Authorization: Bearer " + *request.bearer_token);
    if (request.if_none_match) headers.add("If-None-Match: " + *request.if_none_match);
    headers.add(body ? "Content-Type: application/json" : "Content-Type:");
    headers.add("Expect:");

    Hop hop;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    if (body) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      if (method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
      const bool reading_body = hop.head_complete && !is_followed_redirect(hop.status);
      return failure(reading_body, url, error[0] ? error : curl_easy_strerror(code));
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (!is_followed_redirect(status) || !location) {
      return HttpAnswer{status, std::move(hop.etag), std::move(hop.body)};
    }

    if (redirects == kMaxRedirects) return failure(false, url, "too many redirects");
    const std::optional<Url> next = redirect_target(hop.location.value_or(""), location);
    if (!next) return failure(false, url, "the server redirected to an address that cannot be used");
    // Once the chain has left the API's origin the token stays behind, even if it returns.
    if (!same_origin(*next, *first)) send_token = false;
    // As browsers do: 303 turns anything but GET into a GET, 301 and 302 turn a POST into
    // one; the body goes with the method.
    if ((status == 303 && method != "GET") || ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body.reset();
    }
    url = next->serialise();
  }
}

}  // namespace host::relay
