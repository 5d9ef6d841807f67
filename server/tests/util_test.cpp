// Times, Base64 and URL pieces that the server reads from requests.
#include "server/src/util.h"

#include <gtest/gtest.h>

namespace {

TEST(IsoTimes, ReadInstantsWithTheirZone) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00.250Z", 250},
      {"2026-10-28T17:00:00+01:00", 1793203200000},
      {"2026-10-28T16:00Z", 1793203200000},
      {"2026-10-28T11:30:00-04:30", 1793203200000},
      {"2026-10-28", 1793145600000},  // a date alone is its UTC midnight
      {"2026-10-28T17:00", std::nullopt},  // a wall time with no zone is not an instant
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"tomorrow", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(suite::parse_iso_time(c.text), c.ms);
  }
  EXPECT_EQ(suite::iso_time(1793203200123), "2026-10-28T16:00:00.123Z");
  EXPECT_EQ(*suite::parse_iso_time(suite::iso_time(1793203200123)), 1793203200123);
}

TEST(Base64, RoundTripsAndRefusesWhatIsNot) {
  for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                  std::string("\x00\xff\x10\x80", 4)}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_EQ(suite::base64_decode(suite::base64_encode(bytes)), bytes);
  }
  EXPECT_EQ(suite::base64_decode("aGk=\n"), "hi");
  EXPECT_FALSE(suite::base64_decode("aGk").has_value());
  EXPECT_FALSE(suite::base64_decode("a$k=").has_value());
  // Padding anywhere but at the very end is refused rather than decoded as zero bytes.
  for (const char* padded_inside : {"QQ==QUJD", "A=A=", "=AAA", "AA=A", "QQ==\nQUJD"}) {
    SCOPED_TRACE(padded_inside);
    EXPECT_FALSE(suite::base64_decode(padded_inside).has_value());
  }
  EXPECT_EQ(suite::base64_decode("QUJD"), "ABC");
  EXPECT_EQ(suite::base64_decode("QQ=="), "A");
  // The PKCE challenge of RFC 7636's example verifier.
  EXPECT_EQ(suite::sha256_base64url("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(UrlPieces, DecodeAndEncode) {
  EXPECT_EQ(suite::url_decode("a%20b+c%zz%4"), "a b c%zz%4");
  EXPECT_EQ(suite::url_encode("http://127.0.0.1:9/cb?x=1"), "http%3A%2F%2F127.0.0.1%3A9%2Fcb%3Fx%3D1");
  EXPECT_EQ(suite::code_points("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(suite::html_escape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#039;");
}

TEST(Names, FoldTheirCaseBeyondAscii) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"CURRENT", "current"},
      {"\xC3\x89QUIPE", "\xC3\xA9quipe"},              // ÉQUIPE
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // ΣΟΦΙΑ
      {"\xE2\x84\xAA", "k"},                           // the Kelvin sign
      {"already lower, 12 \xF0\x9F\x99\x82", "already lower, 12 \xF0\x9F\x99\x82"},
      {"cut \xC3", "cut \xC3"},                         // a character cut short stays as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(suite::fold_case(c.text), c.folded);
  }
  EXPECT_EQ(suite::utf8_prefix("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
  EXPECT_EQ(suite::utf8_prefix("short", 10), "short");
}

}  // namespace
