#include "components/platform/src/shadow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace shadow = platform::shadow;

std::uint32_t peak_alpha(const std::vector<std::uint32_t>& pixels) {
  std::uint32_t peak = 0;
  for (auto pixel : pixels) peak = std::max(peak, pixel >> 24);
  return peak;
}

TEST(ShadowFallback, PeakAlphas) {
  struct Case {
    bool active;
    int radius;
    std::uint32_t peak;
  } cases[] = {{true, 8, 82}, {false, 8, 48}, {true, 12, 82}, {false, 12, 48}};
  for (const auto& c : cases) {
    auto image = shadow::fallback(1, c.active, c.radius);
    ASSERT_EQ(image.size(), 257u * 257u);
    EXPECT_EQ(peak_alpha(image), c.peak) << c.active << " " << c.radius;
  }
}

TEST(ShadowFallback, BlackFallingOffAwayFromTheBox) {
  auto image = shadow::fallback(1, true, 8);
  auto at = [&](int row, int column) { return image[row * 257 + column]; };
  // Only the alpha byte is ever set: premultiplied black.
  for (auto pixel : image) ASSERT_EQ(pixel & 0x00ffffffu, 0u);
  // Inside the box the core is full; far corners have nothing.
  EXPECT_EQ(at(128, 128) >> 24, 82u);
  EXPECT_EQ(at(0, 0), 0u);
  // The shadow is lowered: more of it shows below the box than above.
  EXPECT_GT(at(196 + 8, 128) >> 24, at(60 - 8, 128) >> 24);
  // It decreases monotonically going out from the top edge.
  for (int row = 63; row > 0; --row) EXPECT_LE(at(row - 1, 128), at(row, 128)) << row;
}

TEST(ShadowFallback, ScaleTwoDoublesTheImage) {
  auto image = shadow::fallback(2, false, 8);
  ASSERT_EQ(image.size(), 514u * 514u);
  EXPECT_EQ(peak_alpha(image), 48u);
}

TEST(ShadowProbe, SeesAShadowOnlyOnTheProbeLines) {
  std::vector<std::uint32_t> image(257 * 257, 0);
  EXPECT_FALSE(shadow::theme_drew_shadow(image.data(), 257, 1));
  image[10 * 257 + 128] = 1u << 24;  // alpha 1 is not enough
  EXPECT_FALSE(shadow::theme_drew_shadow(image.data(), 257, 1));
  image[10 * 257 + 128] = 2u << 24;  // down the middle column from the top
  EXPECT_TRUE(shadow::theme_drew_shadow(image.data(), 257, 1));
  image[10 * 257 + 128] = 0;
  image[128 * 257 + 62] = 0xff000000u;  // along the middle row from the left
  EXPECT_TRUE(shadow::theme_drew_shadow(image.data(), 257, 1));
  image[128 * 257 + 62] = 0;
  image[(256 - 5) * 257 + 128] = 0xff000000u;  // up from the bottom
  EXPECT_TRUE(shadow::theme_drew_shadow(image.data(), 257, 1));
  image[(256 - 5) * 257 + 128] = 0;
  image[128 * 257 + 250] = 0xff000000u;  // the right side is not probed
  image[128 * 257 + 128] = 0xff000000u;  // nor the window's own box
  EXPECT_FALSE(shadow::theme_drew_shadow(image.data(), 257, 1));
  // The fallback itself passes the probe.
  auto drawn = shadow::fallback(1, false, 8);
  EXPECT_TRUE(shadow::theme_drew_shadow(drawn.data(), 257, 1));
}

TEST(ShadowProperty, PixmapsThenScaledOffsets) {
  std::array<std::uint32_t, 8> pixmaps{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(shadow::property_items(pixmaps, 1),
            (std::array<std::uint32_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 64, 64, 64, 64}));
  EXPECT_EQ(shadow::property_items(pixmaps, 2)[8], 128u);
  EXPECT_EQ(shadow::kPieces[1].width * 2, 160);  // scale 2: 160 x 160 corners
}

TEST(ShadowUpload, RequestsStayUnder60000Bytes) {
  EXPECT_EQ(shadow::rows_per_request(80 * 4), 187);
  EXPECT_EQ(shadow::rows_per_request(4), 15000);
  EXPECT_EQ(shadow::rows_per_request(70000), 1);
  EXPECT_EQ(shadow::clamp_scale(0), 1);
  EXPECT_EQ(shadow::clamp_scale(7), 4);
}

}  // namespace
