// Percent-decoding and UTF-8: the lossy decoder always gives valid UTF-8 and keeps valid
// text as it is; the validator agrees with a plain reading of the encoding's rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "components/text/src/text_bytes.h"
#include "fuzz/targets/check.h"

namespace {

// RFC 3629, written out the long way: no overlong forms, no surrogates, nothing past U+10FFFF.
bool plain_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t extra;
    char32_t cp;
    if (b < 0x80) { ++i; continue; }
    if (b >= 0xC2 && b <= 0xDF) { extra = 1; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { extra = 2; cp = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { extra = 3; cp = b & 0x07; }
    else return false;
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const bool valid = text::is_utf8(input);
  FUZZ_CHECK(valid == plain_utf8(input));
  const std::string lossy = text::utf8_lossy(input);
  FUZZ_CHECK(text::is_utf8(lossy));
  if (valid) FUZZ_CHECK(lossy == input);

  const std::string decoded = text::percent_decode(input);
  FUZZ_CHECK(decoded.size() <= input.size());
  if (input.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == input);

  const std::string_view trimmed = text::trim_ascii_space(input);
  FUZZ_CHECK(trimmed.size() <= input.size());
  if (!trimmed.empty()) {
    FUZZ_CHECK(!text::is_ascii_space(trimmed.front()) && !text::is_ascii_space(trimmed.back()));
  }
  if (valid) (void)text::has_control_character(input);
  return 0;
}
