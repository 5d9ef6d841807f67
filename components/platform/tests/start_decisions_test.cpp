#include "components/platform/src/start_decisions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace platform {
namespace {

// An environment given as a table; a member absent from it is unset.
EnvLookup env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(KeepsWayland, Desktops) {
  struct Case {
    const char* desktop;
    bool keeps;
  } cases[] = {
      {"GNOME", true},
      {"ubuntu:GNOME", true},  // the second entry decides
      {" gnome ", true},       // trimmed and upper-cased
      {"KDE", false},
      {"", false},
      {"::", false},
      {"Pantheon", true},
      {"unity", true},
      {"evrin", true},
      {"X-Cinnamon", false},
      {"GNOME-Flashback:GNOME", true},
      {"GNOME-Flashback", false},  // exact entries only
      {"gnome-classic", false},
      {"KDE:\tGnome\t", true},
  };
  for (const auto& c : cases) EXPECT_EQ(keeps_wayland(c.desktop), c.keeps) << c.desktop;
}

TEST(BackendToForce, OnlyFramedWaylandDesktopsWithXWaylandGoToX11) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> vars;
    bool forces_x11;
  } cases[] = {
      {"kde_on_wayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"},
                          {"XDG_CURRENT_DESKTOP", "KDE"}}, true},
      {"ubuntu_gnome", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"},
                        {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, false},
      {"no_desktop_named", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, true},
      {"empty_wayland_display_counts", {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"},
                                        {"XDG_CURRENT_DESKTOP", "KDE"}}, true},
      {"no_xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, false},
      {"x11_session", {{"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, false},
      {"person_chose_wayland", {{"GDK_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"},
                                {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, false},
      {"person_chose_empty", {{"GDK_BACKEND", ""}, {"WAYLAND_DISPLAY", "wayland-0"},
                              {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, false},
      // A desktop name that is not valid text counts as no name at all.
      {"invalid_desktop_text", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"},
                                {"XDG_CURRENT_DESKTOP", "GNOME\xff"}}, true},
  };
  for (const auto& c : cases) {
    auto forced = backend_to_force(env(c.vars));
    EXPECT_EQ(forced.has_value(), c.forces_x11) << c.label;
    if (forced) {
      EXPECT_EQ(*forced, "x11") << c.label;
    }
  }
}

TEST(PreferServerSideDecorations, SetsTheProcessEnvironment) {
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  ::setenv("DISPLAY", ":0", 1);
  ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  ::unsetenv("GDK_BACKEND");
  prefer_server_side_decorations();
  ASSERT_NE(std::getenv("GDK_BACKEND"), nullptr);
  EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");
  EXPECT_FALSE(native_wayland(process_env));

  ::setenv("GDK_BACKEND", "wayland", 1);
  prefer_server_side_decorations();
  EXPECT_STREQ(std::getenv("GDK_BACKEND"), "wayland");
  EXPECT_TRUE(native_wayland(process_env));
}

TEST(NativeWayland, FromBackendAndDisplay) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> vars;
    bool native;
  } cases[] = {
      {"wayland_session", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {"chosen_wayland", {{"GDK_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {"x11_first", {{"GDK_BACKEND", "x11,wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {"x11_first_spaced", {{"GDK_BACKEND", " x11 ,wayland"}, {"WAYLAND_DISPLAY", "w"}}, false},
      {"wayland_first", {{"GDK_BACKEND", "wayland,x11"}, {"WAYLAND_DISPLAY", "w"}}, true},
      {"upper_case_is_not_x11", {{"GDK_BACKEND", "X11"}, {"WAYLAND_DISPLAY", "w"}}, true},
      {"empty_display", {{"WAYLAND_DISPLAY", ""}}, false},
      {"invalid_display", {{"WAYLAND_DISPLAY", "\xc3("}}, false},
      {"x11_session", {{"DISPLAY", ":0"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(native_wayland(env(c.vars)), c.native) << c.label;
}

struct PlanCase {
  const char* label;
  bool wayland;
  std::uint32_t inner_w, inner_h, outer_w, outer_h, work_w, work_h, min_w, min_h, margin;
  std::optional<StartPlan> plan;
};

class PlanStart : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanStart, FitsTheWorkArea) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(plan_start(c.wayland, c.inner_w, c.inner_h, c.outer_w, c.outer_h, c.work_w,
                       c.work_h, c.min_w, c.min_h, c.margin),
            c.plan);
}

constexpr auto C = StartKind::centred;
constexpr auto M = StartKind::maximised;

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanStart,
    ::testing::Values(
        PlanCase{"x11_small_monitor", false, 1440, 900, 1440, 900, 1366, 728, 430, 640, 96,
                 StartPlan{C, 1366, 728}},
        // The margin applies to native Wayland only, and the height stops at the floor.
        PlanCase{"wayland_small_monitor", true, 1440, 900, 1440, 900, 1366, 728, 430, 640, 96,
                 StartPlan{M, 1270, 640}},
        PlanCase{"fits", false, 1440, 900, 1440, 900, 1920, 1050, 430, 640, 96, std::nullopt},
        PlanCase{"fits_exactly", false, 1440, 900, 1440, 900, 1440, 900, 430, 640, 0,
                 std::nullopt},
        // The frame takes its share of the work area.
        PlanCase{"frame_counts", false, 1440, 900, 1442, 937, 1440, 900, 430, 640, 96,
                 StartPlan{C, 1438, 863}},
        PlanCase{"one_axis_only", false, 1440, 900, 1440, 900, 1920, 800, 430, 640, 96,
                 StartPlan{C, 1440, 800}},
        // Below its own minimum already: the floor is the window's size; never enlarged.
        PlanCase{"never_enlarged", false, 400, 900, 400, 900, 300, 700, 430, 640, 96,
                 StartPlan{C, 400, 700}},
        PlanCase{"tiny_monitor_floor", false, 1440, 900, 1440, 900, 200, 100, 430, 640, 96,
                 StartPlan{C, 430, 640}},
        // Subtractions stop at zero: a frame larger than the work area, an outer size read
        // smaller than the inner size.
        PlanCase{"frame_larger_than_work", false, 1440, 900, 3000, 2000, 1366, 728, 430, 640,
                 96, StartPlan{C, 430, 640}},
        PlanCase{"outer_below_inner", false, 1440, 900, 1000, 800, 1366, 728, 430, 640, 96,
                 StartPlan{C, 1366, 728}},
        PlanCase{"margin_larger_than_work", true, 1440, 900, 1440, 900, 80, 80, 430, 640, 96,
                 StartPlan{M, 430, 640}},
        PlanCase{"scale_two", true, 2880, 1800, 2880, 1800, 2732, 1456, 860, 1280, 192,
                 StartPlan{M, 2540, 1280}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(StartFrame, CountsWhatTakesRoomOnTheScreen) {
  struct Case {
    const char* label;
    bool wayland;
    std::uint32_t inner_w, inner_h, outer_w, outer_h;
    Frame frame;
  } cases[] = {
      {"x11_window_manager_frame", false, 1440, 900, 1442, 937, {2, 37}},
      {"x11_not_yet_framed", false, 1440, 900, 1440, 900, {0, 0}},
      {"x11_outer_read_smaller", false, 1440, 900, 1000, 800, {0, 0}},
      // GTK's client-side decoration on native Wayland: a 26 px shadow margin on each side and
      // a 37 px caption; only the caption takes room.
      {"wayland_shadow_and_caption", true, 1440, 900, 1492, 989, {0, 37}},
      {"wayland_no_decoration", true, 1440, 900, 1440, 900, {0, 0}},
      {"wayland_margin_only", true, 1440, 900, 1492, 952, {0, 0}},
      {"wayland_wider_than_high", true, 1440, 900, 1500, 910, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start_frame(c.wayland, c.inner_w, c.inner_h, c.outer_w, c.outer_h), c.frame) << c.label;
  }
}

// A 1440 x 900 window on a 1920 x 1080 screen under GNOME on Wayland: it fits, and neither the
// shadow margin nor the caption may make it open maximised.
TEST(StartFrame, AWindowThatFitsIsNotMaximisedOnWayland) {
  const Frame frame = start_frame(true, 1440, 900, 1492, 989);
  EXPECT_EQ(plan_start(true, 1440, 900, 1440 + frame.width, 900 + frame.height, 1920, 1080, 430,
                       640, 96),
            std::nullopt);
  // Counted as frame, the margin alone would have pushed it over the 984 pixels available.
  EXPECT_NE(plan_start(true, 1440, 900, 1492, 989, 1920, 1080, 430, 640, 96), std::nullopt);
}

TEST(ToPhysical, TruncatesAndClamps) {
  EXPECT_EQ(to_physical(430, 1.0), 430u);
  EXPECT_EQ(to_physical(430, 1.25), 537u);  // 537.5
  EXPECT_EQ(to_physical(96, 1.5), 144u);
  EXPECT_EQ(to_physical(640, -1.0), 0u);
  EXPECT_EQ(to_physical(1e12, 1.0), 4294967295u);
}

TEST(CentredPosition, CentresWithTheFrameAndPinsToTheOrigin) {
  // The plan of a 1366 x 728 work area lands on its origin.
  EXPECT_EQ(centred_position({0, 0, 1366, 728}, {C, 1366, 728}, 0, 0), (Position{0, 0}));
  EXPECT_EQ(centred_position({100, 30, 1366, 728}, {C, 1000, 600}, 10, 38),
            (Position{100 + 178, 30 + 45}));
  // Integer halving, and a window still larger than the area stays at its origin.
  EXPECT_EQ(centred_position({-1920, 0, 1921, 700}, {C, 1920, 640}, 0, 0),
            (Position{-1920, 30}));
  EXPECT_EQ(centred_position({5, 5, 400, 500}, {C, 430, 640}, 2, 2), (Position{5, 5}));
}

}  // namespace
}  // namespace platform
