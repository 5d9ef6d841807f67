// Percent-decoding and UTF-8 checks, shared by the sign-in callback, the relay and the page files.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "components/text/src/text_bytes.h"

namespace text {
namespace {

TEST(TextBytes, LossyDecodingReplacesEachBrokenSequenceOnce) {
  const std::string r = "\xef\xbf\xbd";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"a\xff" "b", "a" + r + "b"},
      {"\xe2\x82", r},                 // cut short at the end
      {"\xe2\x82" "A", r + "A"},        // cut short before another character
      {"\xc0\x80", r + r},             // an overlong form is two errors
      {"\xed\xa0\x80", r + r + r},     // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    EXPECT_EQ(is_utf8(c.in), c.in == c.out);
  }
}

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xC3", "a\xEF\xBF\xBD"},                          // cut short at the end
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                      // a cut three-byte sequence is one
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate half
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out) << in;
}

}  // namespace
}  // namespace text
