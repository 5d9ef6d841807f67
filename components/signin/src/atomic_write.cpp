#include "components/signin/src/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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

}  // namespace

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
