// Entity tags both ways: one the relay would send can never break the request's header
// block, and one it hands back to the page holds no line break.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/host/src/relay/etag.h"
#include "fuzz/targets/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view tag(reinterpret_cast<const char*>(data), size);
  if (host::relay::valid_etag(tag)) {
    FUZZ_CHECK(tag.size() >= 2 && tag.size() <= 200);
    for (char c : tag) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
    const std::string_view quoted = tag.starts_with("W/") ? tag.substr(2) : tag;
    FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  }
  if (const auto kept = host::relay::usable_etag_header(tag)) {
    for (char c : *kept) FUZZ_CHECK(c == '\t' || (c >= 0x20 && c <= 0x7E));
  }
  return 0;
}
