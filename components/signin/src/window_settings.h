#pragma once
// The settings a page may reach: every key is checked against the read or the write list
// before the file is touched, so the device token never crosses to the window.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "components/signin/src/settings.h"

namespace signin {

inline constexpr std::string_view kNotForTheWindow = "That setting is not available to the window.";

// What a page's preference may take. The page keeps words, numbers, switches and small
// records (the remembered account is three members); these limits are far above them and far
// below what would make every later read slow.
inline constexpr std::size_t kWindowValueBytes = 64 << 10;  // written compactly
inline constexpr std::size_t kWindowValueDepth = 16;        // a plain value is 0, [] is 1
// The page's writes leave this much of the file's limit to the host's own (the sign-in), so
// a page that fills its share cannot keep the person from signing in.
inline constexpr std::size_t kWindowFileBytes = kSettingsFileBytes / 2;

inline constexpr std::string_view kValueTooLarge =
    "That setting is too large to keep. Nothing was changed.";
inline constexpr std::string_view kValueTooDeep =
    "That setting is nested too deeply to keep. Nothing was changed.";

// The stored value (null when absent or unreadable), or the refusal sentence.
std::variant<json, std::string> window_get(std::string_view key);
// Null removes the key. Gives the refusal or the write's error, or nullopt on success.
std::optional<std::string> window_set(std::string_view key, const json& value);

}  // namespace signin
