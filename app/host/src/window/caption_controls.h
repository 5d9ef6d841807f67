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

// Cuts (or, maximised or full screen, uncuts) the window's corners; X11 only.
void round_window(GtkWindow* window);

// The toolkit's caption facts: its button layout setting and the theme's button icons.
platform::ToolkitFacts toolkit_caption_facts();

}  // namespace host
