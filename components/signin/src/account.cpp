/*
 * Trades a sign-in code for a device token over HTTP, uses that token for later calls, and gives
 * it up at sign-out. Each request reads the settings file afresh, gets its own libcurl handle from
 * client and goes through perform, which returns a status and parsed JSON. The settings file
 * carries the state from one call to the next: exchange_at stores the token there, and the forget
 * step removes it. Errors come back as sentences.
 */
#include "components/signin/src/account.h"

#include <curl/curl.h>

#include <memory>

#include "components/signin/src/destination.h"
#include "components/signin/src/http_library.h"
#include "components/signin/src/settings.h"

namespace signin {

namespace {

using json = nlohmann::json;

// Ties the handle to its scope, so the early returns below release it too.
struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// libcurl may deliver one response in several pieces, so each is appended. Returning a count other
// than size * count would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A fresh handle per call: certificates checked against the system's store (libcurl's
// default bundle), no redirects followed (a redirect must not carry the token elsewhere).
Result<CurlHandle> client(std::chrono::milliseconds limit) {
  install_http_library();
  CurlHandle handle(curl_easy_init());
  if (!handle) return Failure{"Could not start a connection: the HTTP client could not be created."};
  CURL* h = handle.get();
  // Keeps libcurl from using signals for its timeouts, since signal handlers belong to the whole
  // process.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectLimit.count()));
  // Covers the whole request, connecting included, so the 4 second sign-out wait ends a call
  // before the 15 second connect limit can.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The peer check alone would accept a valid certificate issued for another host; 2 also requires
  // the host name to match.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // libcurl refuses the list if it was built without one of these protocols, so the result is
  // checked here.
  if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) {
    return Failure{"Could not start a connection: the HTTP client does not support https."};
  }
  return handle;
}

// Only a timeout is told apart; a refused connection and a rejected certificate get the same
// general sentence.
std::string offline(CURLcode failure) {
  if (failure == CURLE_OPERATION_TIMEDOUT) return suite_host() + " took too long to answer.";
  return "Could not reach " + suite_host() + ".";
}

struct Answer {
  long status = 0;
  json body;
};

// libcurl does not copy the header list, so the caller must keep it alive until this returns.
Result<Answer> perform(CURL* h, const std::string& address, curl_slist* headers) {
  std::string received;
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
  // An HTTP error status still gives CURLE_OK here, so a 401 or 500 reaches the caller as an
  // Answer, not a Failure.
  CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) return Failure{offline(result)};
  Answer answer;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  // With exceptions off, invalid JSON such as an HTML error page gives a discarded value, which
  // becomes null so that callers need only test the type.
  answer.body = json::parse(received, nullptr, false);
  if (answer.body.is_discarded()) answer.body = nullptr;
  return answer;
}

// A missing, empty or non-string entry counts as signed out. find gives end() on settings that are
// not an object.
std::optional<std::string> stored_token(const json& settings) {
  auto found = settings.find("accountToken");
  if (found == settings.end() || !found->is_string()) return std::nullopt;
  std::string token = found->get<std::string>();
  if (token.empty()) return std::nullopt;
  return token;
}

Result<std::string> base_address(const json& settings) {
  std::optional<std::string> configured;
  auto found = settings.find("accountSite");
  if (found != settings.end() && found->is_string()) configured = found->get<std::string>();
  return account_site_from(configured);
}

// The token goes into a request header verbatim, so anything but visible ASCII (a line
// break above all) could smuggle a header of the site's choosing into every later call.
bool usable_token(const std::string& token) {
  if (token.empty()) return false;
  for (unsigned char c : token) {
    // A space (0x20), DEL (0x7f) and the bytes of a non-ASCII letter all fall outside this range.
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

// curl_slist_append copies the text, so the temporary string may go at once.
HeaderList bearer(const std::string& token) {
  return HeaderList(curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str()));
}

Result<Reply> get_with_token(const std::filesystem::path& path, const std::string& route,
                             bool forget_on_401, std::chrono::milliseconds limit) {
  const json settings = read_at(path);
  std::optional<std::string> token = stored_token(settings);
  // Being signed out is not an error: status 0 lets the caller tell it from a site that could not
  // be reached.
  if (!token) return Reply{0, nullptr};
  Result<std::string> base = base_address(settings);
  if (failed(base)) return std::get<Failure>(base);
  Result<CurlHandle> handle = client(limit);
  if (failed(handle)) return std::get<Failure>(handle);
  HeaderList headers = bearer(*token);
  Result<Answer> answer = perform(std::get<CurlHandle>(handle).get(),
                                  std::get<std::string>(base) + route, headers.get());
  if (failed(answer)) return std::get<Failure>(answer);
  Answer& got = std::get<Answer>(answer);
  // whoami_at sets the flag; destinations_at does not, so there a 401 is passed on and the token
  // stays. If forgetting fails, that error replaces the reply.
  if (got.status == 401 && forget_on_401) {
    if (auto error = forget_at(path)) return Failure{*error};
  }
  return Reply{got.status, std::move(got.body)};
}

}  // namespace

nlohmann::ordered_json to_json(const Reply& reply) {
  // Each inner pair starts with a string, so the JSON library builds an object rather than an
  // array.
  return {{"status", reply.status}, {"body", nlohmann::ordered_json(reply.body)}};
}

std::optional<std::string> exchange_at(const std::filesystem::path& path, const std::string& code,
                                       const std::string& verifier, std::chrono::milliseconds limit) {
  Result<std::string> base = base_address(read_at(path));
  if (failed(base)) return std::get<Failure>(base).sentence;
  Result<CurlHandle> handle = client(limit);
  if (failed(handle)) return std::get<Failure>(handle).sentence;
  CURL* h = std::get<CurlHandle>(handle).get();

  std::string body;
  try {
    body = json{{"code", code}, {"verifier", verifier}}.dump();
  } catch (const json::exception&) {
    return "The sign-in code could not be sent.";  // not UTF-8; nothing was sent
  }
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so body is declared outside the try block and lives until
  // perform is done.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  Result<Answer> answer = perform(h, std::get<std::string>(base) + "/api/token/", headers.get());
  if (failed(answer)) return std::get<Failure>(answer).sentence;
  const Answer& got = std::get<Answer>(answer);

  // A success status without a usable token is still reported as an error, and whatever token was
  // stored before is left alone.
  if (got.status >= 200 && got.status <= 299) {
    if (got.body.is_object()) {
      auto token = got.body.find("token");
      if (token != got.body.end() && token->is_string() && usable_token(token->get<std::string>())) {
        // The result of storing becomes the result of the exchange, so nullopt means the token was
        // saved, not merely received.
        return set_at(path, "accountToken", *token);
      }
    }
    return "The site did not send a token.";
  }
  if (got.body.is_object()) {
    auto error = got.body.find("error");
    if (error != got.body.end() && error->is_string()) return error->get<std::string>();
  }
  return "The site would not issue a token.";
}

Result<Reply> whoami_at(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  return get_with_token(path, "/api/whoami/", true, limit);
}

Result<Reply> destinations_at(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  return get_with_token(path, "/api/destinations/", false, limit);
}

std::optional<std::string> sign_out_at(const std::filesystem::path& path,
                                       std::chrono::milliseconds wait) {
  const json settings = read_at(path);
  std::optional<std::string> token = stored_token(settings);
  Result<std::string> base = base_address(settings);
  // Without a token or a valid site address the request is skipped, but the forget step below
  // still runs.
  if (token && !failed(base)) {
    Result<CurlHandle> handle = client(wait);
    if (!failed(handle)) {
      CURL* h = std::get<CurlHandle>(handle).get();
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      // The empty body is set explicitly, because a POST without fields makes libcurl read the
      // body from its read callback, by default standard input.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
      HeaderList headers = bearer(*token);
      perform(h, std::get<std::string>(base) + "/api/sign-out/", headers.get());
    }
  }
  return forget_at(path);
}

// Looks only at the settings file, so a token the site has already revoked counts as signed in
// until a whoami_at call gets a 401.
bool signed_in_at(const std::filesystem::path& path) {
  return stored_token(read_at(path)).has_value();
}

}  // namespace signin
