#pragma once
// Whether the desktop prefers dark, from the freedesktop appearance setting (through the
// settings portal) and, where that says nothing, the toolkit's own settings.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The portal's org.freedesktop.appearance color-scheme values.
inline constexpr std::uint32_t kNoPreference = 0;
inline constexpr std::uint32_t kPreferDark = 1;
inline constexpr std::uint32_t kPreferLight = 2;

struct ToolkitTheme {
  bool prefer_dark = false;        // gtk-application-prefer-dark-theme as the desktop set it
  std::string_view theme_name;     // gtk-theme-name
  std::string_view gtk_theme_env;  // GTK_THEME, "Name" or "Name:variant"
};

// The portal decides when it states a preference; otherwise the toolkit's prefer-dark
// setting, a theme whose name ends in "-dark", or GTK_THEME's ":dark" variant.
bool prefers_dark(std::optional<std::uint32_t> portal, const ToolkitTheme& toolkit);

}  // namespace platform
