// The sign-in listener's request line: whatever a local process sends, the Callback's
// members are valid UTF-8 (they go to the page as JSON), and a line without a query gives
// nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "components/signin/src/callback.h"
#include "components/text/src/text_bytes.h"
#include "fuzz/targets/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const signin::Callback callback = signin::parse_request_line(line);
  for (const auto* member : {&callback.code, &callback.state, &callback.error}) {
    if (*member) FUZZ_CHECK(text::is_utf8(**member));
  }
  if (line.find('?') == std::string_view::npos) {
    FUZZ_CHECK(!callback.code && !callback.state && !callback.error);
  }
  // Serialising must not throw on anything the parser let through.
  (void)signin::to_json(callback).dump();
  FUZZ_CHECK(text::is_utf8(signin::decode_query_value(line)));
  return 0;
}
