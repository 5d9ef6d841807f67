#include "components/text/src/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(std::size_t levels, std::string_view inside = "") {
  return std::string(levels, '[') + std::string(inside) + std::string(levels, ']');
}

TEST(JsonNestingWithin, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string json;
    std::size_t limit;
    bool within;
  };
  const Case cases[] = {
      {"", 0, true},
      {"1", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {nested(64), 64, true},
      {nested(65), 64, false},
      {"{\"a\":{\"b\":[{}]}}", 4, true},
      {"{\"a\":{\"b\":[{}]}}", 3, false},
      // Siblings do not add up: depth is the deepest path, not the number of brackets.
      {"[[],[],[],[],[]]", 2, true},
      // Brackets inside strings are text.
      {"[\"[[[[{{{{\"]", 1, true},
      // An escaped quote does not end the string, so the brackets after it are still text.
      {"[\"\\\"[[[[\"]", 1, true},
      // An escaped backslash does end before the quote, so the brackets after it count.
      {"[\"\\\\\",[[]]]", 2, false},
      {"[\"\\\\\",[[]]]", 3, true},
      {"{\"k[\":\"v{\",\"x\":[]}", 2, true},
      // Stray closers cannot be spent on later depth.
      {"]]]]]]" + nested(3), 2, false},
      // Unterminated text is measured as far as it goes.
      {std::string(100'000, '['), 64, false},
      {"[\"" + std::string(100'000, '['), 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::json_nesting_within(c.json, c.limit), c.within)
        << c.json.substr(0, 60) << " limit " << c.limit;
  }
}

}  // namespace
