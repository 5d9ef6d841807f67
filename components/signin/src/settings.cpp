#include "components/signin/src/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>

#include "components/signin/src/atomic_write.h"
#include "components/text/src/json_depth.h"

namespace signin {

namespace fs = std::filesystem;

namespace {

constexpr std::array kForgottenKeys = {"accountToken", "accountState", "accountCache",
                                       "accountName"};

// Read every call rather than through GLib, which caches the folder for the life of the
// process; tests and a changed environment must see the current value.
std::optional<fs::path> user_config_home() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return fs::path(xdg);
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return fs::path(home) / ".config";
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
    return fs::path(entry->pw_dir) / ".config";
  return std::nullopt;
}

// `failed`: the file could not be opened or read (perhaps only for the moment);
// `unusable`: it was read but does not hold a JSON object (or nests too deeply to use);
// `oversized`: too large to read on every call, so it was not read.
enum class ReadState { missing, object, failed, unusable, oversized };

struct ReadResult {
  ReadState state;
  json value;     // an object when state is object, else {}
  int error = 0;  // errno when state is failed
  std::string bytes;  // what was read, kept for an unusable file
};

ReadResult read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {ReadState::missing, json::object(), 0, {}};
    return {ReadState::failed, json::object(), errno, {}};
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kSettingsFileBytes) {
    ::close(fd);
    return {ReadState::oversized, json::object(), 0, {}};
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return {ReadState::failed, json::object(), error, {}};
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kSettingsFileBytes) {  // grown since it was measured
      ::close(fd);
      return {ReadState::oversized, json::object(), 0, {}};
    }
  }
  ::close(fd);
  if (!text::json_nesting_within(bytes, kSettingsFileDepth)) {
    return {ReadState::unusable, json::object(), 0, std::move(bytes)};
  }
  // The parser refuses strings that are not UTF-8, so such a file is unusable too.
  json parsed = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return {ReadState::unusable, json::object(), 0, std::move(bytes)};
  }
  return {ReadState::object, std::move(parsed), 0, {}};
}

// A file that was read but holds no JSON object (often a hand edit with a syntax error) is
// about to be replaced; keep it beside the new one so the person can still recover it.
std::optional<std::string> keep_unusable_aside(const fs::path& path, const std::string& bytes) {
  fs::path aside = path;
  aside += ".unreadable";
  return write_file_atomically(aside, bytes);
}

// Too large to copy in passing: moved aside whole instead.
std::optional<std::string> move_oversized_aside(const fs::path& path) {
  fs::path aside = path;
  aside += ".unreadable";
  std::error_code error;
  fs::rename(path, aside, error);
  if (error) return error.message();
  // It may hold the sign-in; a failure to narrow it is ignored, as for the settings file.
  fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write, error);
  return std::nullopt;
}

// One member per line at the top, where a person looks for the keys they may edit; every
// value compact, since indenting each level repeats the indentation of all levels above it
// and a value nested n deep would take n squared bytes.
std::string serialise(const json& settings) {
  if (settings.empty()) return "{}";
  std::string out = "{";
  for (auto member = settings.begin(); member != settings.end(); ++member) {
    out += member == settings.begin() ? "\n  " : ",\n  ";
    out += json(member.key()).dump();
    out += ": ";
    out += member.value().dump();
  }
  out += "\n}";
  return out;
}

}  // namespace

bool nests_within(const json& value, std::size_t limit) {
  if (!value.is_structured()) return true;
  if (limit == 0) return false;
  for (const json& member : value) {
    if (!nests_within(member, limit - 1)) return false;
  }
  return true;
}

std::optional<fs::path> config_dir(std::string* error) {
  std::optional<fs::path> base = user_config_home();
  if (!base) {
    if (error) *error = "Failed to resolve app config dir: unknown path";
    return std::nullopt;
  }
  fs::path dir = *base / kAppIdentifier;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    if (error) *error = "Failed to create app config dir: " + ec.message();
    return std::nullopt;
  }
  return dir;
}

std::optional<fs::path> settings_path(std::string* error) {
  std::optional<fs::path> dir = config_dir(error);
  if (!dir) return std::nullopt;
  return *dir / "settings.json";
}

json read_at(const fs::path& path) { return read_file(path).value; }

json read() {
  std::optional<fs::path> path = settings_path();
  return path ? read_at(*path) : json::object();
}

json get(std::string_view key) {
  json settings = read();
  auto found = settings.find(std::string(key));
  return found == settings.end() ? json(nullptr) : *found;
}

std::optional<std::string> update_at(const fs::path& path,
                                     const std::function<void(json&)>& change,
                                     std::size_t max_bytes) {
  // One lock for every write of the process, so each read-change-write cycle is whole.
  // A std::mutex is never left poisoned: the guard releases it on every way out.
  static std::mutex writing;
  std::lock_guard<std::mutex> hold(writing);
  // A write killed before its rename leaves its temporary file behind; each write clears
  // those of earlier processes, so they cannot pile up.
  remove_stale_temporaries(path);

  ReadResult current = read_file(path);
  if (current.state == ReadState::failed) {
    // Perhaps only for the moment (too many open files, a disk error): replacing the file now
    // would sign the person out and drop their preferences.
    return "The settings file could not be read, so nothing was changed: " +
           std::generic_category().message(current.error);
  }

  std::string bytes;
  try {
    change(current.value);
    // Writing out recurses once per level, so the depth is measured first.
    if (!nests_within(current.value, kSettingsFileDepth)) {
      return std::string(kSettingsTooLarge);
    }
    // The default object keeps its members in byte order at every depth.
    bytes = serialise(current.value);
  } catch (const std::exception& failure) {
    return std::string(failure.what());
  }
  if (bytes.size() > max_bytes) return std::string(kSettingsTooLarge);

  if (current.state == ReadState::unusable || current.state == ReadState::oversized) {
    auto error = current.state == ReadState::unusable ? keep_unusable_aside(path, current.bytes)
                                                      : move_oversized_aside(path);
    if (error) return "The settings file could not be kept aside, so nothing was changed: " + *error;
  }
  return write_file_atomically(path, bytes);
}

std::optional<std::string> set_at(const fs::path& path, std::string_view key,
                                  const json& value, std::size_t max_bytes) {
  // Refused before it is copied into the settings: copying recurses once per level too.
  if (!nests_within(value, kSettingsFileDepth - 1)) return std::string(kSettingsTooLarge);
  return update_at(
      path,
      [&](json& settings) {
        if (value.is_null()) {
          settings.erase(std::string(key));
        } else {
          settings[std::string(key)] = value;
        }
      },
      max_bytes);
}

std::optional<std::string> set(std::string_view key, const json& value, std::size_t max_bytes) {
  std::string error;
  std::optional<fs::path> path = settings_path(&error);
  if (!path) return error;
  return set_at(*path, key, value, max_bytes);
}

std::optional<std::string> forget_at(const fs::path& path) {
  return update_at(path, [](json& settings) {
    for (const char* key : kForgottenKeys) settings.erase(key);
  });
}

std::optional<std::string> forget() {
  std::string error;
  std::optional<fs::path> path = settings_path(&error);
  if (!path) return error;
  return forget_at(*path);
}

namespace {

bool is_preference_key(std::string_view key) {
  constexpr std::string_view prefix = "ui.";
  if (key.substr(0, prefix.size()) != prefix) return false;
  std::string_view name = key.substr(prefix.size());
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool window_may_write(std::string_view key) {
  constexpr std::array<std::string_view, 6> named = {"uiTheme",     "titlebar",     "viewPrefs",
                                                     "accountName", "accountState", "accountCache"};
  for (std::string_view k : named) {
    if (key == k) return true;
  }
  return is_preference_key(key);
}

bool window_may_read(std::string_view key) {
  return key == "accountSite" || window_may_write(key);
}

}  // namespace signin
