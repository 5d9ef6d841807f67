#pragma once
// What the window needs once the page draws its own caption: no native frame, corners cut
// round, the shadow back, and resize handles along the edges.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "components/platform/src/caption.h"

namespace host {

// The body of titlebar_install. Lasts for the window's life; a second call changes nothing.
std::optional<std::string> install_controls(GtkWindow* window);

// install_controls done before the window is first shown, for a window whose caption the page
// will draw: the window manager then never frames it, and later calls find the work done. Some
// window managers (weston's) read the window's wishes only when it is first mapped, and on
// Wayland the toolkit decides its own caption when the window is realized, so this realizes the
// window itself and must come before anything else does.
void install_controls_before_showing(GtkWindow* window);

// Cuts (or, maximised or full screen, uncuts) the window's corners; X11 only.
void round_window(GtkWindow* window);

// The toolkit's caption facts: its button layout setting and the theme's button icons.
platform::ToolkitFacts toolkit_caption_facts();

}  // namespace host
