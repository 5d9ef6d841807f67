#include "components/signin/src/window_settings.h"

namespace signin {

std::variant<json, std::string> window_get(std::string_view key) {
  if (!window_may_read(key)) return std::string(kNotForTheWindow);
  return get(key);
}

std::optional<std::string> window_set(std::string_view key, const json& value) {
  if (!window_may_write(key)) return std::string(kNotForTheWindow);
  if (!nests_within(value, kWindowValueDepth)) return std::string(kValueTooDeep);
  // A long text is refused without writing it out first.
  if (value.is_string() && value.get_ref<const std::string&>().size() > kWindowValueBytes) {
    return std::string(kValueTooLarge);
  }
  try {
    if (value.dump().size() > kWindowValueBytes) return std::string(kValueTooLarge);
  } catch (const std::exception&) {
    // Text that is not UTF-8 cannot be written; the write below reports it in its own words.
  }
  return set(key, value, kWindowFileBytes);
}

}  // namespace signin
