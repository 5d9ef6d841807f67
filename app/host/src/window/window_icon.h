#pragma once
// The window's icon: the application's mark, drawn from its SVG at the sizes window
// managers and task bars ask for.
#include <gtk/gtk.h>

#include <string_view>

namespace host {

inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Sets the icon list from the SVG text; falls back to the installed theme icon by name
// (org.evrinoffice.pellam) when the image cannot be drawn. True when the SVG was used.
bool set_window_icon(GtkWindow* window, std::string_view svg);

}  // namespace host
