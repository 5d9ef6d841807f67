/*
 * Saves text from the page to a file the person picks. The handler runs on a worker because the
 * save dialog blocks its thread until it is answered. Size and dialog support are checked before
 * anything is shown; then the answer is sorted into failure, cancellation or a chosen file, and
 * the file is written atomically. The folder last used is shared between calls and offered as the
 * next starting point.
 */
#include <glib.h>

#include <filesystem>
#include <string>

#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/native_services.h"
#include "components/platform/src/save_folder.h"
#include "components/signin/src/atomic_write.h"
#include "components/text/src/text_bytes.h"

namespace host {
namespace {

constexpr std::size_t kMaxContents = 33554432;  // 32 MiB

// GLib gives null for a special folder that is not configured; null and empty both become nullopt
// here, so no empty path is taken for a folder.
std::optional<std::filesystem::path> folder_or_none(const char* folder) {
  if (!folder || !*folder) return std::nullopt;
  return std::filesystem::path(folder);
}

Outcome save_text_file(const Args& args, HostState& state) {
  const std::string contents = args.text("contents");
  // Counted in bytes, and a text of exactly the limit is still accepted.
  if (contents.size() > kMaxContents) {
    return Outcome::refuse("that is too much text to save as one file");
  }
  const std::string name = platform::suggested_file_name(args.text("suggestedName"));
  if (!state.native || !state.native->save_dialog) {
    return Outcome::refuse("No save dialog can be shown here.");
  }

  auto& memory = platform::save_folder_memory();
  auto folder = platform::start_folder(memory.last(),
                                       folder_or_none(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)),
                                       folder_or_none(g_get_home_dir()));
  SaveDialogRequest request{folder ? std::optional<std::string>(folder->string()) : std::nullopt, name};
  SaveDialogAnswer answer = state.native->save_dialog(request);
  if (auto* failure = std::get_if<DialogFailure>(&answer)) return Outcome::refuse(failure->text);
  auto* chosen = std::get_if<ChosenFile>(&answer);
  if (!chosen) return Outcome::answer(nullptr);  // cancelled: nothing written, folder kept

  std::string path = chosen->path;
  if (path.empty()) {
    // Only a local address (no host, or localhost) names a file this program can write.
    GError* error = nullptr;
    gchar* converted = g_filename_from_uri(chosen->uri.c_str(), nullptr, &error);
    if (!converted) {
      std::string text = error ? error->message : "The chosen address is not a local file.";
      if (error) g_error_free(error);
      return Outcome::refuse(text);
    }
    path = converted;
    g_free(converted);
  }
  // Remembered before the write, so the next dialog opens in this folder even if writing fails.
  memory.remember_folder_of(path);

  if (auto error = signin::write_file_atomically(path, contents)) {
    return Outcome::refuse("could not write " + text::utf8_lossy(path) + ": " + *error);
  }
  // The write used the path's raw bytes, which need not be UTF-8; only the text sent to the page
  // is converted.
  return Outcome::answer(text::utf8_lossy(path));
}

}  // namespace

void add_save_commands(CommandTable& table) {
  table.add({"save_text_file",
             {{"suggestedName", ArgKind::text}, {"contents", ArgKind::text}},
             Runs::runtime,
             save_text_file});
}

}  // namespace host
