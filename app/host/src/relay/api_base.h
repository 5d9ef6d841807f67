#pragma once
// The tracker API's base address: the `pellamApiBase` setting when it is a text, else the
// built-in default; always without a trailing slash.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host::relay {

inline constexpr std::string_view kApiBaseRefusal =
    "EvrinPellam's API address must use HTTPS or a local development address";

// The address the program uses when the settings name none.
std::string_view default_api_base();

// `setting` is the stored `pellamApiBase` value (null when absent). Gives the address, or
// nothing when it is not one the token may be sent to (refuse with kApiBaseRefusal).
std::optional<std::string> api_base(const nlohmann::json& setting);

}  // namespace host::relay
