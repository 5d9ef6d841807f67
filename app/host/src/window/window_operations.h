#pragma once
// The window operations the page reaches through __DESKTOP__.window, checked against the
// window's permission set: every query, and ten changes (close, maximise, minimise,
// unmaximise, toggle maximise, start dragging, start resize dragging, set size, set position,
// set minimum size). Any other change is refused and nothing happens.
#include <gtk/gtk.h>

#include <string_view>

#include "app/host/src/commands/command_table.h"

namespace host {

class WindowOperations {
 public:
  WindowOperations(GtkWindow* window, GtkWidget* view);

  // args is the array of the operation's arguments as the page passed them.
  Outcome run(std::string_view name, const json& args);

  // Current inner size in physical pixels, as the resized event reports it.
  json inner_size() const;

 private:
  static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self);

  GtkWindow* window_;
  GtkWidget* view_;
  // The last primary press on the page: moving and resizing start from it.
  struct Press {
    guint button = 0;
    gdouble x_root = 0, y_root = 0;
    guint32 time = 0;
  } press_;
};

}  // namespace host
