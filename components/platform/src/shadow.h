#pragma once
// The window's drop shadow as KWin's _KDE_NET_WM_SHADOW property wants it: one square image
// around a window-sized box, cut into eight edge and corner pieces that the window manager
// stretches. The X11 and toolkit side lives in the host; this is the pure geometry and the
// image drawn when the theme draws none.
#include <array>
#include <cstdint>
#include <vector>

namespace platform::shadow {

// Logical sizes of the image: a 129 x 129 window box at (64, 64) in a 257 x 257 square.
inline constexpr int kImage = 257;
inline constexpr int kBoxOrigin = 64;
inline constexpr int kBoxSize = 129;
inline constexpr int kOffset = 64;

struct Piece {
  int x, y, width, height;  // logical; multiplied by the scale for the image
};

// In the property's order: top, top right, right, bottom right, bottom, bottom left, left,
// top left.
inline constexpr std::array<Piece, 8> kPieces = {{
    {128, 0, 1, 80},
    {177, 0, 80, 80},
    {177, 128, 80, 1},
    {177, 177, 80, 80},
    {128, 177, 1, 80},
    {0, 177, 80, 80},
    {0, 128, 80, 1},
    {0, 0, 80, 80},
}};

// Peak alphas of the drawn shadow: 0.32 and 0.19 of full.
inline constexpr double kActivePeak = 81.6;
inline constexpr double kBackdropPeak = 48.45;

int clamp_scale(int scale);

// The synthetic shadow, (257 * scale)^2 premultiplied ARGB32 pixels row by row: black with
// an alpha that falls off as a Gaussian outside the rounded window box, lowered 3 pixels.
std::vector<std::uint32_t> fallback(int scale, bool active, int radius);

// Whether a rendered image (ARGB32, stride in pixels) holds a shadow: some pixel on the
// probe lines from the middle of the top, left and bottom edges towards the box has an alpha
// of at least 2.
bool theme_drew_shadow(const std::uint32_t* pixels, int stride, int scale);

// The property's 12 items: eight pixmap ids in piece order, then top, right, bottom, left
// offsets.
std::array<std::uint32_t, 12> property_items(const std::array<std::uint32_t, 8>& pixmaps, int scale);

// Rows per upload request so that one request stays under about 60 000 bytes.
int rows_per_request(int bytes_per_row);

}  // namespace platform::shadow
