/*
 * Pins down the caption rules with literal inputs and expected results, so it needs neither a
 * display nor a running toolkit. The first tests cover how desktop names and kwinrc text are read,
 * the next how those readings combine with the toolkit's facts into one record, and the last the
 * geometry of corners and resize edges. Most tests are tables whose failing row is identified by
 * the text streamed after the check. Many rows sit just on either side of a limit, so a changed
 * comparison shows up as a single failing row.
 */
#include "components/platform/src/caption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::AppearanceSources;
using platform::Edge;
using platform::ToolkitFacts;

// One matching entry in the list is enough, in any letter case, but it must match whole:
// "X-GNOME-Flashback" gets the ordinary radius.
TEST(CornerRadius, FollowsTheDesktop) {
  struct Case {
    const char* desktop;
    int radius;
  } cases[] = {
      {"GNOME", 12},
      {"ubuntu:GNOME", 12},
      {"gnome", 12},
      {"Unity", 12},
      {"Pantheon", 12},
      {" GNOME", 8},  // entries are not trimmed here
      {"", 8},
      {"KDE", 8},
      {"X-GNOME-Flashback", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::corner_radius_for(c.desktop), c.radius) << c.desktop;
}

// A prefix or a leading space makes a different desktop, while position in the list and letter
// case do not matter.
TEST(KdeDesktop, OnlyTheWholeEntryCounts) {
  EXPECT_TRUE(platform::is_kde_desktop("KDE"));
  EXPECT_TRUE(platform::is_kde_desktop("kde"));
  EXPECT_TRUE(platform::is_kde_desktop("plasma:Kde"));
  EXPECT_FALSE(platform::is_kde_desktop("X-KDE"));
  EXPECT_FALSE(platform::is_kde_desktop(" KDE"));
  EXPECT_FALSE(platform::is_kde_desktop(""));
}

// A side whose key is missing takes KWin's default letters, but a side that is present and empty
// stays empty. In the first row M and S have no button, so nothing precedes the colon, and HIAX
// loses only H. The order of the letters is kept, so XA gives close before maximize. A decoration
// section that names neither side gives nullopt, not the defaults.
TEST(KwinLayout, ReadsTheDecorationSection) {
  struct Case {
    const char* name;
    std::string kwinrc;
    std::optional<std::string> layout;
  } cases[] = {
      {"letters without buttons dropped",
       "[org.kde.kdecoration2]\nButtonsOnLeft=MS\nButtonsOnRight=HIAX\n", ":minimize,maximize,close"},
      {"missing right takes IAX", "[org.kde.kdecoration2]\nButtonsOnLeft=X\n",
       "close:minimize,maximize,close"},
      {"missing left takes M, which has no button", "[org.kde.kdecoration2]\nButtonsOnRight=XA\n",
       ":close,maximize"},
      {"an empty side has no buttons", "[org.kde.kdecoration2]\nButtonsOnLeft=\nButtonsOnRight=X\n",
       ":close"},
      {"keys in another section are ignored", "[Windows]\nButtonsOnRight=X\n[org.kde.kdecoration2]\nTheme=Breeze\n",
       std::nullopt},
      {"the later line wins",
       "[org.kde.kdecoration2]\nButtonsOnRight=X\nButtonsOnRight=IX\n", ":minimize,close"},
      {"lines are trimmed", "  [org.kde.kdecoration2]  \r\n   ButtonsOnRight=AX  \r\n", ":maximize,close"},
      {"a section after the decoration one ends it",
       "[org.kde.kdecoration2]\n[Other]\nButtonsOnRight=X\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::kwin_layout(c.kwinrc), c.layout) << c.name;
}

// The .config step belongs only to the home fallback; XDG_CONFIG_HOME is already the configuration
// folder.
TEST(KwinrcPath, PrefersXdgConfigHome) {
  EXPECT_EQ(platform::kwinrc_path("/x/cfg", "/home/a"), "/x/cfg/kwinrc");
  EXPECT_EQ(platform::kwinrc_path(std::nullopt, "/home/a"), "/home/a/.config/kwinrc");
  EXPECT_EQ(platform::kwinrc_path(std::nullopt, std::nullopt), std::nullopt);
}

TEST(Appearance, MembersInOrderWithDefaults) {
  auto record = platform::appearance({"GNOME", std::nullopt, std::nullopt});
  // Comparing the dumped text also fixes the order of the members, which a comparison of parsed
  // values might not show.
  EXPECT_EQ(record.dump(),
            R"({"platform":"linux","style":"adwaita","layout":":minimize,maximize,close",)"
            R"("icons":{},"cornerRadius":12})");
}

// The rows set the sources against each other. KWin's layout counts only on KDE and only when it
// has one; otherwise the toolkit's is used, and then the built-in one. The suite's own desktop
// overrides them all with an empty layout, and its name is found even inside a longer entry. The
// radius is judged separately, which is why "Evrin:GNOME" has 12 and "my-EVRIN-shell" 8.
TEST(Appearance, CombinesItsSources) {
  const std::string kde_rc = "[org.kde.kdecoration2]\nButtonsOnLeft=MS\nButtonsOnRight=HIAX\n";
  // The map sorts its keys, so "close" comes before "minimise" here, the reverse of the order
  // expected in the record. The unknown key is there to be dropped.
  ToolkitFacts gtk{"appmenu:close", {{"close", "data:image/png;base64,AA=="},
                                     {"minimise", "data:image/png;base64,BB=="},
                                     {"unknown", "data:image/png;base64,CC=="}}};
  struct Case {
    const char* name;
    AppearanceSources sources;
    const char* style;
    const char* layout;
    int radius;
  } cases[] = {
      {"toolkit layout on GNOME", {"GNOME", gtk, std::nullopt}, "adwaita", "appmenu:close", 12},
      {"KWin's order wins on KDE", {"KDE", gtk, kde_rc}, "breeze", ":minimize,maximize,close", 8},
      {"kwinrc ignored off KDE", {"XFCE", gtk, kde_rc}, "adwaita", "appmenu:close", 8},
      {"KDE in lower case", {"kde", std::nullopt, std::nullopt}, "breeze", ":minimize,maximize,close", 8},
      {"X-KDE is not KDE", {"X-KDE", std::nullopt, kde_rc}, "adwaita", ":minimize,maximize,close", 8},
      {"KDE without a decoration section keeps the toolkit's",
       {"KDE", gtk, "[General]\n"}, "breeze", "appmenu:close", 8},
      {"the suite's desktop has no caption buttons", {"Evrin:GNOME", gtk, std::nullopt}, "adwaita", "", 12},
      {"a desktop merely containing the name", {"my-EVRIN-shell", std::nullopt, std::nullopt}, "adwaita", "", 8},
  };
  for (const auto& c : cases) {
    auto record = platform::appearance(c.sources);
    EXPECT_EQ(record["platform"], "linux") << c.name;
    EXPECT_EQ(record["style"], c.style) << c.name;
    EXPECT_EQ(record["layout"], c.layout) << c.name;
    EXPECT_EQ(record["cornerRadius"], c.radius) << c.name;
  }
  // Icons keep the buttons' order and only the four known keys.
  auto record = platform::appearance({"GNOME", gtk, std::nullopt});
  // The result follows the order of kCaptionIcons, not the map's, and "maximise" and "restore" are
  // left out because no image was supplied for them.
  EXPECT_EQ(record["icons"].dump(),
            R"({"minimise":"data:image/png;base64,BB==","close":"data:image/png;base64,AA=="})");
}

// Only toolkit facts that deny shaping bring the radius to 0. The x11 value relies on can_shape
// being true by default, and without any facts the desktop's radius stands.
TEST(Appearance, NoCornerRadiusWhereTheWindowCannotBeShaped) {
  ToolkitFacts x11;
  ToolkitFacts wayland;
  wayland.can_shape = false;
  struct Case {
    const char* name;
    AppearanceSources sources;
    int radius;
  } cases[] = {
      {"X11 on GNOME", {"GNOME", x11, std::nullopt}, 12},
      {"X11 elsewhere", {"KDE", x11, std::nullopt}, 8},
      // A square opaque window: a rounded outline would leave its four corners bare.
      {"Wayland on GNOME", {"GNOME", wayland, std::nullopt}, 0},
      {"Wayland elsewhere", {"XFCE", wayland, std::nullopt}, 0},
      {"toolkit not started: the desktop's radius", {"GNOME", std::nullopt, std::nullopt}, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::appearance(c.sources)["cornerRadius"], c.radius) << c.name;
}

TEST(DrawsOwnCaption, DecidesAsThePageDoes) {
  using nlohmann::json;
  // The nullptr row becomes a JSON null, which stands for a setting that was never stored. Values
  // of the wrong type must give the default and not throw.
  struct Case {
    const char* name;
    json stored;
    bool own;
  } cases[] = {
      {"no setting: the default", nullptr, true},
      {"the person chose the system's caption", "system", false},
      {"the person chose the integrated caption", "integrated", true},
      // The page takes only the two exact names; anything else falls to the default.
      {"another letter case", "System", true},
      {"a number", 0, true},
      {"a list holding the name", json::array({"system"}), true},
      {"an object", json::object({{"titlebar", "system"}}), true},
  };
  // The rows that fall back expect true, so they hold only while this default does.
  EXPECT_TRUE(platform::kOwnCaptionByDefault);
  for (const auto& c : cases) EXPECT_EQ(platform::draws_own_caption(c.stored), c.own) << c.name;
}

TEST(PngDataAddress, PaddedStandardBase64) {
  // Four bytes make one full group of three and one byte over, hence the two padding signs. The
  // explicit length takes exactly those bytes.
  EXPECT_EQ(platform::png_data_address(std::string("\x89PNG", 4)), "data:image/png;base64,iVBORw==");
  EXPECT_EQ(platform::png_data_address(""), "data:image/png;base64,");
}

// Lists the insets from the window's edge inwards, so the first value is the deepest cut.
std::vector<int> top_insets(int radius) {
  std::vector<int> insets;
  for (int i = 0; i < radius; ++i) insets.push_back(platform::corner_inset(radius, i));
  return insets;
}

// The insets never grow from one row to the next and end at 0, so the curve runs into the straight
// side without a step.
TEST(RoundedShape, CornerInsets) {
  EXPECT_EQ(top_insets(8), (std::vector<int>{5, 3, 2, 1, 1, 0, 0, 0}));
  EXPECT_EQ(top_insets(12), (std::vector<int>{9, 6, 5, 4, 3, 2, 1, 1, 1, 0, 0, 0}));
}

TEST(RoundedShape, RowsForA300By200Window) {
  auto rows = platform::rounded_shape(300, 200, 8);
  // This stops the test on a wrong count, because the loop below indexes up to row 16.
  ASSERT_EQ(rows.size(), 1u + 2 * 8);
  EXPECT_EQ(rows[0], (platform::Rect{0, 8, 300, 184}));  // rows 8 to 191
  const int insets[] = {5, 3, 2, 1, 1, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    // Row 0 is inset by 5 on both sides, which leaves a width of 290. Its mirror image at y = 199
    // follows directly, so top rows have odd indices and bottom rows even ones.
    EXPECT_EQ(rows[1 + 2 * i], (platform::Rect{insets[i], i, 300 - 2 * insets[i], 1})) << i;
    EXPECT_EQ(rows[2 + 2 * i], (platform::Rect{insets[i], 199 - i, 300 - 2 * insets[i], 1})) << i;
  }
}

// The radius is limited to half the shorter side: a width of 10 turns 12 into 5 and leaves 200 -
// 10 = 190 rows for the middle. A width of 1 halves to 0, which gives no shape at all, as a radius
// of 0 does.
TEST(RoundedShape, RadiusShrinksToTheWindow) {
  auto narrow = platform::rounded_shape(10, 200, 12);
  ASSERT_EQ(narrow.size(), 1u + 2 * 5);  // r becomes 5
  EXPECT_EQ(narrow[0], (platform::Rect{0, 5, 10, 190}));
  EXPECT_TRUE(platform::rounded_shape(1, 200, 12).empty());
  EXPECT_TRUE(platform::rounded_shape(300, 200, 0).empty());
}

// The window is 800 x 900. A press must first lie in the 6 pixel border; only then does the 14
// pixel corner range make it diagonal, so (6, 6) belongs to the page although it is near a corner.
// The near limits are exclusive and the far ones inclusive: x = 6 is outside the west border,
// while x = 794 is inside the east one.
TEST(ResizeEdge, PicksTheEdgeOrLeavesThePressToThePage) {
  struct Case {
    double x, y;
    std::optional<Edge> edge;
  } cases[] = {
      {3, 450, Edge::west},        // 3 px from the left, half way down
      {10, 450, std::nullopt},     // 10 px in: the page's
      {790, 3, Edge::north_east},  // top edge, 10 px from the right
      {400, 3, Edge::north},
      {400, 897, Edge::south},
      {797, 450, Edge::east},
      {3, 3, Edge::north_west},
      {3, 890, Edge::south_west},
      {795, 898, Edge::south_east},
      {13, 2, Edge::north_west},   // within 14 of the corner along the top edge
      {14, 2, Edge::north},
      {2, 886, Edge::south_west},  // h - 14 counts as the corner
      {6, 6, std::nullopt},
      {793.9, 450, std::nullopt},
      {794, 450, Edge::east},      // w - 6
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::resize_edge(c.x, c.y, 800, 900), c.edge) << c.x << "," << c.y;
  }
}

}  // namespace
