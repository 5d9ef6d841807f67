// The relay's checks on what the page asks for, one table per check.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/host/src/relay/answer.h"
#include "app/host/src/relay/api_base.h"
#include "app/host/src/relay/api_path.h"
#include "app/host/src/relay/etag.h"
#include "app/host/src/relay/pellam_request.h"
#include "app/host/src/relay/url.h"

namespace host::relay {
namespace {

using nlohmann::json;

struct PathCase {
  const char* path;
  bool allowed;
};

TEST(ValidApiPath, Table) {
  const PathCase cases[] = {
      {"pellam/boards/", true},
      {"pellam/items/?board=b1&since=2026-10-28T17:00:00Z", true},
      {"pellam/boards/%2", true},     // an incomplete escape is left as it is
      {"pellam/boards/%ff/", true},   // decodes to a replacement character, which is harmless
      {"pellam/items/%2e/x", true},   // a single dot is not a way out
      {"pellam", false},              // the prefix without its slash
      {"pellamboards/", false},
      {"Pellam/boards/", false},      // capital letter
      {"/pellam/boards/", false},     // leading slash
      {"", false},
      {"boards/", false},
      {"pellam/../admin", false},
      {"pellam/boards/..", false},
      {"pellam/%2e%2e/admin", false},
      {"pellam/%2E%2e/admin", false},
      {"pellam/.%2e/admin", false},
      {"pellam/%252e%252e/admin", false},      // encoded twice
      {"pellam/%25252e%25252e/admin", false},  // three times: the fourth form shows it
      {"pellam/a\\b", false},
      {"pellam/%5c..", false},
      {"pellam/%5Cadmin", false},              // a backslash once decoded
      {"pellam/items/?next=https://evil.example/", false},
      {"pellam/items/?next=https%3A%2F%2Fevil.example/", false},
      {"pellam/a\nb", false},
      {"pellam/a\tb", false},
      {"pellam/a\x7f", false},
      {"pellam/a\xc2\x85", false},  // NEL, a C1 control
      {"pellam/a%0d%0aX-Injected: 1", false},
      {"pellam/a%C2%9F", false},    // a C1 control once decoded
      {"pellam/a%00", false},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(valid_api_path(c.path), c.allowed) << '"' << c.path << '"';
  }
}

TEST(ValidApiPath, FourTimesEncodedDotsAreJudgedOnTheFirstFourFormsOnly) {
  // %2e -> %252e -> %25252e -> %2525252e: three decodings still leave "%2e%2e".
  EXPECT_TRUE(valid_api_path("pellam/%2525252e%2525252e/admin"));
  // And the address check that follows sees an ordinary segment, not a way out.
  EXPECT_TRUE(within_pellam("https://t.example/api",
                            "https://t.example/api/pellam/%2525252e%2525252e/admin"));
}

struct EtagCase {
  std::string tag;
  bool sendable;
  const char* why;
};

TEST(ValidEtag, Table) {
  const EtagCase cases[] = {
      {"\"v1\"", true, "quoted"},
      {"W/\"v1\"", true, "weak"},
      {"\"\"", true, "two quotes alone"},
      {"W/\"\"", true, "weak and empty"},
      {"\"a b\"", true, "a space inside"},
      {"v1", false, "unquoted"},
      {"\"v1", false, "only the opening quote"},
      {"v1\"", false, "only the closing quote"},
      {"W/\"", false, "W/ and one quote"},
      {"\"", false, "one quote"},
      {"w/\"v1\"", false, "the weak prefix is upper case"},
      {"\"a\nb\"", false, "a line break"},
      {"\"a\tb\"", false, "a tab"},
      {"\"caf\xc3\xa9\"", false, "not ASCII"},
      {"\"" + std::string(198, 'x') + "\"", true, "200 bytes"},
      {"\"" + std::string(199, 'x') + "\"", false, "201 bytes"},
      {"W/\"" + std::string(196, 'x') + "\"", true, "weak, 200 bytes"},
  };
  for (const EtagCase& c : cases) EXPECT_EQ(valid_etag(c.tag), c.sendable) << c.why;
}

TEST(UsableEtagHeader, KeepsVisibleAsciiAndTabOnly) {
  EXPECT_EQ(usable_etag_header("W/\"v1\""), "W/\"v1\"");
  EXPECT_EQ(usable_etag_header("\"a\tb\""), "\"a\tb\"");
  EXPECT_EQ(usable_etag_header("\"caf\xc3\xa9\""), std::nullopt);
  EXPECT_EQ(usable_etag_header("\"a\x01\""), std::nullopt);
}

struct BaseCase {
  json setting;
  std::optional<std::string> address;
  const char* why;
};

TEST(ApiBase, Table) {
  std::string fallback(default_api_base());
  while (fallback.ends_with('/')) fallback.pop_back();
  const BaseCase cases[] = {
      {nullptr, fallback, "absent: the built-in address"},
      {42, fallback, "not a text: the built-in address"},
      {json::object(), fallback, "an object: the built-in address"},
      {"https://t.example/api", "https://t.example/api", "as given"},
      {"  https://t.example/api/// ", "https://t.example/api", "spaces and three slashes"},
      {"\thttps://t.example/api/\n", "https://t.example/api", "tab and newline"},
      {"\xc2\xa0https://t.example/api\xe3\x80\x80", "https://t.example/api", "Unicode spaces"},
      {"http://t.example/api", std::nullopt, "plain http on an ordinary host"},
      {"HTTPS://t.example/api", std::nullopt, "the scheme is compared as written"},
      {"ftp://t.example/api", std::nullopt, "another scheme"},
      {"", std::nullopt, "empty"},
      {"   ", std::nullopt, "only spaces"},
      {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080/api", "loopback address with a port"},
      {"http://localhost:8080/api/", "http://localhost:8080/api", "localhost with a port"},
      {"http://localhost:8080", "http://localhost:8080", "localhost with a port, no path"},
      {"http://127.0.0.1/api", std::nullopt, "loopback address without a port"},
      {"http://localhost/api", std::nullopt, "localhost without a port"},
      {"http://localhost:", std::nullopt, "the colon but no port"},
      {"http://localhost:/api", std::nullopt, "the colon but no port, with a path"},
      {"http://localhost:@evil.example/api", std::nullopt, "really another host"},
      {"http://127.0.0.1:80@evil.example/api", std::nullopt, "really another host"},
      {"http://localhost.evil.example:80/api", std::nullopt, "a look-alike host"},
  };
  for (const BaseCase& c : cases) EXPECT_EQ(api_base(c.setting), c.address) << c.why;
}

struct WithinCase {
  const char* api;
  const char* request;
  bool inside;
  const char* why;
};

TEST(WithinPellam, Table) {
  const WithinCase cases[] = {
      {"https://t.example/api", "https://t.example/api/pellam/boards/", true, "plain"},
      {"https://t.example/api/", "https://t.example/api/pellam/boards/", true, "base with slash"},
      {"https://t.example", "https://t.example/pellam/boards/", true, "base without a path"},
      {"https://t.example/api", "HTTPS://T.Example/api/pellam/x", true, "scheme and host case"},
      {"https://t.example/api", "https://t.example:443/api/pellam/x", true, "default port"},
      {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080/api/pellam/x", true, "local"},
      {"https://t.example/api", "https://t.example/api/./pellam/x", true, "single dot"},
      {"https://t.example/api", "https://t.example/api/pellam/a/../b", true, "stays inside"},
      {"https://t.example/api", "https://t.example/api/pellam/../admin", false, "dot dot"},
      {"https://t.example/api", "https://t.example/api/pellam/%2e%2e/admin", false, "encoded"},
      {"https://t.example/api", "https://t.example/api/pellam/%2E./admin", false, "half encoded"},
      {"https://t.example/api", "https://t.example/api/pellam/.%2E", false, "at the end"},
      {"https://t.example/api", "https://t.example/api/pellam\\..\\admin", false, "backslashes"},
      {"https://t.example/api", "https://t.example/api/pellam", false, "no trailing slash"},
      {"https://t.example/api", "https://t.example/api/pellamx/y", false, "longer prefix"},
      {"https://t.example/api", "https://t.example/api?/pellam/x", false, "only in the query"},
      {"https://t.example/api", "https://t.example/api#/pellam/x", false, "only in the fragment"},
      {"https://t.example/api", "https://t.example:8443/api/pellam/x", false, "another port"},
      {"https://t.example/api", "http://t.example/api/pellam/x", false, "another scheme"},
      {"https://t.example/api", "https://u.example/api/pellam/x", false, "another host"},
      {"https://t.example/api", "https://t.example@u.example/api/pellam/x", false, "credentials"},
      {"https://t.example/api", "https://t.example:99999/api/pellam/x", false, "bad port"},
      {"https://t.example/api", "https://t exa/api/pellam/x", false, "space in host"},
      {"not an address", "https://t.example/api/pellam/x", false, "base does not parse"},
      {"https://t.example/api", "mailto:a@t.example", false, "not http"},
      {"http://127.0.0.1:8080/api", "http://0x7f.1:8080/api/pellam/x", true, "another spelling"},
      {"http://[::1]:8080/api", "http://[0::1]:8080/api/pellam/x", true, "IPv6 spelling"},
      {"http://127.0.0.1:8080/api", "http://1.2.3.09:8080/api/pellam/x", false, "not an address"},
      {"http://[::1]:8080/api", "http://[::1%25lo]:8080/api/pellam/x", false, "zone"},
  };
  for (const WithinCase& c : cases) {
    EXPECT_EQ(within_pellam(c.api, c.request), c.inside) << c.why << ": " << c.request;
  }
}

TEST(Url, SerialisesTheNormalisedAddress) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://T.Example:443/api/./pellam/x", "https://t.example/api/pellam/x"},
      {"http://127.0.0.1:8080/a b/c?q=1 2#frag", "http://127.0.0.1:8080/a%20b/c?q=1%202"},
      {"https://t.example/a/b/../%2e%2E/c", "https://t.example/c"},
      {"https://t.example/a\\b", "https://t.example/a/b"},
      {"https://t.example", "https://t.example/"},
      {"https://user:pw@t.example:8443/x/", "https://t.example:8443/x/"},
      {"https://t.example/%2525252e/x", "https://t.example/%2525252e/x"},
      {"https://t.example/caf\xc3\xa9", "https://t.example/caf%C3%A9"},
      // An address has one spelling, so that two spellings of one host are one origin.
      {"http://0x7f.1:8080/x", "http://127.0.0.1:8080/x"},
      {"http://2130706433/x", "http://127.0.0.1/x"},
      {"http://0177.0.0.1./x", "http://127.0.0.1/x"},
      {"http://[0:0:0::1]:8080/x", "http://[::1]:8080/x"},
      {"http://[::FFFF:7f00:1]/x", "http://[::ffff:127.0.0.1]/x"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->serialise(), c.out);
  }
}

TEST(DecodeBody, Table) {
  const std::string deepest = std::string(kMaxBodyNesting, '[') + std::string(kMaxBodyNesting, ']');
  const std::string too_deep = "[" + deepest + "]";
  const struct {
    std::string bytes;
    nlohmann::ordered_json body;
  } cases[] = {
      {"", nullptr},
      {"{\"id\":\"b1\",\"n\":2}", {{"id", "b1"}, {"n", 2}}},
      {"{\"title\":[\"Too long.\"],\"due\":[\"Not a date.\"]}",  // the server's order is kept
       {{"title", {"Too long."}}, {"due", {"Not a date."}}}},
      {too_deep, {{"detail", too_deep}}},  // would overflow the stack once copied or written out
      {"[\"" + std::string(1000, '[') + "\\\"\"]", {std::string(1000, '[') + "\""}},  // in a string
      {"[]", json::array()},
      {"null", nullptr},
      {"\"caf\xc3\xa9\"", "caf\xc3\xa9"},
      {"<html><h1>Not Found</h1></html>", {{"detail", "<html><h1>Not Found</h1></html>"}}},
      {"[1,", {{"detail", "[1,"}}},
      {"  ", {{"detail", "  "}}},
      {"\xff\xfeoops", {{"detail", "\xef\xbf\xbd\xef\xbf\xbdoops"}}},
      {"\"\xff\"", {{"detail", "\"\xef\xbf\xbd\""}}},  // JSON-looking but not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(decode_body(c.bytes), c.body) << c.bytes.substr(0, 80);
  EXPECT_EQ(decode_body(deepest).dump(), deepest);
}

TEST(DecodeBody, WritesOutTheServersTextAsItCame) {
  for (const char* text : {
           R"({"items":[{"id":"b","n":[1,2.5,-3,true,null,18446744073709551615]},{"id":"a"}],"z":{},"y":[]})",
           R"({"a":1,"b":2,"a":3})",  // a name given twice: the page's reader settles it
           R"([{"x":{"y":{"z":[[],{}]}}},"s"])",
           R"("text")",
       }) {
    EXPECT_EQ(decode_body(text).dump(), text);
  }
}

TEST(AnswerRecord, HasStatusBodyAndEtag) {
  // The record crosses the bridge with its members in this order.
  EXPECT_EQ(answer_record(304, "", std::string("\"v2\"")).dump(),
            R"({"status":304,"body":null,"etag":"\"v2\""})");
  EXPECT_EQ(answer_record(200, "{}", std::nullopt).at("etag"), nullptr);
}

TEST(MethodToken, Table) {
  for (const char* method : {"GET", "get", "PATCH", "M-SEARCH", "X!#$%&'*+.^_`|~1"}) {
    EXPECT_TRUE(valid_method_token(method)) << method;
  }
  for (const char* method : {"", "GE T", "GET\r\n", "G(ET)", "G\xc3\x89T", "GET/"}) {
    EXPECT_FALSE(valid_method_token(method)) << method;
  }
}

}  // namespace
}  // namespace host::relay
