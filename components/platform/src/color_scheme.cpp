/*
 * Decides whether the desktop wants dark by asking sources in order of authority: the portal, then
 * the toolkit's setting and theme name, then GTK_THEME. The toolkit's sources can only say dark,
 * so when none of them does the answer is light.
 */
#include "components/platform/src/color_scheme.h"

#include <glib.h>

#include <string>

namespace platform {
namespace {

bool ends_with_dark(std::string_view text) {
  constexpr std::string_view suffix = "-dark";
  return text.size() >= suffix.size() &&
         g_ascii_strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

}  // namespace

bool prefers_dark(std::optional<std::uint32_t> portal, const ToolkitTheme& toolkit) {
  if (portal == kPreferDark) return true;
  if (portal == kPreferLight) return false;
  if (toolkit.prefer_dark || ends_with_dark(toolkit.theme_name)) return true;
  // GTK_THEME overrides the setting's theme: "Name" or "Name:variant".
  const std::string_view env = toolkit.gtk_theme_env;
  const auto colon = env.find(':');
  // Without a colon the whole value is the name. "Adwaita:dark" fails here and passes below on its
  // variant.
  if (ends_with_dark(env.substr(0, colon))) return true;
  return colon != std::string_view::npos &&
         g_ascii_strcasecmp(std::string(env.substr(colon + 1)).c_str(), "dark") == 0;
}

}  // namespace platform
