#pragma once
// Starts the system browser on an address, without waiting for it.
#include <optional>
#include <string>
#include <string_view>

namespace signin {

// nullopt once the opener has started, else the sentence for the person. Only https
// addresses and the loopback listener's own address are opened.
std::optional<std::string> open_in_browser(std::string_view url);

}  // namespace signin
