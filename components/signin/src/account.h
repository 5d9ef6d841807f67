#pragma once
// The calls to the account site that carry the device token. The routes are fixed here; the
// page names a call, never an address, and never sees the token.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "components/signin/src/result.h"

namespace signin {

inline constexpr std::chrono::milliseconds kAccountCallLimit = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kSignOutWait = std::chrono::seconds(4);
inline constexpr std::chrono::milliseconds kConnectLimit = std::chrono::seconds(15);
inline constexpr const char* kUserAgent = "EvrinOffice/0.1.0";

// The answer of who-am-I and destinations: status 0 and a null body when nothing was sent.
struct Reply {
  long status = 0;
  nlohmann::json body;  // null when the body is empty or not JSON
};

nlohmann::ordered_json to_json(const Reply& reply);

// `limit` bounds each whole request; tests shorten it.

// Turns the code and verifier into the stored device token; nullopt on success.
std::optional<std::string> exchange_at(const std::filesystem::path& settings,
                                       const std::string& code, const std::string& verifier,
                                       std::chrono::milliseconds limit = kAccountCallLimit);
// A 401 forgets the token and the remembered account.
Result<Reply> whoami_at(const std::filesystem::path& settings,
                        std::chrono::milliseconds limit = kAccountCallLimit);
Result<Reply> destinations_at(const std::filesystem::path& settings,
                              std::chrono::milliseconds limit = kAccountCallLimit);
// Tells the site (at most `wait`, every failure ignored), then forgets locally whatever
// happened; the result is the forget step's.
std::optional<std::string> sign_out_at(const std::filesystem::path& settings,
                                       std::chrono::milliseconds wait = kSignOutWait);
bool signed_in_at(const std::filesystem::path& settings);

}  // namespace signin
