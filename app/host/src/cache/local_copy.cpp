/*
 * Keeps one text in a JSON file next to the tag of the sign-in that wrote it, and hands it back
 * only while that tag is current. The functions ending in _at take the folder and tag they work
 * on; the others look these up and delegate. An ordinary read deletes a file it cannot use, while
 * read_ahead_at leaves the disk alone and returns a stamp that a later read compares. Reads,
 * writes and clears all remove the part file, so they must not overlap a write in progress.
 */
#include "app/host/src/cache/local_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/host/src/cache/sign_in_tag.h"
#include "components/signin/src/atomic_write.h"
#include "components/signin/src/settings.h"

namespace host::cache {

namespace fs = std::filesystem;

namespace {

// Deletion failures are ignored everywhere: a copy that cannot be removed is still never
// shown, because every read checks it again.
void remove_quietly(const fs::path& path) { ::unlink(path.c_str()); }

std::string describe(int error) { return std::generic_category().message(error); }

// missing is kept apart from failed because read_copy_at deletes the file after a failure and has
// nothing to delete when it is absent.
enum class FileRead { missing, failed, read };

// At most `limit` + 1 bytes, so an oversized file is recognised without holding all of it.
FileRead read_bounded(const fs::path& path, std::size_t limit, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileRead::missing : FileRead::failed;
  struct stat info {};
  // The size only saves regrowing the string; the loop below counts what is really read, so a file
  // that grows meanwhile is still bounded.
  if (::fstat(fd, &info) == 0 && info.st_size > 0 && static_cast<std::size_t>(info.st_size) <= limit) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  // Ends at the first chunk that passes the limit. With kMaxFileBytes (67109888), 1024 full chunks
  // make 67108864 bytes, and a full 1025th makes 67174400 and stops the loop; entry_of then
  // refuses by that length.
  while (bytes.size() <= limit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal arrived before any byte was read, so nothing is lost by trying again.
      if (errno == EINTR) continue;
      ::close(fd);
      return FileRead::failed;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return FileRead::read;
}

std::optional<std::string> entry_of(const std::string& bytes, const std::optional<std::string>& tag) {
  if (bytes.size() > kMaxFileBytes) return std::nullopt;
  // The parser refuses bytes that are not UTF-8 (inside strings and out), so a file that is
  // not UTF-8 fails here without a separate pass over 64 MiB.
  const nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  // A failed parse yields a discarded value, which is not an object either, so this covers both
  // cases.
  if (!parsed.is_object()) return std::nullopt;
  const auto stored_tag = parsed.find("tokenTag");
  const auto entry = parsed.find("entry");
  if (stored_tag == parsed.end() || !stored_tag->is_string() || entry == parsed.end() ||
      !entry->is_string()) {
    return std::nullopt;
  }
  // With nobody signed in no stored tag can match, so a read through read_copy_at then removes the
  // file.
  if (!tag || stored_tag->get_ref<const std::string&>() != *tag) return std::nullopt;
  const std::string& text = entry->get_ref<const std::string&>();
  // Checked apart from the file size, whose limit is 1024 bytes higher and would let a slightly
  // oversized entry through.
  if (text.size() > kMaxEntryBytes) return std::nullopt;
  return text;
}

// Replacing the file by a rename changes the inode, and an edit that puts the modification time
// back still moves the status time.
std::optional<FileStamp> stamp_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<unsigned long long>(info.st_dev),
                   static_cast<unsigned long long>(info.st_ino),
                   static_cast<unsigned long long>(info.st_size),
                   info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

std::optional<fs::path> folder_or(std::string& error) {
  const std::optional<fs::path> settings = signin::settings_path(&error);
  if (!settings) return std::nullopt;
  return settings->parent_path();
}

}  // namespace

std::optional<std::string> read_copy_at(const fs::path& folder,
                                        const std::optional<std::string>& current_tag) {
  const fs::path file = folder / kFileName;
  remove_quietly(folder / kPartName);
  std::string bytes;
  switch (read_bounded(file, kMaxFileBytes, bytes)) {
    case FileRead::missing:
      return std::nullopt;
    case FileRead::failed:
      remove_quietly(file);
      return std::nullopt;
    case FileRead::read:
      break;
  }
  std::optional<std::string> entry = entry_of(bytes, current_tag);
  if (!entry) remove_quietly(file);
  return entry;
}

std::optional<ReadAhead> read_ahead_at(const fs::path& folder,
                                       const std::optional<std::string>& current_tag) {
  if (!current_tag) return std::nullopt;
  const fs::path file = folder / kFileName;
  // Taken before the bytes: a change while they are read then shows as a different stamp.
  const std::optional<FileStamp> before = stamp_of(file);
  if (!before) return std::nullopt;
  std::string bytes;
  if (read_bounded(file, kMaxFileBytes, bytes) != FileRead::read) return std::nullopt;
  std::optional<std::string> entry = entry_of(bytes, current_tag);
  // The second stamp catches a change made during the read; a file that has vanished gives an
  // empty stamp, which also differs.
  if (!entry || stamp_of(file) != before) return std::nullopt;
  return ReadAhead{*current_tag, *before, std::move(*entry)};
}

std::optional<std::string> read_copy_at(const fs::path& folder,
                                        const std::optional<std::string>& current_tag,
                                        std::optional<ReadAhead> ahead) {
  // Reuses the text without reading or parsing the file again. If the file is gone, stamp_of is
  // empty and unequal to the stamp, so the full read below decides.
  if (ahead && current_tag && ahead->tag == *current_tag &&
      stamp_of(folder / kFileName) == ahead->stamp) {
    remove_quietly(folder / kPartName);
    return std::move(ahead->entry);
  }
  return read_copy_at(folder, current_tag);
}

// presented_tag is the sign-in the caller holds the text under; requiring it to equal the current
// one keeps one account's data from being stored under another's tag. A refusal by any check
// before the final write leaves the earlier copy in place.
std::optional<std::string> write_copy_at(const fs::path& folder,
                                         const std::optional<std::string>& current_tag,
                                         std::string_view text,
                                         const std::optional<std::string>& presented_tag) {
  if (!current_tag) return std::string(kSignInFirst);
  if (!presented_tag || *presented_tag != *current_tag) return std::string(kSignInChanged);
  const fs::path part = folder / kPartName;
  if (text.size() > kMaxEntryBytes) {
    remove_quietly(part);
    return std::string(kTooLarge);
  }

  nlohmann::ordered_json wrapped;
  wrapped["tokenTag"] = *current_tag;
  wrapped["entry"] = text;
  std::string bytes;
  // dump() throws when the text is not valid UTF-8, and the library's message becomes the refusal.
  try {
    bytes = wrapped.dump();
  } catch (const nlohmann::json::exception& error) {
    remove_quietly(part);
    return std::string(error.what());
  }
  // Escaping can make the file larger than any read will accept; keeping it would report a
  // save that the next start silently throws away.
  if (bytes.size() > kMaxFileBytes) {
    // For example, 40 MiB of line breaks passes the entry check but dumps to 80 MiB, two bytes for
    // each.
    remove_quietly(part);
    return std::string(kTooLarge);
  }

  std::error_code made;
  fs::create_directories(folder, made);
  if (made) return made.message();
  // A leftover from an interrupted write would block the exclusive creation of the new one.
  remove_quietly(part);
  return signin::write_file_atomically(folder / kFileName, bytes, part);
}

std::optional<std::string> clear_copy_at(const fs::path& folder) {
  remove_quietly(folder / kPartName);
  // Unlike remove_quietly this reports a failure, because removal is what was asked for; a file
  // already gone counts as cleared.
  if (::unlink((folder / kFileName).c_str()) != 0 && errno != ENOENT) return describe(errno);
  return std::nullopt;
}

Result<std::string> read_copy(std::optional<ReadAhead> ahead) {
  std::string error;
  const std::optional<fs::path> folder = folder_or(error);
  if (!folder) return {std::nullopt, error};
  return {read_copy_at(*folder, current_tag(), std::move(ahead)), {}};
}

std::optional<ReadAhead> read_ahead() {
  std::string error;
  const std::optional<fs::path> folder = folder_or(error);
  if (!folder) return std::nullopt;
  return read_ahead_at(*folder, current_tag());
}

std::optional<std::string> write_copy(std::string_view text,
                                      const std::optional<std::string>& presented_tag) {
  // The tag is read once and handed on, so write_copy_at compares and stores the same value.
  // Checking it here as well puts a sign-in refusal ahead of one about the folder.
  const std::optional<std::string> tag = current_tag();
  if (!tag) return std::string(kSignInFirst);
  if (!presented_tag || *presented_tag != *tag) return std::string(kSignInChanged);
  std::string error;
  const std::optional<fs::path> folder = folder_or(error);
  if (!folder) return error;
  return write_copy_at(*folder, tag, text, presented_tag);
}

// Needs no tag, so it works after the token has gone.
std::optional<std::string> clear_copy() {
  std::string error;
  const std::optional<fs::path> folder = folder_or(error);
  if (!folder) return error;
  return clear_copy_at(*folder);
}

}  // namespace host::cache
