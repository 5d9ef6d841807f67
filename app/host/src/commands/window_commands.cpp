/*
 * Answers the page's questions about drawing its own title bar. Only the install command acts on
 * the window, through the toolkit function lent in NativeServices; the others return fixed answers
 * and keep no state.
 */
#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/native_services.h"

namespace host {

void add_window_commands(CommandTable& table) {
  table.add({"titlebar_default", {}, Runs::at_once,
             [](const Args&, HostState&) { return Outcome::answer(platform::kOwnCaptionByDefault); }});
  table.add({"titlebar_install", {}, Runs::at_once, [](const Args&, HostState& state) {
               // All three are needed: calling an empty std::function would throw, and the
               // installer needs a window to work on.
               if (!state.native || !state.native->install_controls || !state.window) {
                 return Outcome::refuse("The window could not be reached.");
               }
               if (auto error = state.native->install_controls(state.window)) return Outcome::refuse(*error);
               return Outcome::answer();
             }});
  // The rectangle matters only where the window manager offers a menu on the maximise button.
  table.add({"titlebar_set_max_button",
             {{"x", ArgKind::number}, {"y", ArgKind::number}, {"width", ArgKind::number},
              {"height", ArgKind::number}},
             Runs::at_once, [](const Args&, HostState&) { return Outcome::answer(); }});
  // Always false, since the rectangle passed to titlebar_set_max_button is dropped and there is
  // nothing to test a pointer against.
  table.add({"titlebar_max_hovered", {}, Runs::at_once,
             [](const Args&, HostState&) { return Outcome::answer(false); }});
}

}  // namespace host
