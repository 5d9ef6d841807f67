// The relay's address reader, against itself and against libcurl. The relay compares
// origins on its own reading and hands libcurl its serialised form, so:
// - the serialised form reads back to the same address (it is a fixed point);
// - libcurl reads that form (when it takes it at all) to the same scheme, host, port and
//   path, with no user;
// - a followed redirect never carries user information, a backslash or a control.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/host/src/relay/redirect.h"
#include "app/host/src/relay/url.h"
#include "fuzz/targets/check.h"

namespace {

using host::relay::Url;

struct CurlUrl {
  CurlUrl() : url(curl_url()) {}
  ~CurlUrl() { curl_url_cleanup(url); }
  std::string part(CURLUPart which) const {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return "<none>";
    std::string out = text;
    curl_free(text);
    return out;
  }
  CURLU* url;
};

bool same(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.path == b.path &&
         a.query == b.query;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (const std::optional<Url> url = host::relay::parse_url(input)) {
    const std::string sent = url->serialise();
    const std::optional<Url> again = host::relay::parse_url(sent);
    FUZZ_CHECK(again && same(*url, *again) && !again->had_user_info);
    FUZZ_CHECK(again->serialise() == sent);

    // libcurl may refuse a host that WHATWG allows ("a+b"): the request then fails, which is
    // safe. What it does read must be what the relay read.
    CurlUrl theirs;
    if (curl_url_set(theirs.url, CURLUPART_URL, sent.c_str(), 0) == CURLUE_OK) {
      FUZZ_CHECK(theirs.part(CURLUPART_SCHEME) == url->scheme);
      FUZZ_CHECK(theirs.part(CURLUPART_HOST) == url->host);
      FUZZ_CHECK(theirs.part(CURLUPART_PORT) == std::to_string(url->port));
      FUZZ_CHECK(theirs.part(CURLUPART_PATH) == url->path);
      FUZZ_CHECK(theirs.part(CURLUPART_USER) == "<none>");
    }
  }

  // The same bytes as a Location header, resolved as libcurl would resolve it.
  CurlUrl base;
  curl_url_set(base.url, CURLUPART_URL, "https://t.example/api/pellam/x", 0);
  const std::string location(input);
  if (location.find('\0') == std::string::npos &&
      curl_url_set(base.url, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    const std::string resolved = base.part(CURLUPART_URL);
    if (const std::optional<Url> next = host::relay::redirect_target(location, resolved)) {
      FUZZ_CHECK(!next->had_user_info);
      for (char c : location) {
        FUZZ_CHECK(c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
      }
    }
  }

  // Neither reading may crash whatever the pair.
  const std::size_t half = size / 2;
  (void)host::relay::within_pellam(input.substr(0, half), input.substr(half));
  return 0;
}
