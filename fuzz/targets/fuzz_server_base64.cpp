// The suite server's Base64: standard Base64 only (padding at the end, nowhere else), and
// what it decodes encodes back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/targets/check.h"
#include "server/src/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string encoded = suite::base64_encode(input);
  FUZZ_CHECK(encoded.size() == (input.size() + 2) / 3 * 4);
  const auto back = suite::base64_decode(encoded);
  FUZZ_CHECK(back && *back == input);

  if (const auto decoded = suite::base64_decode(input)) {
    std::string clean;
    for (char c : input) {
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
    }
    const std::size_t padding = clean.find('=') == std::string::npos ? 0 : clean.size() - clean.find('=');
    FUZZ_CHECK(padding <= 2);
    FUZZ_CHECK(decoded->size() == clean.size() / 4 * 3 - padding);
    FUZZ_CHECK(suite::base64_decode(suite::base64_encode(*decoded)) == decoded);
  }
  return 0;
}
