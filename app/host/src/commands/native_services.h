#pragma once
// What the window side of the host lends to commands that need the toolkit. The commands
// themselves stay free of GTK: the program fills this in, tests pass stand-ins or nothing.
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "components/platform/src/caption.h"

namespace host {

// The save dialog's answer: nothing (cancelled), the chosen file, or why it could not be shown.
struct ChosenFile {
  std::string path;  // the file-system path, when the dialog gave one
  std::string uri;   // otherwise the address it gave
};
struct DialogFailure {
  std::string text;
};
using SaveDialogAnswer = std::variant<std::monostate, ChosenFile, DialogFailure>;

struct SaveDialogRequest {
  std::optional<std::string> folder;  // nullopt: the dialog's own default
  std::string name;
};

struct NativeServices {
  // The toolkit's caption facts (layout setting, theme icons); runs on the main thread.
  std::function<platform::ToolkitFacts()> toolkit_facts;
  // Takes the native caption away from the window; the framework's error text on failure.
  std::function<std::optional<std::string>(void* window)> install_controls;
  // Shows the save dialog and blocks the calling (worker) thread until the person answers.
  std::function<SaveDialogAnswer(const SaveDialogRequest&)> save_dialog;
  // The desktop framework's version, for About.
  std::string framework;
};

}  // namespace host
