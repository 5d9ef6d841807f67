/*
 * Gives a window without a native frame its rounded outline, its shadow and edges that resize it,
 * and gathers the toolkit facts a caption is drawn from. install_controls does the setup once per
 * window: it drops the frame, cuts the corners, then connects handlers that call round_window
 * again whenever the size or state changes. A gesture on the window turns presses near an edge
 * into a resize run by the window manager. The platform functions work out the geometry, and the
 * code here applies it through GTK, GDK and X11.
 */
#include "app/host/src/window/caption_controls.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <string>
#include <vector>

#include "app/host/src/window/glib_ptr.h"
#include "app/host/src/window/window_shadow.h"

namespace host {
namespace {

bool is_x11(GdkWindow* gdk_window) { return gdk_window && GDK_IS_X11_WINDOW(gdk_window); }

gboolean reshape_after_event(GtkWidget* window, GdkEvent*, gpointer) {
  round_window(GTK_WINDOW(window));
  return FALSE;  // other handlers still see the event
}

void reshape_after_allocate(GtkWidget* window, GdkRectangle*, gpointer) {
  round_window(GTK_WINDOW(window));
}

GdkWindowEdge gdk_edge(platform::Edge edge) {
  switch (edge) {
    case platform::Edge::north: return GDK_WINDOW_EDGE_NORTH;
    case platform::Edge::north_east: return GDK_WINDOW_EDGE_NORTH_EAST;
    case platform::Edge::east: return GDK_WINDOW_EDGE_EAST;
    case platform::Edge::south_east: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case platform::Edge::south: return GDK_WINDOW_EDGE_SOUTH;
    case platform::Edge::south_west: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case platform::Edge::west: return GDK_WINDOW_EDGE_WEST;
    case platform::Edge::north_west: return GDK_WINDOW_EDGE_NORTH_WEST;
  }
  // Reached only when no case above matches, since each of them returns; it keeps the function
  // from ending without a value.
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Presses near an edge start the window manager's resize before the web view sees them.
void on_border_press(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized there is no GDK window to ask for its state, and a window of
  // fixed size must not start a resize.
  if (!gdk_window || !gtk_window_get_resizable(window)) return;
  // A maximised or full-screen window has no free edges to drag, so the press goes on to the page
  // even at the very border.
  if (gdk_window_get_state(gdk_window) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
    return;
  }
  const int w = gtk_widget_get_allocated_width(GTK_WIDGET(window));
  const int h = gtk_widget_get_allocated_height(GTK_WIDGET(window));
  // The press position and the allocated size are both in logical pixels, so no scale factor is
  // applied. An empty result means the press was not on an edge; it stays unclaimed and reaches
  // the web view.
  auto edge = platform::resize_edge(x, y, w, h);
  if (!edge) return;
  GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
  const GdkEvent* event = gtk_gesture_get_last_event(GTK_GESTURE(gesture), sequence);
  // The window manager needs the pointer's place on the screen, not in the window, and the time of
  // the press. Without an event these fall back to 0, 0 and the current time.
  gdouble x_root = 0, y_root = 0;
  if (event) gdk_event_get_root_coords(event, &x_root, &y_root);
  const guint32 time = event ? gdk_event_get_time(event) : GDK_CURRENT_TIME;
  // Claiming the press during the capture phase keeps it from the web view, which would otherwise
  // treat it as a click in the page.
  gtk_gesture_set_sequence_state(GTK_GESTURE(gesture), sequence, GTK_EVENT_SEQUENCE_CLAIMED);
  gtk_window_begin_resize_drag(window, gdk_edge(*edge), GDK_BUTTON_PRIMARY, static_cast<gint>(x_root),
                               static_cast<gint>(y_root), time);
}

void on_destroy_deny(GtkWidget*, gpointer gesture) {
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
}

// Loads a theme icon at 32 pixels, encodes it as PNG in memory and returns it as a data address. A
// missing icon or a failed encoding gives an empty result.
std::optional<std::string> icon_address(GtkIconTheme* theme, const char* name) {
  GError* error = nullptr;
  GdkPixbuf* icon = gtk_icon_theme_load_icon(theme, name, 32, GTK_ICON_LOOKUP_FORCE_SIZE, &error);
  if (error) g_error_free(error);
  if (!icon) return std::nullopt;
  gchar* buffer = nullptr;
  gsize size = 0;
  const gboolean saved = gdk_pixbuf_save_to_buffer(icon, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(icon);
  if (!saved) return std::nullopt;
  // The length is passed along because PNG data contains zero bytes. The address is a string of
  // its own, so the buffer can be freed right after.
  std::string address = platform::png_data_address(std::string_view(buffer, size));
  g_free(buffer);
  return address;
}

}  // namespace

void round_window(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!is_x11(gdk_window)) return;
  // Straight to the shape extension: GDK keeps a toplevel's shape to itself here and never
  // sends it to the server.
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
  const Window xid = GDK_WINDOW_XID(gdk_window);
  if (gdk_window_get_state(gdk_window) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
    // An empty mask removes the bounding shape, so the window is a full rectangle again and
    // reaches into the screen's corners.
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  // X11 counts device pixels while GDK reports logical ones: a window of 800 by 600 at scale 2 is
  // shaped as 1600 by 1200.
  const int scale = gdk_window_get_scale_factor(gdk_window);
  const int w = gdk_window_get_width(gdk_window) * scale;
  const int h = gdk_window_get_height(gdk_window) * scale;
  auto rows = platform::rounded_shape(w, h, platform::corner_radius());
  // Setting a shape made of no rectangles would leave nothing of the window visible, so the
  // present shape is kept.
  if (rows.empty()) return;
  std::vector<XRectangle> rects;
  rects.reserve(rows.size());
  for (const auto& row : rows) {
    rects.push_back({static_cast<short>(row.x), static_cast<short>(row.y),
                     static_cast<unsigned short>(row.width), static_cast<unsigned short>(row.height)});
  }
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          ShapeSet, Unsorted);
}

std::optional<std::string> install_controls(GtkWindow* window) {
  if (!window || !GTK_IS_WINDOW(window)) return "The window could not be reached.";
  // The mark is set before any work, so a second call returns here and cannot connect the handlers
  // or add the gesture twice.
  if (g_object_get_data(G_OBJECT(window), "evrin-controls")) return std::nullopt;
  g_object_set_data(G_OBJECT(window), "evrin-controls", GINT_TO_POINTER(1));

  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window) {
    if (is_x11(gdk_window)) {
      // The Motif hints ask the window manager for no frame at all while the toolkit still
      // treats the window as decorated (asking for borders alone makes KWin add its title).
      gdk_window_set_decorations(gdk_window, static_cast<GdkWMDecoration>(0));
    } else {
      gtk_window_set_decorated(window, FALSE);
    }
  }

  // The handlers below act only on later changes, so the first cut is made here. Without a GDK
  // window yet, it does nothing.
  round_window(window);
  // After the toolkit's own handlers, which set the window's shape back to its rectangle.
  g_signal_connect_after(window, "configure-event", G_CALLBACK(reshape_after_event), nullptr);
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(reshape_after_event), nullptr);
  g_signal_connect_after(window, "size-allocate", G_CALLBACK(reshape_after_allocate), nullptr);

  install_shadow(window, platform::corner_radius());

  GtkGesture* border = gtk_gesture_multi_press_new(GTK_WIDGET(window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(border), GDK_BUTTON_PRIMARY);
  // In the capture phase the window sees a press before its children do, which lets
  // on_border_press take it ahead of the web view.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(border), GTK_PHASE_CAPTURE);
  g_signal_connect(border, "pressed", G_CALLBACK(on_border_press), window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy_deny), border);
  // The gesture lives as long as the window.
  g_object_set_data_full(G_OBJECT(window), "evrin-resize-border", border, g_object_unref);
  return std::nullopt;
}

// The order differs by display. Elsewhere than on X11 the decoration is switched off before
// realizing; on X11 realizing comes first, because install_controls sets the frame hints on the
// GDK window that it creates.
void install_controls_before_showing(GtkWindow* window) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
    gtk_window_set_decorated(window, FALSE);
  }
  gtk_widget_realize(GTK_WIDGET(window));
  install_controls(window);
}

// With no display, settings or icon theme, the facts that depend on it keep their defaults.
platform::ToolkitFacts toolkit_caption_facts() {
  platform::ToolkitFacts facts;
  // Only the X11 shape extension cuts the corners round (round_window).
  if (GdkDisplay* display = gdk_display_get_default()) facts.can_shape = GDK_IS_X11_DISPLAY(display);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gchar* layout = nullptr;
    g_object_get(settings, "gtk-decoration-layout", &layout, nullptr);
    if (layout) facts.decoration_layout = layout;
    g_free(layout);
  }
  if (GtkIconTheme* theme = gtk_icon_theme_get_default()) {
    for (const auto& names : platform::kCaptionIcons) {
      // The symbolic icon is preferred and the plain one is the fallback; when the theme has
      // neither, the key is left out of the map.
      auto address = icon_address(theme, names.symbolic);
      if (!address) address = icon_address(theme, names.plain);
      if (address) facts.icons[names.key] = *address;
    }
  }
  return facts;
}

}  // namespace host
