#include "components/signin/src/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace signin {

namespace {

std::string describe(int error) { return std::generic_category().message(error); }

// Flushing the directory makes the rename itself survive a power cut; a file system that
// cannot do it has still been given the data, so a failure here is not the caller's problem.
void flush_directory(const std::filesystem::path& directory) {
  const std::string name = directory.empty() ? std::string(".") : directory.string();
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The process id in a temporary file's name, when `name` is exactly "<base>.<pid>-<n>.part".
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view base) {
  constexpr std::string_view kSuffix = ".part";
  if (!name.starts_with(base) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(base.size());
  name.remove_suffix(kSuffix.size());
  if (!name.starts_with('.')) return std::nullopt;
  name.remove_prefix(1);
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid = name.substr(0, dash);
  const std::string_view count = name.substr(dash + 1);
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 19 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(pid) || !digits(count) || pid.size() > 9) return std::nullopt;
  const long value = std::stol(std::string(pid));
  if (value <= 0) return std::nullopt;
  return static_cast<pid_t>(value);
}

bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

int remove_stale_temporaries(const std::filesystem::path& target,
                             std::chrono::seconds stale_after) {
  namespace fs = std::filesystem;
  const std::string base = target.filename().string();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const auto now = fs::file_time_type::clock::now();
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::optional<pid_t> owner = temporary_owner(it->path().filename().string(), base);
    if (!owner) continue;
    if (running(*owner)) {
      std::error_code unreadable;
      const auto written = fs::last_write_time(it->path(), unreadable);
      if (unreadable || now - written < stale_after) continue;
    }
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::filesystem::path next_temporary_path(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  const std::uint64_t n = counter.fetch_add(1);
  std::filesystem::path temporary = target;
  temporary += "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part";
  return temporary;
}

std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view bytes,
                                                 const std::filesystem::path& temporary) {
  // Created 0600 from the start so the bytes (a token, among others) are never readable by
  // anyone else, not even for the moment before the mode is set.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return describe(errno);
  ::fchmod(fd, 0600);

  auto fail = [&](int error) -> std::optional<std::string> {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return describe(error);
  };

  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // A write that makes no progress would otherwise loop for ever.
    if (n == 0) return fail(EIO);
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);

  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  ::chmod(target.c_str(), 0600);
  flush_directory(target.parent_path());
  return std::nullopt;
}

std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view bytes) {
  return write_file_atomically(target, bytes, next_temporary_path(target));
}

}  // namespace signin
