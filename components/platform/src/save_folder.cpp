/*
 * Turns an untrusted suggestion into a usable file name and picks the folder a save dialog opens
 * in. The folder comes from a process-wide memory guarded by a mutex, which is filled after a file
 * is chosen and offered as the first candidate next time.
 */
#include "components/platform/src/save_folder.h"

#include <glib.h>

#include "components/text/src/text_bytes.h"

namespace platform {
namespace {

bool dropped(gunichar c) {
  if (c < 32 || (c >= 127 && c <= 159)) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*': return true;
    default: return false;
  }
}

std::u32string trim(std::u32string text, bool (*drop)(gunichar)) {
  std::size_t start = 0, end = text.size();
  while (start < end && drop(text[start])) ++start;
  while (end > start && drop(text[end - 1])) --end;
  // When every character is dropped, start meets end and the result is empty.
  return text.substr(start, end - start);
}

bool is_space(gunichar c) { return g_unichar_isspace(c); }
bool is_dot(gunichar c) { return c == '.'; }

}  // namespace

std::string suggested_file_name(std::string_view suggested) {
  const std::string valid = text::utf8_lossy(suggested);
  std::string_view name = valid;
  if (auto cut = name.find_last_of("/\\"); cut != std::string_view::npos) name = name.substr(cut + 1);

  std::u32string kept;
  // Stepping by g_utf8_next_char needs valid UTF-8, which utf8_lossy has ensured above.
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (!dropped(c)) kept.push_back(c);
  }
  // The last pass removes spaces that the dots were hiding: ". a" becomes " a" and then "a".
  kept = trim(trim(trim(std::move(kept), is_space), is_dot), is_space);
  if (kept.empty()) return kDefaultFileName;
  // The limit counts code points, so the cut cannot split a character's bytes.
  if (kept.size() > kMaxFileNameChars) kept.resize(kMaxFileNameChars);

  std::string out;
  for (char32_t c : kept) {
    char buffer[6];
    // g_unichar_to_utf8 writes no terminator, so its returned length is what bounds the copy.
    out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
  }
  return out;
}

std::optional<std::filesystem::path> start_folder(
    const std::optional<std::filesystem::path>& last,
    const std::optional<std::filesystem::path>& documents,
    const std::optional<std::filesystem::path>& home) {
  for (const auto* candidate : {&last, &documents, &home}) {
    std::error_code error;
    // The error_code overload makes an unreadable candidate count as no folder instead of
    // throwing.
    if (*candidate && !(*candidate)->empty() && std::filesystem::is_directory(**candidate, error)) {
      return *candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> FolderMemory::last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void FolderMemory::remember_folder_of(const std::filesystem::path& chosen) {
  std::filesystem::path parent = chosen.parent_path();
  if (parent.empty()) return;
  std::lock_guard lock(mutex_);
  last_ = std::move(parent);
}

FolderMemory& save_folder_memory() {
  static FolderMemory memory;
  return memory;
}

}  // namespace platform
