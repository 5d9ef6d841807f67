#pragma once
// How the desktop's own captions look, worked out from the environment, the toolkit's
// setting and KWin's configuration; and the geometry of the frame the host draws in place
// of the native one (rounded corners, resize edges). Nothing here touches the toolkit: the
// host gathers the toolkit's facts and passes them in.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// 12 on the GNOME family (GNOME, Unity, Pantheon), 8 elsewhere. Entries are compared
// exactly after upper-casing: a space around one makes it another desktop.
int corner_radius_for(std::string_view desktop);
// corner_radius_for(XDG_CURRENT_DESKTOP), empty when unset.
int corner_radius();

// True when one of the ':'-separated entries is "kde" in any letter case (nothing trimmed).
bool is_kde_desktop(std::string_view desktop);

// KDE's button letters as the toolkit's names: I minimize, A maximize, X close; every other
// letter has no caption button here and is dropped.
std::string kwin_buttons(std::string_view letters);

// The layout KWin's configuration (the text of kwinrc) asks for, or nullopt when its
// decoration section names neither side.
std::optional<std::string> kwin_layout(std::string_view kwinrc);

// Where kwinrc lives: $XDG_CONFIG_HOME, else $HOME/.config; nullopt without either.
std::optional<std::string> kwinrc_path(const std::optional<std::string>& xdg_config_home,
                                       const std::optional<std::string>& home);

// What the toolkit knows, gathered by the host on its main thread.
struct ToolkitFacts {
  std::optional<std::string> decoration_layout;  // gtk-decoration-layout, when set
  std::map<std::string, std::string> icons;      // button key -> PNG data address
  // Whether the window's corners can be cut round (an X11 display). Elsewhere the window stays
  // a square opaque rectangle, and a rounded outline drawn on it would leave its corners bare.
  bool can_shape = true;
};

struct AppearanceSources {
  std::string desktop;                   // XDG_CURRENT_DESKTOP, empty when unset
  std::optional<ToolkitFacts> toolkit;   // nullopt when the toolkit is not initialised
  std::optional<std::string> kwinrc;     // the file's text, when it could be read
};

// The Appearance record: platform, style, layout, icons, cornerRadius, in that order. The
// radius is 0 when the toolkit says the window cannot be shaped, so the page's outline is
// square like the window.
nlohmann::ordered_json appearance(const AppearanceSources& sources);

// What titlebar_default answers: the page draws the caption unless the person chose otherwise.
inline constexpr bool kOwnCaptionByDefault = true;

// Whether the page will draw the window's caption, decided the way the page decides it, from the
// stored "titlebar" setting: "system" or "integrated" when it is one of them, else the default.
// The host takes the native frame away before the window is first shown, so that the person
// never sees the desktop's caption come and go.
bool draws_own_caption(const nlohmann::json& stored);

// The theme icon names tried for each button key, in order.
struct IconNames {
  const char* key;
  const char* symbolic;
  const char* plain;
};
inline constexpr IconNames kCaptionIcons[] = {
    {"minimise", "window-minimize-symbolic", "window-minimize"},
    {"maximise", "window-maximize-symbolic", "window-maximize"},
    {"restore", "window-restore-symbolic", "window-restore"},
    {"close", "window-close-symbolic", "window-close"},
};

// "data:image/png;base64," and the padded standard Base64 of the bytes.
std::string png_data_address(std::string_view png);

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
};

// The window's bounding shape with its corners cut round: one rectangle for the straight
// middle, then for each corner row a top and a bottom one-pixel row. Empty when the radius
// comes to nothing (the shape is left alone then).
std::vector<Rect> rounded_shape(int width, int height, int radius);
// How far row i (0 at the very edge) of a corner of radius r is inset.
int corner_inset(int r, int i);

enum class Edge { north, north_east, east, south_east, south, south_west, west, north_west };

// Presses within this many pixels of an edge resize; within kResizeCorner of a corner,
// along either edge, the resize is diagonal.
inline constexpr double kResizeBorder = 6;
inline constexpr double kResizeCorner = 14;

// The edge a press at (x, y) in a w x h window resizes, or nullopt when it belongs to the page.
std::optional<Edge> resize_edge(double x, double y, double width, double height);

}  // namespace platform
