#pragma once
// The tag that binds the local copy to one sign-in: SHA-256 over a fixed label and the
// device token, as 64 lowercase hexadecimal digits. The token cannot be worked back out.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host::cache {

std::string sign_in_tag(std::string_view token);

// The tag of the stored `accountToken` when it is a text of at least one character.
std::optional<std::string> tag_of_settings(const nlohmann::json& settings);

// The same, reading the settings file now.
std::optional<std::string> current_tag();

}  // namespace host::cache
