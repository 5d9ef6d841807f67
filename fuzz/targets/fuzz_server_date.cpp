// The suite server's reading of ISO 8601 times: anything it accepts names an instant that it
// writes back in a form it reads as the same instant.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/targets/check.h"
#include "server/src/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> t = suite::parse_iso_time(text);
  if (!t) return 0;
  // Years 1970 to 9999 are what the server writes; earlier ones have no four-digit form here.
  constexpr std::int64_t kYear10000 = 253402300800000;
  if (*t < 0 || *t >= kYear10000) return 0;
  const std::string written = suite::iso_time(*t);
  FUZZ_CHECK(suite::parse_iso_time(written) == t);
  const std::int64_t day = suite::day_start(*t);
  FUZZ_CHECK(day <= *t && *t - day < suite::DAY && day % suite::DAY == 0);
  FUZZ_CHECK(suite::parse_iso_time(suite::iso_date(*t)) == day);
  return 0;
}
