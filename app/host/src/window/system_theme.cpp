#include "app/host/src/window/system_theme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "components/platform/src/color_scheme.h"

namespace host {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

struct Follower {
  std::optional<std::uint32_t> portal;
  bool desktop_prefer_dark = false;  // the toolkit's own setting before the host set it
  bool applying = false;
  GDBusConnection* bus = nullptr;
};

Follower& follower() {
  static Follower f;
  return f;
}

void apply() {
  Follower& f = follower();
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-theme-name", &theme, nullptr);
  const char* env = std::getenv("GTK_THEME");
  platform::ToolkitTheme toolkit{f.desktop_prefer_dark, theme ? theme : "", env ? env : ""};
  const bool dark = platform::prefers_dark(f.portal, toolkit);
  g_free(theme);
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (static_cast<bool>(current) == dark) return;
  f.applying = true;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  f.applying = false;
}

void on_prefer_dark(GObject* settings, GParamSpec*, gpointer) {
  Follower& f = follower();
  if (f.applying) return;
  // The desktop (or the person's settings.ini reloading) changed it, not the host.
  gboolean value = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &value, nullptr);
  f.desktop_prefer_dark = value;
  apply();
}

void on_theme_name(GObject*, GParamSpec*, gpointer) { apply(); }

// The portal wraps the value in one or two variants depending on the method.
std::optional<std::uint32_t> scheme_of(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<std::uint32_t> scheme;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return scheme;
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
    follower().portal = scheme_of(value);
    apply();
  }
  g_variant_unref(value);
}

void on_read(GObject* bus, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (!reply) return;  // no portal: the toolkit's settings stand
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  follower().portal = scheme_of(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  apply();
}

}  // namespace

void follow_system_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  Follower& f = follower();
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  f.desktop_prefer_dark = prefer_dark;
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_prefer_dark), nullptr);
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_name), nullptr);
  apply();

  // Without a session bus there is no portal to ask; never start one just for this.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  f.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!f.bus) return;
  g_dbus_connection_signal_subscribe(f.bus, kPortal, kSettings, "SettingChanged", kPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  // Asked without waiting: the window opens with the toolkit's answer, and a portal that is
  // slow to start only changes it a moment later.
  g_dbus_connection_call(f.bus, kPortal, kPath, kSettings, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_read, nullptr);
}

}  // namespace host
