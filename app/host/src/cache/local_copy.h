#pragma once
// The page's last good copy of its data, kept in pellam-cache.json beside the settings file
// and bound to the sign-in that wrote it. Every call opens the file afresh.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host::cache {

inline constexpr std::size_t kMaxEntryBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kMaxFileBytes = kMaxEntryBytes + 1024;  // room for the wrapping

inline constexpr std::string_view kSignInFirst = "Sign in with EvrinOffice first";
inline constexpr std::string_view kSignInChanged = "The sign-in changed while this was read";
inline constexpr std::string_view kTooLarge = "Pellam's copy of your boards is too large to keep";

inline constexpr std::string_view kFileName = "pellam-cache.json";
inline constexpr std::string_view kPartName = "pellam-cache.json.part";

// Either a value or the sentence that refuses the call.
template <class T>
struct Result {
  std::optional<T> value;
  std::string refusal;
  bool ok() const { return refusal.empty(); }
};

// The operations on a given folder, with the current tag given (none: nobody signed in).
// The folder is the settings file's folder.
std::optional<std::string> read_copy_at(const std::filesystem::path& folder,
                                        const std::optional<std::string>& current_tag);
// Nothing on success, else the refusal.
std::optional<std::string> write_copy_at(const std::filesystem::path& folder,
                                         const std::optional<std::string>& current_tag,
                                         std::string_view text,
                                         const std::optional<std::string>& presented_tag);
std::optional<std::string> clear_copy_at(const std::filesystem::path& folder);

// The copy read ahead of the page's asking (while the engine starts), with what it was read
// under: the sign-in tag and the file's identity and last change. Reading ahead changes
// nothing on disk; a later read uses it only when both still hold, and otherwise reads (and
// removes what it must) as usual.
struct FileStamp {
  unsigned long long device = 0, inode = 0, size = 0;
  long long changed_s = 0, changed_ns = 0, status_s = 0, status_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
struct ReadAhead {
  std::string tag;
  FileStamp stamp;
  std::string entry;
};
std::optional<ReadAhead> read_ahead_at(const std::filesystem::path& folder,
                                       const std::optional<std::string>& current_tag);
// read_copy_at, answered from `ahead` when it still stands for the file and the sign-in.
std::optional<std::string> read_copy_at(const std::filesystem::path& folder,
                                        const std::optional<std::string>& current_tag,
                                        std::optional<ReadAhead> ahead);

// The same against the settings file's folder and the token stored there now.
Result<std::string> read_copy(std::optional<ReadAhead> ahead = std::nullopt);  // value empty and ok(): no copy for this sign-in
std::optional<ReadAhead> read_ahead();
std::optional<std::string> write_copy(std::string_view text,
                                      const std::optional<std::string>& presented_tag);
std::optional<std::string> clear_copy();

}  // namespace host::cache
