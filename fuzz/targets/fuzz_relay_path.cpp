// The relay's path check against the address it leads to: a path the check lets through,
// joined to the API address the way the relay joins it, must still lie inside the tracker's
// part of the API after the address is normalised, and must hold no backslash, control
// character or "..".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/host/src/relay/api_path.h"
#include "app/host/src/relay/url.h"
#include "fuzz/targets/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  if (!host::relay::valid_api_path(path)) return 0;
  FUZZ_CHECK(path.starts_with("pellam/"));
  FUZZ_CHECK(path.find("..") == std::string_view::npos);
  FUZZ_CHECK(path.find('\\') == std::string_view::npos);
  for (char c : path) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  for (const char* base : {"https://t.example/api", "http://127.0.0.1:8080", "https://t.example/a/b"}) {
    const std::string address = std::string(base) + "/" + std::string(path);
    FUZZ_CHECK(host::relay::within_pellam(base, address));
  }
  return 0;
}
