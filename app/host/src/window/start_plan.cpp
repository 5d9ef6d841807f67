/*
 * Places a new window sensibly on its monitor: it finds a monitor, measures the window with and
 * without its frame, and passes those sizes in physical pixels to the platform component, which
 * plans a size and a position. GTK works in logical pixels, so the plan is divided by the scale on
 * the way back.
 */
#include "app/host/src/window/start_plan.h"

#include "components/platform/src/start_decisions.h"

namespace host {

void apply_start_plan(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : nullptr;
  // Without a GdkWindow there is nothing to locate the window by, and some displays name no
  // primary monitor, so the first in the list is the last resort.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return;

  const int scale = gdk_monitor_get_scale_factor(monitor);
  int inner_w = 0, inner_h = 0;
  gtk_window_get_size(window, &inner_w, &inner_h);
  if (inner_w <= 0 || inner_h <= 0) return;
  int outer_w = inner_w, outer_h = inner_h;
  if (gdk_window) {
    GdkRectangle extents;
    gdk_window_get_frame_extents(gdk_window, &extents);
    // Before the window manager has framed it the frame is the window itself.
    if (extents.width >= inner_w && extents.height >= inner_h) {
      outer_w = extents.width;
      outer_h = extents.height;
    }
  }
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);

  auto physical = [scale](int logical) { return platform::to_physical(logical, scale); };
  const bool wayland = platform::native_wayland(platform::process_env);
  const platform::Frame frame = platform::start_frame(wayland, physical(inner_w), physical(inner_h),
                                                      physical(outer_w), physical(outer_h));
  auto plan = platform::plan_start(
      wayland, physical(inner_w), physical(inner_h), physical(inner_w) + frame.width,
      physical(inner_h) + frame.height, physical(work.width), physical(work.height),
      platform::to_physical(platform::kMinWidth, scale),
      platform::to_physical(platform::kMinHeight, scale),
      platform::to_physical(platform::kWaylandMargin, scale));
  if (!plan) return;

  // At scale 2 a planned width of 1200 becomes 600 for GTK. The resize comes before maximising so
  // that un-maximising has the planned size to return to.
  gtk_window_resize(window, static_cast<int>(plan->width / scale),
                    static_cast<int>(plan->height / scale));
  if (plan->kind == platform::StartKind::maximised) {
    gtk_window_maximize(window);
    return;
  }
  // The work area need not start at 0,0: below a panel 30 logical pixels high at scale 2, the
  // corner is worked out from y = 60.
  platform::Position corner = platform::centred_position(
      {work.x * scale, work.y * scale, physical(work.width), physical(work.height)}, *plan,
      frame.width, frame.height);
  gtk_window_move(window, static_cast<int>(corner.x / scale), static_cast<int>(corner.y / scale));
}

}  // namespace host
