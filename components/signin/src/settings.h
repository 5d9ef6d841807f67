#pragma once
// The suite settings file: <config>/org.evrinoffice.pellam/settings.json. Every part of the
// host that touches the file goes through these operations; none opens it by itself.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace signin {

using json = nlohmann::json;

inline constexpr std::string_view kAppIdentifier = "org.evrinoffice.pellam";

// The settings folder ($XDG_CONFIG_HOME or ~/.config, then the identifier), created with
// its parents. On failure gives nullopt and sets `error` to the sentence for the person.
std::optional<std::filesystem::path> config_dir(std::string* error = nullptr);

// config_dir() / "settings.json".
std::optional<std::filesystem::path> settings_path(std::string* error = nullptr);

// Anything missing, unreadable, not UTF-8, not JSON or not an object reads as {}.
json read_at(const std::filesystem::path& path);
json read();
json get(std::string_view key);  // null when absent

// The single write path. Returns the error text, or nullopt on success. A file that cannot
// be read is left alone and the write refused; one that was read but holds no JSON object is
// kept as "settings.json.unreadable" (0600) before the new file replaces it.
std::optional<std::string> update_at(const std::filesystem::path& path,
                                     const std::function<void(json&)>& change);
// A null value removes the key.
std::optional<std::string> set_at(const std::filesystem::path& path, std::string_view key,
                                  const json& value);
std::optional<std::string> set(std::string_view key, const json& value);
// Removes accountToken, accountState, accountCache and accountName in one write.
std::optional<std::string> forget_at(const std::filesystem::path& path);
std::optional<std::string> forget();

bool window_may_read(std::string_view key);
bool window_may_write(std::string_view key);

}  // namespace signin
