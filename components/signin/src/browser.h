#pragma once
// Starts the system browser on an address, without waiting for it.
#include <optional>
#include <string>
#include <string_view>

namespace signin {

// nullopt once the opener has started, else the sentence for the person. Only https
// addresses and the loopback listener's own address (http, 127.0.0.1, a port) are opened,
// judged by the host the address names as a browser reads it; user information refuses it.
// The opener gets the address written out again from what was checked, and the person's own
// environment (platform::person_environment).
std::optional<std::string> open_in_browser(std::string_view url);

}  // namespace signin
