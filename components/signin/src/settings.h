#pragma once
// The suite settings file: <config>/org.evrinoffice.pellam/settings.json. Every part of the
// host that touches the file goes through these operations; none opens it by itself.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace signin {

using json = nlohmann::json;

inline constexpr std::string_view kAppIdentifier = "org.evrinoffice.pellam";

// The file is read for every setting and every API call, so it must stay small. A file
// larger than this is not read at all: it reads as {} and the next write moves it aside as
// "settings.json.unreadable". A write that would make the file larger is refused.
inline constexpr std::size_t kSettingsFileBytes = std::size_t{1} << 20;
// Levels the file may nest, its own object included. Deeper files read as not holding an
// object, since copying or writing back such a value recurses once per level.
inline constexpr std::size_t kSettingsFileDepth = 64;
inline constexpr std::string_view kSettingsTooLarge =
    "The settings file would grow too large or too deeply nested. Nothing was changed.";

// True when no array or object in `value` lies more than `limit` levels deep (the value
// itself counts as one when it is an array or an object). It stops one level past the
// limit, so it never recurses deeper than that however deep the value is.
bool nests_within(const json& value, std::size_t limit);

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
// kept as "settings.json.unreadable" (0600) before the new file replaces it, and so is one
// too large to read. The file is written one member per line, each value compact, members
// in byte order at every depth: nesting never multiplies its size, and the keys a person
// edits by hand stay one to a line. A result over `max_bytes`, or nested deeper than kSettingsFileDepth, is
// refused and nothing written: the file is never one the next read would set aside.
std::optional<std::string> update_at(const std::filesystem::path& path,
                                     const std::function<void(json&)>& change,
                                     std::size_t max_bytes = kSettingsFileBytes);
// A null value removes the key.
std::optional<std::string> set_at(const std::filesystem::path& path, std::string_view key,
                                  const json& value, std::size_t max_bytes = kSettingsFileBytes);
std::optional<std::string> set(std::string_view key, const json& value,
                               std::size_t max_bytes = kSettingsFileBytes);
// Removes accountToken, accountState, accountCache and accountName in one write.
std::optional<std::string> forget_at(const std::filesystem::path& path);
std::optional<std::string> forget();

bool window_may_read(std::string_view key);
bool window_may_write(std::string_view key);

}  // namespace signin
