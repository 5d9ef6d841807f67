/*
 * Answers the page's window requests by name. A request is looked up in a fixed permission table
 * first, so an unknown or refused name returns before the window is touched; queries then answer
 * at once, while changes check their arguments, call GTK and end in an empty answer. Geometry is
 * answered in physical pixels, GTK's logical values times the scale factor. Drags also depend on
 * the last button press, which an event handler on the view records ahead of the request.
 */
#include "app/host/src/window/window_operations.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace host {
namespace {

// The run method treats query and change alike once past the table; refused is what stops a known
// operation, with a different message from an unknown name.
enum class Access { query, change, refused };

// The permission set of the window "main".
const std::map<std::string, Access, std::less<>>& permissions() {
  // The transparent std::less<> lets a string_view be looked up without building a std::string. A
  // name added here also needs a branch in run, or it falls through to the empty answer as though
  // it had been done.
  static const std::map<std::string, Access, std::less<>> table{
      {"innerSize", Access::query},          {"outerSize", Access::query},
      {"innerPosition", Access::query},      {"outerPosition", Access::query},
      {"scaleFactor", Access::query},        {"isMaximized", Access::query},
      {"isMinimized", Access::query},        {"isFocused", Access::query},
      {"isVisible", Access::query},          {"title", Access::query},
      {"currentMonitor", Access::query},     {"primaryMonitor", Access::query},
      {"close", Access::change},             {"maximize", Access::change},
      {"minimize", Access::change},          {"unmaximize", Access::change},
      {"toggleMaximize", Access::change},    {"startDragging", Access::change},
      {"startResizeDragging", Access::change}, {"setSize", Access::change},
      {"setPosition", Access::change},       {"setMinSize", Access::change},
      {"setBackgroundColor", Access::refused}, {"setTitle", Access::refused},
      {"setAlwaysOnTop", Access::refused},   {"setFullscreen", Access::refused},
  };
  return table;
}

json size_json(double width, double height) {
  // Rounds to the nearest whole number, halves away from zero, so 2.5 becomes 3 and -2.5 becomes
  // -3.
  return {{"width", static_cast<std::int64_t>(std::llround(width))},
          {"height", static_cast<std::int64_t>(std::llround(height))}};
}

json point_json(double x, double y) {
  return {{"x", static_cast<std::int64_t>(std::llround(x))},
          {"y", static_cast<std::int64_t>(std::llround(y))}};
}

json monitor_json(GdkMonitor* monitor) {
  // No monitor is an ordinary answer, null to the page, so callers can pass on whatever GDK gave
  // them.
  if (!monitor) return nullptr;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  // A monitor of 1920 by 1080 logical pixels at scale 2 is reported as 3840 by 2160. The model
  // name may be missing and is then null.
  return {{"name", model ? json(model) : json(nullptr)},
          {"position", point_json(area.x * scale, area.y * scale)},
          {"size", size_json(area.width * scale, area.height * scale)},
          {"workArea",
           {{"position", point_json(work.x * scale, work.y * scale)},
            {"size", size_json(work.width * scale, work.height * scale)}}},
          {"scaleFactor", scale}};
}

// The first argument as a {width, height} or {x, y} object of numbers.
bool two_numbers(const json& args, const char* a, const char* b, double& first, double& second) {
  if (!args.is_array() || args.empty() || !args[0].is_object()) return false;
  const json& value = args[0];
  // Both keys must be known to exist before they are read, because indexing a const object with a
  // missing key is undefined.
  if (!value.contains(a) || !value.contains(b) || !value[a].is_number() ||
      !value[b].is_number()) {
    return false;
  }
  first = value[a].get<double>();
  second = value[b].get<double>();
  // The outputs are already written when a non-finite number is turned down here, so callers must
  // use them only after true.
  return std::isfinite(first) && std::isfinite(second);
}

// The X protocol carries window sizes and positions in 16 bits; anything beyond that (or
// beyond int, which the toolkit takes) could only be cut down to some other value.
constexpr double kLargestLength = 32767;

// A NaN fails both comparisons and so counts as outside.
bool within(double value, double low, double high) { return value >= low && value <= high; }

bool resize_edge(const json& args, GdkWindowEdge& edge) {
  static const std::map<std::string, GdkWindowEdge, std::less<>> edges{
      {"North", GDK_WINDOW_EDGE_NORTH},         {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
      {"East", GDK_WINDOW_EDGE_EAST},           {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
      {"South", GDK_WINDOW_EDGE_SOUTH},         {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
      {"West", GDK_WINDOW_EDGE_WEST},           {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
  };
  if (!args.is_array() || args.empty() || !args[0].is_string()) return false;
  // Names match exactly, capitals included: "NorthEast" is found, "northeast" is not. The edge is
  // left unset when false is returned.
  auto it = edges.find(args[0].get<std::string>());
  if (it == edges.end()) return false;
  edge = it->second;
  return true;
}

}  // namespace

WindowOperations::WindowOperations(GtkWindow* window, GtkWidget* view)
    : window_(window), view_(view) {
  // The handler is given a bare pointer to this object, which therefore has to outlive the view's
  // events.
  g_signal_connect(view_, "event", G_CALLBACK(on_event), this);
}

gboolean WindowOperations::on_event(GtkWidget*, GdkEvent* event, gpointer self) {
  // Double and triple clicks have event types of their own and do not replace the stored press.
  // The position is kept in root coordinates, which is what GTK's drag calls take.
  if (event->type == GDK_BUTTON_PRESS) {
    auto* ops = static_cast<WindowOperations*>(self);
    ops->press_ = {event->button.button, event->button.x_root, event->button.y_root,
                   event->button.time};
  }
  // Lets the event go on to the view, so the page still gets its click.
  return FALSE;
}

json WindowOperations::inner_size() const {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  int width = gtk_widget_get_allocated_width(view_);
  int height = gtk_widget_get_allocated_height(view_);
  // A widget that has not been laid out yet reports an allocation of 1 by 1; the window's own size
  // stands in until then.
  if (width <= 1 || height <= 1) gtk_window_get_size(window_, &width, &height);
  return size_json(width * scale, height * scale);
}

Outcome WindowOperations::run(std::string_view name, const json& args) {
  auto found = permissions().find(name);
  if (found == permissions().end()) {
    return Outcome::refuse("There is no window operation named " + std::string(name) + ".");
  }
  if (found->second == Access::refused) {
    return Outcome::refuse("The window operation " + std::string(name) +
                           " is not permitted for this window. Nothing was changed.");
  }

  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  // A lambda, so the message is built only when an argument check fails. Each check comes before
  // its GTK call, which keeps the promise that nothing was changed.
  auto bad_arguments = [&] {
    return Outcome::refuse("The window operation " + std::string(name) +
                           " was given arguments it cannot use. Nothing was changed.");
  };

  if (name == "innerSize") return Outcome::answer(inner_size());
  if (name == "outerSize" || name == "outerPosition") {
    // The extents take in the window manager's frame. Before the window is realised there is no
    // frame to measure: the size comes from GTK and the position stays 0,0.
    GdkRectangle frame{0, 0, 0, 0};
    if (gdk_window) {
      gdk_window_get_frame_extents(gdk_window, &frame);
    } else {
      gtk_window_get_size(window_, &frame.width, &frame.height);
    }
    return Outcome::answer(name == "outerSize"
                               ? size_json(frame.width * scale, frame.height * scale)
                               : point_json(frame.x * scale, frame.y * scale));
  }
  if (name == "innerPosition") {
    // An unrealised window answers 0,0.
    int x = 0, y = 0;
    if (gdk_window) gdk_window_get_origin(gdk_window, &x, &y);
    return Outcome::answer(point_json(x * scale, y * scale));
  }
  if (name == "scaleFactor") return Outcome::answer(scale);
  if (name == "isMaximized") return Outcome::answer(static_cast<bool>(gtk_window_is_maximized(window_)));
  if (name == "isMinimized") {
    // The minimised state is kept on the GdkWindow, so a window without one counts as not
    // minimised.
    bool iconified = gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED);
    return Outcome::answer(iconified);
  }
  if (name == "isFocused") return Outcome::answer(static_cast<bool>(gtk_window_is_active(window_)));
  if (name == "isVisible") return Outcome::answer(static_cast<bool>(gtk_widget_get_visible(widget)));
  if (name == "title") {
    const char* title = gtk_window_get_title(window_);
    return Outcome::answer(title ? title : "");
  }
  if (name == "currentMonitor") {
    // Before the window is realised the primary monitor stands in; where the display names none,
    // the answer is null.
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    return Outcome::answer(monitor_json(monitor));
  }
  if (name == "primaryMonitor") {
    return Outcome::answer(monitor_json(gdk_display_get_primary_monitor(display)));
  }

  // From here on the operations are changes. A branch that succeeds falls out of the chain to the
  // empty answer at the end, and bad arguments return early.
  if (name == "close") {
    gtk_window_close(window_);
  } else if (name == "maximize") {
    gtk_window_maximize(window_);
  } else if (name == "unmaximize") {
    gtk_window_unmaximize(window_);
  } else if (name == "toggleMaximize") {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
  } else if (name == "minimize") {
    gtk_window_iconify(window_);
  } else if (name == "startDragging") {
    // The window manager takes over the drag and needs the button, place and time of the press
    // that began it. Button 0 means no press has been seen yet; the request is then answered
    // without starting a drag.
    if (press_.button) {
      gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button),
                                 static_cast<gint>(press_.x_root),
                                 static_cast<gint>(press_.y_root), press_.time);
    }
  } else if (name == "startResizeDragging") {
    GdkWindowEdge edge;
    // The edge is checked before the press, so a bad name is refused even when no press has been
    // recorded.
    if (!resize_edge(args, edge)) return bad_arguments();
    if (press_.button) {
      gtk_window_begin_resize_drag(window_, edge, static_cast<gint>(press_.button),
                                   static_cast<gint>(press_.x_root),
                                   static_cast<gint>(press_.y_root), press_.time);
    }
  } else if (name == "setSize") {
    double width, height;
    // A size of 0 is refused here, though setMinSize below takes it.
    if (!two_numbers(args, "width", "height", width, height) ||
        !within(width, 1, kLargestLength) || !within(height, 1, kLargestLength)) {
      return bad_arguments();
    }
    // The size goes to GTK as logical pixels with the fraction cut off: 800.7 becomes 800, which
    // at scale 2 innerSize reports as 1600.
    gtk_window_resize(window_, static_cast<gint>(width), static_cast<gint>(height));
  } else if (name == "setMinSize") {
    GdkGeometry hints{};
    // An explicit null lifts the minimum: no hint flag is set, so none of the geometry fields
    // apply. A missing argument is not null and is refused below.
    if (args.is_array() && !args.empty() && args[0].is_null()) {
      gtk_window_set_geometry_hints(window_, nullptr, &hints, GdkWindowHints(0));
    } else {
      double width, height;
      if (!two_numbers(args, "width", "height", width, height) ||
          !within(width, 0, kLargestLength) || !within(height, 0, kLargestLength)) {
        return bad_arguments();
      }
      hints.min_width = static_cast<gint>(width);
      hints.min_height = static_cast<gint>(height);
      gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
  } else if (name == "setPosition") {
    double x, y;
    // Positions arrive in physical pixels, so the range is tested after dividing by the scale. At
    // scale 2, x = 65534 gives 32767 and passes, while 65536 gives 32768 and is refused. Negative
    // positions are allowed, since a monitor can lie left of or above the origin.
    if (!two_numbers(args, "x", "y", x, y) ||
        !within(x / scale, -kLargestLength - 1, kLargestLength) ||
        !within(y / scale, -kLargestLength - 1, kLargestLength)) {
      return bad_arguments();
    }
    gtk_window_move(window_, static_cast<gint>(x / scale), static_cast<gint>(y / scale));
  }
  return Outcome::answer();
}

}  // namespace host
