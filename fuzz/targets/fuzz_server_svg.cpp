// The suite server's icon checks: no input crashes them, and an SVG they pass holds none of
// the plain spellings of a script, a handler or a script address.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/targets/check.h"
#include "server/src/icon_check.h"

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An attribute whose name begins with "on", inside a tag: white space, "on", name
// characters, optional white space, "=".
bool has_handler(const std::string& s) {
  bool in_tag = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') in_tag = true;
    if (s[i] == '>') in_tag = false;
    if (!in_tag || !xml_space(s[i]) || s.compare(i + 1, 2, "on") != 0) continue;
    std::size_t j = i + 3;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '-' ||
                            s[j] == '_' || s[j] == ':' || s[j] == '.')) {
      ++j;
    }
    while (j < s.size() && xml_space(s[j])) ++j;
    if (j < s.size() && s[j] == '=') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string type = suite::icon_type_for(bytes);
  (void)suite::icon_bytes_match(type.empty() ? "image/svg+xml" : type, bytes);
  if (suite::svg_problem(bytes).empty()) {
    const std::string s = lower(bytes);
    FUZZ_CHECK(s.find("<script") == std::string::npos);
    FUZZ_CHECK(s.find("javascript:") == std::string::npos);
    FUZZ_CHECK(!has_handler(s));
  }
  return 0;
}
