#pragma once
// The save dialog's suggested name and start folder, and the folder it remembers for the
// rest of the run (never on disk: every run starts again from the documents folder).
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxFileNameChars = 100;
inline constexpr const char* kDefaultFileName = "evrinpellam.csv";

// The last path component (after '/' or '\\'), without control characters or < > : " | ? *,
// trimmed of white space and dots, cut to 100 characters; "evrinpellam.csv" when nothing is
// left. Bytes that are not UTF-8 are read as U+FFFD first.
std::string suggested_file_name(std::string_view suggested);

// The first candidate that exists and is a folder.
std::optional<std::filesystem::path> start_folder(
    const std::optional<std::filesystem::path>& last,
    const std::optional<std::filesystem::path>& documents,
    const std::optional<std::filesystem::path>& home);

// The folder of the last file saved in this run.
class FolderMemory {
 public:
  std::optional<std::filesystem::path> last() const;
  // Keeps the chosen file's parent folder; a path without one changes nothing.
  void remember_folder_of(const std::filesystem::path& chosen);

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> last_;
};

// The one memory of this process.
FolderMemory& save_folder_memory();

}  // namespace platform
