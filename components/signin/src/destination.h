#pragma once
// Which addresses may receive the device token: https anywhere, plain http only to this
// machine (for a local account site during development).
#include <optional>
#include <string>
#include <string_view>

#include "components/signin/src/result.h"

namespace signin {

inline constexpr std::string_view kNotSecure =
    "The account site is not a secure address, so nothing was sent.";

// The suite's public account site, fixed when the program is built.
std::string suite_site();
// The suite's public host name, as the network sentences name it.
std::string suite_host();

bool token_destination_allowed(std::string_view address);

// The account site's base address from the accountSite setting (nullopt when it is not a
// text): trimmed, without trailing slashes, the suite's site when blank; or the refusal.
Result<std::string> account_site_from(const std::optional<std::string>& configured);

}  // namespace signin
