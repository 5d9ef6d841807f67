/*
 * Pins down how the desktop portal's reported preference and the toolkit's theme settings combine
 * into one light-or-dark answer, by running a table of combinations through prefers_dark.
 */
#include "components/platform/src/color_scheme.h"

#include <gtest/gtest.h>

namespace {

using platform::ToolkitTheme;

TEST(PrefersDark, PortalFirstThenTheToolkit) {
  struct Case {
    const char* name;
    // Values 1 (dark) and 2 (light) settle the answer against the toolkit. With 0, an unknown
    // value such as 7, or no portal at all, the toolkit's flag, theme name and GTK_THEME text
    // decide.
    std::optional<std::uint32_t> portal;
    ToolkitTheme toolkit;
    bool dark;
  } cases[] = {
      {"portal dark over a light toolkit", 1, {false, "Adwaita", ""}, true},
      {"portal light over a dark toolkit", 2, {true, "Adwaita", ""}, false},
      {"no preference: toolkit's prefer-dark", 0, {true, "Adwaita", ""}, true},
      {"no portal: light", std::nullopt, {false, "Adwaita", ""}, false},
      {"dark theme name", std::nullopt, {false, "Adwaita-dark", ""}, true},
      {"dark theme name in another case", 0, {false, "Breeze-Dark", ""}, true},
      {"dark in the middle is not a dark theme", std::nullopt, {false, "Darkish-blue", ""}, false},
      {"GTK_THEME variant", std::nullopt, {false, "Adwaita", "Adwaita:dark"}, true},
      {"GTK_THEME naming a dark theme", std::nullopt, {false, "Adwaita", "Adwaita-dark"}, true},
      {"GTK_THEME light variant", std::nullopt, {false, "Adwaita", "Adwaita:light"}, false},
      {"an unknown portal value falls back", 7, {true, "Adwaita", ""}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::prefers_dark(c.portal, c.toolkit), c.dark) << c.name;
}

}  // namespace
