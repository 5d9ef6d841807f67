#include "components/signin/src/window_settings.h"

namespace signin {

std::variant<json, std::string> window_get(std::string_view key) {
  if (!window_may_read(key)) return std::string(kNotForTheWindow);
  return get(key);
}

std::optional<std::string> window_set(std::string_view key, const json& value) {
  if (!window_may_write(key)) return std::string(kNotForTheWindow);
  return set(key, value);
}

}  // namespace signin
