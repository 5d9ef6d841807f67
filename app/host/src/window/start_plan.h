#pragma once
// The set-up step: fits the new window to its monitor's work area before it is first shown.
#include <gtk/gtk.h>

namespace host {

// Never fails: when the monitor or a size cannot be read, the window keeps its size.
void apply_start_plan(GtkWindow* window);

}  // namespace host
