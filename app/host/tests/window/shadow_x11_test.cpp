// The window's shape and KDE shadow property on a real X server (a private Xvfb): what the
// window manager is handed, read back with Xlib.
// GoogleTest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/host/src/window/caption_controls.h"
#include "app/host/src/window/window_shadow.h"
#include "components/platform/src/shadow.h"

namespace {

namespace shadow = platform::shadow;

pid_t xvfb = -1;
Display* keeper = nullptr;  // holds the server open: Xvfb resets when its last client leaves

class ShadowOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb = fork();
    if (xvfb == 0) {
      dup2(fds[1], 3);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    keeper = XOpenDisplay(nullptr);
    ASSERT_NE(keeper, nullptr);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    if (keeper) XCloseDisplay(keeper);
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);
    }
  }

  void advertise_shadow(bool supported) {
    Atom net_supported = XInternAtom(keeper, "_NET_SUPPORTED", False);
    Atom list[] = {XInternAtom(keeper, supported ? "_KDE_NET_WM_SHADOW" : "_NET_WM_NAME", False)};
    XChangeProperty(keeper, DefaultRootWindow(keeper), net_supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list), 1);
    XSync(keeper, False);
  }

  GtkWindow* shown_window() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
    gtk_widget_show(window);
    while (!gtk_widget_get_mapped(window) || gtk_events_pending()) gtk_main_iteration();
    return GTK_WINDOW(window);
  }

  std::vector<unsigned long> shadow_property(GtkWindow* window) {
    Atom atom = XInternAtom(keeper, "_KDE_NET_WM_SHADOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(keeper, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))), atom, 0, 64,
                       False, XA_CARDINAL, &type, &format, &count, &after, &data);
    std::vector<unsigned long> items;
    if (data) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      items.assign(longs, longs + count);
      XFree(data);
    }
    return items;
  }

  // The three leading items of _MOTIF_WM_HINTS: flags, functions, decorations.
  std::vector<unsigned long> motif_hints(GtkWindow* window) {
    Atom atom = XInternAtom(keeper, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(keeper, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))), atom, 0, 5,
                       False, AnyPropertyType, &type, &format, &count, &after, &data);
    std::vector<unsigned long> items;
    if (data) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      items.assign(longs, longs + std::min(count, 3ul));
      XFree(data);
    }
    return items;
  }

  bool corner_cut(GtkWindow* window) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(keeper, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))),
                                            ShapeBounding, &count, &ordering);
    Region region = XCreateRegion();
    for (int i = 0; i < count; ++i) XUnionRectWithRegion(&rects[i], region, region);
    if (rects) XFree(rects);
    const bool cut = !XPointInRegion(region, 0, 0) && XPointInRegion(region, 150, 100);
    XDestroyRegion(region);
    return cut;
  }
};

// Window managers that read the window's wishes only when it is first mapped (weston's) would
// frame it for good otherwise, and the others would show their caption for a moment.
TEST_F(ShadowOnX11, FrameSettledBeforeTheFirstMap) {
  const std::vector<unsigned long> no_decorations{2, 0, 0};
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_default_size(window, 300, 200);
  host::install_controls_before_showing(window);
  ASSERT_TRUE(gtk_widget_get_realized(widget));
  XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(keeper, GDK_WINDOW_XID(gtk_widget_get_window(widget)), &attributes));
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  EXPECT_EQ(motif_hints(window), no_decorations);
  EXPECT_TRUE(corner_cut(window));
  // Still decorated for the toolkit: it keeps treating the window as framed.
  EXPECT_TRUE(gtk_window_get_decorated(window));

  // Showing it keeps the hints and the shape; the page's own call later changes nothing.
  gtk_widget_show(widget);
  while (!gtk_widget_get_mapped(widget) || gtk_events_pending()) gtk_main_iteration();
  EXPECT_EQ(motif_hints(window), no_decorations);
  EXPECT_EQ(host::install_controls(window), std::nullopt);
  XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
  EXPECT_EQ(motif_hints(window), no_decorations);
  EXPECT_TRUE(corner_cut(window));
  gtk_widget_destroy(widget);
}

TEST_F(ShadowOnX11, CornersCanBeCutOnX11) { EXPECT_TRUE(host::toolkit_caption_facts().can_shape); }

TEST_F(ShadowOnX11, NoPropertyWhereTheWindowManagerDoesNotDrawIt) {
  advertise_shadow(false);
  GtkWindow* window = shown_window();
  host::install_shadow(window, 8);
  EXPECT_TRUE(shadow_property(window).empty());
  gtk_widget_destroy(GTK_WIDGET(window));
}

TEST_F(ShadowOnX11, FallbackPublishedWhenTheThemeDrawsNoShadow) {
  advertise_shadow(true);
  // A theme whose decoration has no shadow: the drawn fallback must be published instead.
  GtkCssProvider* plain = gtk_css_provider_new();
  gtk_css_provider_load_from_data(plain, "decoration { box-shadow: none; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(plain),
                                            GTK_STYLE_PROVIDER_PRIORITY_USER);
  GtkWindow* window = shown_window();
  host::install_shadow(window, 8);
  auto items = shadow_property(window);
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(std::vector<unsigned long>(items.begin() + 8, items.end()),
            (std::vector<unsigned long>{64, 64, 64, 64}));

  // Every piece holds exactly the fallback's pixels for the window's focus state.
  const auto expected = shadow::fallback(1, gtk_window_is_active(window), 8);
  for (std::size_t i = 0; i < shadow::kPieces.size(); ++i) {
    const auto& piece = shadow::kPieces[i];
    XImage* image = XGetImage(keeper, items[i], 0, 0, piece.width, piece.height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr) << i;
    int mismatches = 0;
    for (int y = 0; y < piece.height; ++y) {
      for (int x = 0; x < piece.width; ++x) {
        const auto want = expected[(piece.y + y) * shadow::kImage + piece.x + x];
        if (static_cast<std::uint32_t>(XGetPixel(image, x, y)) != want) ++mismatches;
      }
    }
    XDestroyImage(image);
    EXPECT_EQ(mismatches, 0) << "piece " << i;
  }
  gtk_widget_destroy(GTK_WIDGET(window));
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(plain));
  g_object_unref(plain);
}

TEST_F(ShadowOnX11, CornersCutRound) {
  GtkWindow* window = shown_window();
  host::round_window(window);
  XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(keeper, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))),
                                          ShapeBounding, &count, &ordering);
  // Rows 0 and 199 lose 5 pixels each side at radius 8; the server may merge rows, so check
  // the corners through the region instead of the row count.
  Region region = XCreateRegion();
  for (int i = 0; i < count; ++i) XUnionRectWithRegion(&rects[i], region, region);
  if (rects) XFree(rects);
  EXPECT_FALSE(XPointInRegion(region, 0, 0));
  EXPECT_FALSE(XPointInRegion(region, 4, 0));
  EXPECT_TRUE(XPointInRegion(region, 5, 0));
  EXPECT_TRUE(XPointInRegion(region, 294, 0));
  EXPECT_FALSE(XPointInRegion(region, 295, 199));
  EXPECT_TRUE(XPointInRegion(region, 0, 8));
  EXPECT_TRUE(XPointInRegion(region, 150, 100));
  XDestroyRegion(region);
  gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace
