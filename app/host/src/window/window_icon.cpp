/*
 * Draws the SVG once for each listed size and hands the results to the window as its icon list,
 * with the themed icon name set first so that it stands if nothing can be drawn.
 */
#include "app/host/src/window/window_icon.h"

namespace host {

bool set_window_icon(GtkWindow* window, std::string_view svg) {
  gtk_window_set_icon_name(window, "org.evrinoffice.pellam");
  if (svg.empty()) return false;
  GList* icons = nullptr;
  for (int size : kIconSizes) {
    GInputStream* stream = g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
    GdkPixbuf* icon = gdk_pixbuf_new_from_stream_at_scale(stream, size, size, TRUE, nullptr, nullptr);
    g_object_unref(stream);
    // A size that fails is left out; one drawn size is enough.
    if (icon) icons = g_list_append(icons, icon);
  }
  if (!icons) return false;
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
  return true;
}

}  // namespace host
