#pragma once
// The one way the host replaces a file it owns: an exclusive temporary file beside the
// target, mode 0600, fsync, rename over the target, mode 0600 again. A reader therefore
// sees the old file or the new one, never part of one.
#include <chrono>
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

// How old a temporary file of a running process must be before it counts as left behind: a
// write takes milliseconds, and a process id may have been given to another program since.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};

// Removes the temporary files of `target` ("<target>.<pid>-<n>.part") that a write killed
// before its rename left behind: those of a process that is no longer running, and those
// older than `stale_after`. Nothing else in the folder is touched, and failures are ignored:
// a leftover only takes room. Returns how many were removed.
int remove_stale_temporaries(const std::filesystem::path& target,
                             std::chrono::seconds stale_after = kStaleTemporaryAge);

}  // namespace signin
