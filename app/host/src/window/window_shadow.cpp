/*
 * Gives an X11 window a shadow drawn by the compositor. The theme's decoration is rendered to an
 * image, cut into pieces, uploaded as pixmaps and named in a property on the window, all over a
 * separate X connection. Installing does this once, then hooks the signals that change the look
 * (activity, window state, scale, theme), each of which leads back to the same refresh. The state
 * hangs on the window as object data and is let go when the window is destroyed.
 */
#include "app/host/src/window/window_shadow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/platform/src/shadow.h"

namespace host {
namespace {

namespace shadow = platform::shadow;

// Errors on the shadow's own connection end one refresh; they must never end the program,
// which Xlib's default handler would do.
int last_x_error = 0;
int note_x_error(Display*, XErrorEvent* event) {
  // Keeps the code for refresh to read after its XSync; Xlib ignores the return value.
  last_x_error = event->error_code;
  return 0;
}

bool state_hides_shadow(GdkWindow* gdk_window) {
  // A maximised or fullscreen window fills its area, leaving no room around it for a shadow.
  GdkWindowState state = gdk_window_get_state(gdk_window);
  return state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
}

// Owns the X connection and the pixmaps the property currently names. The window belongs to GTK
// and is only referred to by its id.
struct ShadowState {
  Display* display = nullptr;
  int scale = 1;
  int radius = 8;
  Window window = 0;
  Atom atom = 0;
  std::vector<Pixmap> pixmaps;
  gulong theme_handler = 0;
  bool alive = true;

  ~ShadowState() {
    // The pixmaps go first, while the connection they are freed through is still open.
    if (!display) return;
    for (Pixmap p : pixmaps) XFreePixmap(display, p);
    XCloseDisplay(display);
  }

  // The theme's client-side decoration, with its shadow, rendered into the 257-pixel image.
  std::optional<std::vector<std::uint32_t>> theme_image(GtkWindow* gtk_window, bool active) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(gtk_window));
    if (!screen) return std::nullopt;
    // No real widget is styled here: the path describes a "decoration" node inside a window of
    // class "csd", so the theme's rules for client-side decorations match it.
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
    gtk_widget_path_iter_set_object_name(path, -1, "window");
    gtk_widget_path_iter_add_class(path, -1, "csd");
    // The decoration is a CSS node with no widget type behind it, hence G_TYPE_NONE with the name
    // set by hand.
    gtk_widget_path_append_type(path, G_TYPE_NONE);
    gtk_widget_path_iter_set_object_name(path, -1, "decoration");
    GtkStyleContext* context = gtk_style_context_new();
    gtk_style_context_set_path(context, path);
    gtk_widget_path_unref(path);
    gtk_style_context_set_screen(context, screen);
    GtkCssProvider* provider = gtk_css_provider_new();
    // Application priority ranks above the theme's, so the shadow follows the radius given at
    // installation, not the theme's corners.
    std::string css = "decoration { border-radius: " + std::to_string(radius) + "px; }";
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    // Themes style unfocused windows through the backdrop state, often with a fainter shadow.
    gtk_style_context_set_state(context, active ? GTK_STATE_FLAG_NORMAL : GTK_STATE_FLAG_BACKDROP);

    const int side = shadow::kImage * scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    // Drawing stays in unscaled units while the surface holds the scaled pixels: at scale 2 the
    // 257-unit image is 514 pixels a side.
    cairo_scale(cr, scale, scale);
    gtk_render_background(context, cr, shadow::kBoxOrigin, shadow::kBoxOrigin, shadow::kBoxSize,
                          shadow::kBoxSize);
    cairo_destroy(cr);
    // Cairo may hold back drawing until flushed, so the pixels are read only after this.
    cairo_surface_flush(surface);
    g_object_unref(context);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return std::nullopt;
    }
    // Cairo gives the stride in bytes and chooses it itself; as a count of pixels it steps through
    // the source, while the copy is packed with rows exactly one side long.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
    for (int row = 0; row < side; ++row) {
      std::copy(data + row * stride, data + row * stride + side, pixels.begin() + row * side);
    }
    cairo_surface_destroy(surface);
    return pixels;
  }

  Pixmap upload(const std::vector<std::uint32_t>& image, const shadow::Piece& piece) {
    // Piece coordinates are unscaled and the image is scaled, so all four are multiplied: at scale
    // 2 a piece at x = 10, 20 wide, is read from column 20 and is 40 pixels wide.
    const int side = shadow::kImage * scale;
    const int x0 = piece.x * scale, y0 = piece.y * scale;
    const int w = piece.width * scale, h = piece.height * scale;
    // Depth 32 keeps the alpha channel. The caller owns the pixmap that is returned.
    Pixmap pixmap = XCreatePixmap(display, window, w, h, 32);
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    const bool swap = ImageByteOrder(display) == MSBFirst;
    const int rows_each = shadow::rows_per_request(w * 4);
    // An X request has a size limit, so the piece is sent in bands: with 40 rows a request, a
    // height of 100 goes as 40, 40 and 20.
    for (int top = 0; top < h; top += rows_each) {
      const int rows = std::min(rows_each, h - top);
      // Xlib frees the data with the image.
      auto* data = static_cast<std::uint32_t*>(malloc(static_cast<std::size_t>(w) * rows * 4));
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < w; ++c) {
          std::uint32_t pixel = image[static_cast<std::size_t>(y0 + top + r) * side + x0 + c];
          data[r * w + c] = swap ? __builtin_bswap32(pixel) : pixel;
        }
      }
      XImage* ximage = XCreateImage(display, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(data),
                                    w, rows, 32, w * 4);
      // Each band is a small image of its own, read from 0,0 and placed at its offset in the
      // pixmap.
      XPutImage(display, pixmap, gc, ximage, 0, 0, 0, top, w, rows);
      XDestroyImage(ximage);
    }
    XFreeGC(display, gc);
    return pixmap;
  }

  // Redraws the shadow for the window's present state. True means the property now matches that
  // state, which includes having been removed; install_shadow relies on the result of the first
  // call.
  bool refresh(GtkWindow* gtk_window) {
    if (!alive) return false;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    if (!gdk_window) return false;
    if (state_hides_shadow(gdk_window)) {
      // The pixmaps are kept until a later refresh replaces them. No event loop serves this
      // connection, so requests would sit in Xlib's buffer without the flush.
      XDeleteProperty(display, window, atom);
      XFlush(display);
      return true;
    }
    // Read afresh each time, since the window may have moved to a monitor with another scale; the
    // image, pieces and property below all use this value.
    scale = shadow::clamp_scale(gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window)));
    const bool active = gtk_window_is_active(gtk_window);
    auto image = theme_image(gtk_window, active);
    if (!image) return false;
    // A theme may style no shadow at all; one is then computed for the same scale, focus and
    // radius.
    if (!shadow::theme_drew_shadow(image->data(), shadow::kImage * scale, scale)) {
      image = shadow::fallback(scale, active, radius);
    }

    last_x_error = 0;
    // The handler is process-wide and so would also catch errors from GTK's own connection. It is
    // in place just for the upload and the property change, then the previous one is put back.
    XErrorHandler previous = XSetErrorHandler(note_x_error);
    std::array<std::uint32_t, 8> ids{};
    std::vector<Pixmap> made;
    for (std::size_t i = 0; i < shadow::kPieces.size(); ++i) {
      made.push_back(upload(*image, shadow::kPieces[i]));
      ids[i] = static_cast<std::uint32_t>(made.back());
    }
    auto items = shadow::property_items(ids, scale);
    std::array<long, 12> longs{};  // Xlib passes 32-bit items as longs
    for (std::size_t i = 0; i < items.size(); ++i) longs[i] = items[i];
    XChangeProperty(display, window, atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(longs.data()), 12);
    // X errors arrive asynchronously. Waiting for the server here brings in those of the requests
    // above before the handler is restored and the error code is read.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (last_x_error != 0) {
      for (Pixmap p : made) XFreePixmap(display, p);
      XFlush(display);
      return false;
    }
    // The old pixmaps are freed after the property has been switched to the new ones, so it does
    // not name a freed pixmap in between.
    for (Pixmap p : pixmaps) XFreePixmap(display, p);
    pixmaps = std::move(made);
    XFlush(display);
    return true;
  }
};

using SharedShadow = std::shared_ptr<ShadowState>;
constexpr const char* kKey = "evrin-shadow";

// Null when no shadow was installed. After on_destroy the holder is still there but empty, which
// is why callers test both.
SharedShadow* shadow_of(GtkWindow* window) {
  return static_cast<SharedShadow*>(g_object_get_data(G_OBJECT(window), kKey));
}

void refresh_now(GtkWindow* window) {
  if (auto* held = shadow_of(window); held && *held) (*held)->refresh(window);
}

void on_active(GObject* window, GParamSpec*, gpointer) { refresh_now(GTK_WINDOW(window)); }
void on_scale(GObject* window, GParamSpec*, gpointer) { refresh_now(GTK_WINDOW(window)); }

gboolean on_state(GtkWidget* window, GdkEventWindowState*, gpointer) {
  // The state settles after the event; the idle refresh reads it then. A weak pointer lets
  // a window destroyed in between end it quietly.
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, window);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* ref = static_cast<GWeakRef*>(data);
        // Yields a strong reference or null, so the window cannot go away during the refresh; the
        // reference is dropped straight after. The last callback frees the weak pointer whether or
        // not the idle ever ran.
        if (GObject* w = static_cast<GObject*>(g_weak_ref_get(ref))) {
          refresh_now(GTK_WINDOW(w));
          g_object_unref(w);
        }
        return G_SOURCE_REMOVE;
      },
      weak,
      [](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
      });
  return FALSE;
}

// The signal comes from the shared settings object, so the window travels as user data.
void on_theme(GObject*, GParamSpec*, gpointer window) { refresh_now(GTK_WINDOW(window)); }

void on_destroy(GtkWidget* window, gpointer) {
  auto* held = shadow_of(GTK_WINDOW(window));
  if (!held || !*held) return;
  // The settings outlive the window, so this handler has to be taken off by hand; otherwise a
  // theme change would reach a destroyed window.
  if ((*held)->theme_handler) {
    g_signal_handler_disconnect(gtk_settings_get_default(), (*held)->theme_handler);
  }
  (*held)->alive = false;
  held->reset();
}

// True when the root window's _NET_SUPPORTED list holds the atom.
bool supported(Display* display, Atom atom) {
  Atom net_supported = XInternAtom(display, "_NET_SUPPORTED", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for at most 4096 items. Xlib hands back 32-bit items as an array of longs, the same width
  // as Atom, which is why the format is checked before the cast below.
  if (XGetWindowProperty(display, DefaultRootWindow(display), net_supported, 0, 4096, False, XA_ATOM,
                         &type, &format, &count, &after, &data) != Success) {
    return false;
  }
  bool found = false;
  if (data && type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == atom;
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

void install_shadow(GtkWindow* window, int radius) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // The window must be realised first, as the shadow needs its X id. Other display systems and a
  // second installation are left alone.
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window) || shadow_of(window)) return;
  GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
  // A second connection to the same display keeps the shadow's requests and errors apart from
  // GTK's. Window ids are server-wide, so GTK's window can be named through it.
  Display* display = XOpenDisplay(gdk_display_get_name(gdk_display));
  if (!display) return;
  auto state = std::make_shared<ShadowState>();
  state->display = display;
  state->radius = radius;
  state->atom = XInternAtom(display, "_KDE_NET_WM_SHADOW", False);
  if (!supported(display, state->atom)) return;  // the state closes the connection
  state->window = GDK_WINDOW_XID(gdk_window);
  state->scale = shadow::clamp_scale(gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  // Nothing is attached to the window until this has worked. A window that starts maximised also
  // passes, and gets its shadow when its state changes.
  if (!state->refresh(window)) return;

  // The holder is a shared pointer on the heap, since object data stores a plain pointer; it is
  // deleted along with the window's data.
  g_object_set_data_full(G_OBJECT(window), kKey, new SharedShadow(state),
                         [](gpointer data) { delete static_cast<SharedShadow*>(data); });
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), nullptr);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale), nullptr);
  // The id is kept so that on_destroy can disconnect the handler from the settings.
  state->theme_handler = g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name",
                                          G_CALLBACK(on_theme), window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
}

}  // namespace host
