// The relay's reading of addresses against libcurl's: a redirect that two readers could send
// to different hosts is refused, and every address the relay does send is read by libcurl
// exactly as the relay read it.
#include <curl/curl.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/host/src/relay/redirect.h"
#include "app/host/src/relay/url.h"

namespace host::relay {
namespace {

struct RedirectCase {
  const char* location;  // the header as the server wrote it
  const char* resolved;  // what libcurl made of it against the current address
  const char* followed;  // the address then requested, or nullptr for a refusal
};

TEST(RedirectTarget, Table) {
  const RedirectCase cases[] = {
      {"https://t.example/api/pellam/x", "https://t.example/api/pellam/x", "https://t.example/api/pellam/x"},
      {"/api/pellam/x", "https://t.example/api/pellam/x", "https://t.example/api/pellam/x"},
      {"  /api/pellam/x\t", "https://t.example/api/pellam/x", "https://t.example/api/pellam/x"},
      {"https://T.example:443/a/../b c", "https://T.example:443/a/../b c", "https://t.example/b%20c"},
      {"https://t.example/x#top", "https://t.example/x#top", "https://t.example/x"},
      {"//u.example/x", "https://u.example/x", "https://u.example/x"},
      // libcurl reads the next one as user "t.example\" at host u.example.
      {"https://t.example\\@u.example/x", "https://t.example\\@u.example/x", nullptr},
      {"https://t.example/a\\b", "https://t.example/a\\b", nullptr},
      {"\\\\u.example/x", "https://u.example/x", nullptr},
      {"https://user:pw@t.example/x", "https://user:pw@t.example/x", nullptr},
      {"https://@t.example/x", "https://@t.example/x", nullptr},
      {"//user@u.example/x", "https://u.example/x", nullptr},  // even if a resolver dropped it
      {"/x", "https://user@t.example/x", nullptr},
      {"https://t.example/a\tb", "https://t.example/a\tb", nullptr},
      {"https://t.example/a\rb", "https://t.example/ab", nullptr},
      {"https://t.example/a\x7f", "https://t.example/a\x7f", nullptr},
      {"https://t.example/x", "https://t.example/a\x01", nullptr},
      {"", "https://t.example/", nullptr},
      {"ftp://t.example/x", "ftp://t.example/x", nullptr},
      {"https://t.example:99999/x", "https://t.example:99999/x", nullptr},
  };
  for (const RedirectCase& c : cases) {
    const std::optional<Url> target = redirect_target(c.location, c.resolved);
    if (!c.followed) {
      EXPECT_FALSE(target) << '"' << c.location << "\" followed as " << target->serialise();
    } else {
      ASSERT_TRUE(target) << '"' << c.location << '"';
      EXPECT_EQ(target->serialise(), c.followed) << '"' << c.location << '"';
    }
  }
}

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::string curl_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, CURLU_DEFAULT_PORT) != CURLUE_OK) return "<none>";
  std::unique_ptr<char, CurlTextDeleter> text(raw);
  return text.get();
}

// A small corpus of addresses that readers are known to take differently. Whatever the relay
// makes of each, its serialised form must reach the same scheme, host, port and path in
// libcurl, and carry no user information.
TEST(SerialisedAddress, LibcurlReadsItAsTheRelayDid) {
  const char* corpus[] = {
      "http://127.0.0.1:8080\\@127.0.0.2:9090/x",
      "http://a.example\\b.example/x",
      "http://a.example:80@b.example/x",
      "http://a@b@c.example/x",
      "http://a.example/%2e%2e/%2E./x",
      "http://a.example/x/..%2f..%2fy",
      "http://a.example/x?y=http://b.example/\\z",
      "http://a.example/x#@b.example",
      "http://a.example?@b.example/",
      "HTTP://A.EXAMPLE:0080/X",
      "https://a.example:443/",
      "http:a.example/x",
      "http:\\\\a.example\\x",
      "http:///a.example/x",
      "http://[::1]:8080/x",
      "http://[0:0::1]/x",
      "http://a.example/ sp\"ace<>`{}",
      "http://a.example/caf\xc3\xa9?q=\xc3\xa9",
      "http://a.example/x\x01y",
      " \thttp://a.example/x\n",
      "http://a%2eexample/x",
      "http://a.example:/x",
      "http://1.2.3.4.5/x",
      "http://a.example/./././x/.",
      "http://0x7f.1/x",
      "http://2130706433/x",
      "http://0177.0.0.01/x",
      "http://127.0.0.1./x",
      "http://1.2.3.09/x",
      "http://0x/x",
      "http://[::ffff:127.0.0.1]/x",
      "http://[0000:0000::0001]:81/x",
      "http://[::1%25eth0]/x",
  };
  for (const char* address : corpus) {
    SCOPED_TRACE(address);
    const std::optional<Url> ours = parse_url(address);
    if (!ours) continue;
    const std::string sent = ours->serialise();
    std::unique_ptr<CURLU, CurlUrlDeleter> theirs(curl_url());
    ASSERT_EQ(curl_url_set(theirs.get(), CURLUPART_URL, sent.c_str(), 0), CURLUE_OK) << sent;
    EXPECT_EQ(curl_part(theirs.get(), CURLUPART_SCHEME), ours->scheme) << sent;
    EXPECT_EQ(curl_part(theirs.get(), CURLUPART_HOST), ours->host) << sent;
    EXPECT_EQ(curl_part(theirs.get(), CURLUPART_PORT), std::to_string(ours->port)) << sent;
    EXPECT_EQ(curl_part(theirs.get(), CURLUPART_PATH), ours->path) << sent;
    EXPECT_EQ(curl_part(theirs.get(), CURLUPART_USER), "<none>") << sent;
  }
}

}  // namespace
}  // namespace host::relay
