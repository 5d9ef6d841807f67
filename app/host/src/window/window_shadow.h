#pragma once
// The window's drop shadow on X11, handed to a window manager that draws KDE's shadow
// property: rendered from the theme's own client-side decoration shadow, or drawn when the
// theme has none. Nothing happens on other displays or under a window manager that does not
// list the property as supported.
#include <gtk/gtk.h>

namespace host {

// Sets the shadow up for the window's life and refreshes it on focus, state, scale and theme
// changes. Quietly does nothing where it cannot apply.
void install_shadow(GtkWindow* window, int radius);

}  // namespace host
