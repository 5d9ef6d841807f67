#pragma once
// Decisions taken before the window is first shown, from the environment and the monitor
// alone: which display protocol the toolkit uses, and what size the window starts at.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Reads one environment variable: nullopt when it is unset; the raw bytes otherwise.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment, as an EnvLookup.
std::optional<std::string> process_env(const char* name);

// Whether the desktop's own convention is a caption drawn by the application (the GNOME
// family), judged from XDG_CURRENT_DESKTOP.
bool keeps_wayland(std::string_view desktop);

// The backend the toolkit should be sent to, or nullopt to leave the choice alone. The
// toolkit cannot ask a Wayland compositor for a frame, so desktops whose windows are framed
// by the window manager get XWayland instead.
std::optional<std::string> backend_to_force(const EnvLookup& lookup);

// Applies backend_to_force to the process environment. Must run before anything touches the
// toolkit: it picks its backend once, when it starts. What the person had is remembered for
// person_environment().
void prefer_server_side_decorations();

// The process environment as the person gave it, for the programs the host starts on their
// behalf (the browser): a backend chosen above for this window alone is taken out again,
// since a browser sent to XWayland by it would lose the person's own choice.
std::vector<std::string> person_environment();

// True when the window will run as a native Wayland client.
bool native_wayland(const EnvLookup& lookup);

enum class StartKind { centred, maximised };

struct StartPlan {
  StartKind kind;
  std::uint32_t width;   // new inner size, physical pixels
  std::uint32_t height;

  bool operator==(const StartPlan&) const = default;
};

// nullopt when the window already fits the work area; never grows the window and never
// shrinks it below min (or below its own size when that is smaller still).
std::optional<StartPlan> plan_start(bool wayland, std::uint32_t inner_w, std::uint32_t inner_h,
                                    std::uint32_t outer_w, std::uint32_t outer_h,
                                    std::uint32_t work_w, std::uint32_t work_h,
                                    std::uint32_t min_w, std::uint32_t min_h,
                                    std::uint32_t margin);

// What the window's frame adds to its inner size, as the start plan counts it.
struct Frame {
  std::uint32_t width;
  std::uint32_t height;
  bool operator==(const Frame&) const = default;
};

// The frame from the inner size and the outer size the toolkit reports. On X11 the outer size
// is the window manager's frame around the window. On native Wayland no window manager frames
// it: the toolkit's outer size there also holds the invisible shadow margin it draws around a
// client-decorated window, which takes no room on the screen. That margin is as wide across as
// it is high (the shadow is only offset downwards), so what the height has beyond the width is
// the toolkit's own caption, the one part that takes room.
Frame start_frame(bool wayland, std::uint32_t inner_w, std::uint32_t inner_h,
                  std::uint32_t outer_w, std::uint32_t outer_h);

// A logical length in physical pixels: truncated and clamped to the unsigned 32-bit range.
std::uint32_t to_physical(double logical, double scale);

struct Position {
  std::int64_t x;
  std::int64_t y;
  bool operator==(const Position&) const = default;
};

struct WorkArea {
  std::int64_t x;
  std::int64_t y;
  std::uint32_t width;
  std::uint32_t height;
};

// Where a centred plan puts the window's outer corner: the window with its frame centred in
// the work area, pinned to the area's origin when it is still larger.
Position centred_position(const WorkArea& work, const StartPlan& plan, std::uint32_t frame_w,
                          std::uint32_t frame_h);

// The window's minimum and the margin kept free on native Wayland, in logical pixels.
inline constexpr double kMinWidth = 430;
inline constexpr double kMinHeight = 640;
inline constexpr double kWaylandMargin = 96;

}  // namespace platform
