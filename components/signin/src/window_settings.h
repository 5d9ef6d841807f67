#pragma once
// The settings a page may reach: every key is checked against the read or the write list
// before the file is touched, so the device token never crosses to the window.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "components/signin/src/settings.h"

namespace signin {

inline constexpr std::string_view kNotForTheWindow = "That setting is not available to the window.";

// The stored value (null when absent or unreadable), or the refusal sentence.
std::variant<json, std::string> window_get(std::string_view key);
// Null removes the key. Gives the refusal or the write's error, or nullopt on success.
std::optional<std::string> window_set(std::string_view key, const json& value);

}  // namespace signin
