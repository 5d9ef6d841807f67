#pragma once
// The one way the host replaces a file it owns: an exclusive temporary file beside the
// target, mode 0600, fsync, rename over the target, mode 0600 again. A reader therefore
// sees the old file or the new one, never part of one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

// "<target>.<pid>-<n>.part", n from a process-wide counter that starts at 0.
std::filesystem::path next_temporary_path(const std::filesystem::path& target);

// Writes `bytes` to `target` through `temporary` (created exclusively). On failure the
// temporary file is removed, `target` is left as it was, and the system's description of
// the error is returned.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view bytes,
                                                 const std::filesystem::path& temporary);

// As above with next_temporary_path(target).
std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view bytes);

}  // namespace signin
