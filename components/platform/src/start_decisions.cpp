/*
 * Settles what must be known before the window appears. One half reads the environment to choose
 * the display backend, changes GDK_BACKEND when needed and keeps the earlier state, so that child
 * programs can be given the environment without that change. The other half is plain arithmetic:
 * the frame is measured, the inner size is fitted to the work area, and a centred plan is turned
 * into a position. Sizes are unsigned, so subtractions stop at zero instead of wrapping.
 */
#include "components/platform/src/start_decisions.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "components/text/src/text_bytes.h"

namespace platform {
namespace {

// Unset and non-UTF-8 values both come back empty, so callers cannot tell them apart.
std::string valid_or_empty(const std::optional<std::string>& value) {
  if (!value || !g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) {
    return {};
  }
  return *value;
}

std::uint32_t less(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// The person's own GDK_BACKEND, kept when the host replaces it: nullopt when the host has
// left it alone; an empty inner value when the person had none.
std::mutex person_backend_mutex;
std::optional<std::optional<std::string>> person_backend;

struct Axis {
  std::uint32_t inner, outer, work, min;
};

// With inner 1000, outer 1040, work 900 and min 430, the frame is 40 and the result 860. On
// Wayland a margin of 96 lowers it to 764.
std::uint32_t fit_axis(const Axis& a, std::uint32_t margin, bool wayland) {
  std::uint32_t frame = less(a.outer, a.inner);
  std::uint32_t available = wayland ? less(a.work, margin) : a.work;
  std::uint32_t fitted = std::min(less(available, frame), a.inner);
  // Capping the floor at the inner size keeps a window already below the minimum from being
  // enlarged.
  std::uint32_t floor = std::min(a.min, a.inner);
  return std::max(floor, fitted);
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool keeps_wayland(std::string_view desktop) {
  while (true) {
    auto colon = desktop.find(':');
    std::string entry(text::trim_ascii_space(desktop.substr(0, colon)));
    for (char& c : entry) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Whole entries are compared, so "X-GNOME" does not match, while " gnome" does after trimming
    // and upper-casing.
    if (entry == "EVRIN" || entry == "PANTHEON" || entry == "GNOME" || entry == "UNITY") {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    desktop.remove_prefix(colon + 1);
  }
}

std::optional<std::string> backend_to_force(const EnvLookup& lookup) {
  // The person chose a backend, even an empty one.
  if (lookup("GDK_BACKEND")) return std::nullopt;
  // Presence only: an empty WAYLAND_DISPLAY still means a Wayland session.
  if (!lookup("WAYLAND_DISPLAY")) return std::nullopt;
  // Without DISPLAY there is no XWayland to go to.
  if (!lookup("DISPLAY")) return std::nullopt;
  if (keeps_wayland(valid_or_empty(lookup("XDG_CURRENT_DESKTOP")))) return std::nullopt;
  return "x11";
}

void prefer_server_side_decorations() {
  if (auto backend = backend_to_force(process_env)) {
    std::lock_guard lock(person_backend_mutex);
    // This must come before g_setenv, or the host's own "x11" would be recorded as the person's.
    // An earlier record is never overwritten.
    if (!person_backend) person_backend = process_env("GDK_BACKEND");
    g_setenv("GDK_BACKEND", backend->c_str(), TRUE);
  }
}

std::vector<std::string> person_environment() {
  gchar** environment = g_get_environ();
  {
    std::lock_guard lock(person_backend_mutex);
    if (person_backend) {
      // Both GLib calls take over the list and may return a different one, so the result has to
      // replace the old pointer.
      environment = *person_backend
                        ? g_environ_setenv(environment, "GDK_BACKEND", (*person_backend)->c_str(), TRUE)
                        : g_environ_unsetenv(environment, "GDK_BACKEND");
    }
  }
  std::vector<std::string> entries;
  for (gchar** entry = environment; *entry; ++entry) entries.emplace_back(*entry);
  g_strfreev(environment);
  return entries;
}

bool native_wayland(const EnvLookup& lookup) {
  std::string backend = valid_or_empty(lookup("GDK_BACKEND"));
  // GDK_BACKEND may be a comma-separated list and only its first entry is judged: "x11,wayland" is
  // not native Wayland.
  std::string_view first = std::string_view(backend).substr(0, backend.find(','));
  if (text::trim_ascii_space(first) == "x11") return false;
  // An empty WAYLAND_DISPLAY counts as no Wayland here, whereas backend_to_force looks only at its
  // presence.
  return !valid_or_empty(lookup("WAYLAND_DISPLAY")).empty();
}

std::optional<StartPlan> plan_start(bool wayland, std::uint32_t inner_w, std::uint32_t inner_h,
                                    std::uint32_t outer_w, std::uint32_t outer_h,
                                    std::uint32_t work_w, std::uint32_t work_h,
                                    std::uint32_t min_w, std::uint32_t min_h,
                                    std::uint32_t margin) {
  std::uint32_t width = fit_axis({inner_w, outer_w, work_w, min_w}, margin, wayland);
  std::uint32_t height = fit_axis({inner_h, outer_h, work_h, min_h}, margin, wayland);
  // If just one axis had to shrink, the plan still carries both, the other at its present size.
  if (width == inner_w && height == inner_h) return std::nullopt;
  return StartPlan{wayland ? StartKind::maximised : StartKind::centred, width, height};
}

Frame start_frame(bool wayland, std::uint32_t inner_w, std::uint32_t inner_h,
                  std::uint32_t outer_w, std::uint32_t outer_h) {
  const std::uint32_t across = less(outer_w, inner_w);
  const std::uint32_t down = less(outer_h, inner_h);
  if (!wayland) return {across, down};
  // With inner 1000 x 700 and outer 1052 x 789, across is 52 and down 89, which leaves a caption
  // of 37.
  return {0, less(down, across)};
}

std::uint32_t to_physical(double logical, double scale) {
  double value = std::trunc(logical * scale);
  if (!(value > 0)) return 0;  // also NaN
  constexpr double top = std::numeric_limits<std::uint32_t>::max();
  // The range is tested before the cast because converting an out-of-range double to an integer is
  // undefined.
  return value >= top ? std::numeric_limits<std::uint32_t>::max()
                      : static_cast<std::uint32_t>(value);
}

Position centred_position(const WorkArea& work, const StartPlan& plan, std::uint32_t frame_w,
                          std::uint32_t frame_h) {
  auto offset = [](std::uint32_t space, std::uint32_t size, std::uint32_t frame) {
    // The sum is taken in 64 bits, since two large 32-bit values could wrap and look as if they
    // fitted.
    std::uint64_t outer = std::uint64_t{size} + frame;
    return static_cast<std::int64_t>(space > outer ? (space - outer) / 2 : 0);
  };
  // The area's origin is added last, so a monitor at x = 1920 with 1920 of width places a 1000
  // wide window with a 20 wide frame at 1920 + 450.
  return {work.x + offset(work.width, plan.width, frame_w),
          work.y + offset(work.height, plan.height, frame_h)};
}

}  // namespace platform
