/*
 * Draws a substitute window shadow, checks whether a theme's rendering already holds one, and lays
 * out the numbers the window manager reads. The functions share the logical geometry of the header
 * and multiply it by the same scale, so one scale must be used throughout.
 */
#include "components/platform/src/shadow.h"

#include <algorithm>
#include <cmath>

namespace platform::shadow {

int clamp_scale(int scale) { return std::clamp(scale, 1, 4); }

std::vector<std::uint32_t> fallback(int scale, bool active, int radius) {
  const int side = kImage * scale;
  const double peak = active ? kActivePeak : kBackdropPeak;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
  for (int row = 0; row < side; ++row) {
    const double y = double(row) / scale + 0.5;
    // The core is the window's box moved down 3 pixels, as light from above would cast it.
    const double dy = std::max((67.0 + radius) - y, y - (196.0 - radius));
    for (int column = 0; column < side; ++column) {
      const double x = double(column) / scale + 0.5;
      const double dx = std::max((64.0 + radius) - x, x - (193.0 - radius));
      // The core is shrunk by the radius and the distance reduced by it again, which rounds the
      // corners. At d = 10 an active shadow has alpha round(0.513 * 81.6) = 42.
      const double d = std::max(0.0, std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) - radius);
      const double alpha = std::max(0.0, std::round(std::exp(-d * d / 150.0) * peak));
      pixels[static_cast<std::size_t>(row) * side + column] =
          static_cast<std::uint32_t>(alpha) << 24;
    }
  }
  return pixels;
}

bool theme_drew_shadow(const std::uint32_t* pixels, int stride, int scale) {
  const int side = kImage * scale;
  const int middle = side / 2;
  // At scale 1 the probes cover pixels 0 to 62 and stop short of the box at 64, so the window's
  // own pixels cannot pass for a shadow.
  const int steps = 63 * scale;
  auto visible = [&](int row, int column) { return (pixels[row * stride + column] >> 24) >= 2; };
  for (int i = 0; i < steps; ++i) {
    if (visible(i, middle) || visible(middle, i) || visible(side - 1 - i, middle)) return true;
  }
  return false;
}

std::array<std::uint32_t, 12> property_items(const std::array<std::uint32_t, 8>& pixmaps, int scale) {
  std::array<std::uint32_t, 12> items{};
  std::copy(pixmaps.begin(), pixmaps.end(), items.begin());
  for (int i = 8; i < 12; ++i) items[i] = static_cast<std::uint32_t>(kOffset * scale);
  return items;
}

int rows_per_request(int bytes_per_row) {
  // A 1280-byte row gives 46 rows. A row longer than the limit still goes out alone, so an upload
  // loop advances.
  return std::max(1, 60000 / std::max(1, bytes_per_row));
}

}  // namespace platform::shadow
