"""Fails when a pixel inside the icon's rounded tile is not opaque.

A renderer that skips a filtered element (librsvg 2.54 and feDropShadow) leaves the checklist
floating on nothing; the tile must cover its whole area in every drawn size.

  python3 check_icon_tile.py ICON.png BOX X Y WIDTH HEIGHT RADIUS

BOX is the side of the drawing's view box; the tile's rectangle and corner radius are in its
units. Pixels within one pixel of the tile's edge are left out, as they are partly covered.
"""
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402


def inside(px, py, x, y, w, h, r, inset):
    """Whether the point lies inside the rounded rectangle shrunk by inset on every side."""
    x, y, w, h, r = x + inset, y + inset, w - 2 * inset, h - 2 * inset, max(r - inset, 0)
    if not (x <= px <= x + w and y <= py <= y + h):
        return False
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def main(argv):
    path, box, *tile = argv[1:]
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    size = image.get_width()
    scale = size / float(box)
    x, y, w, h, r = (float(v) * scale for v in tile)
    if not image.get_has_alpha():
        return 0
    pixels = image.get_pixels()
    stride, channels = image.get_rowstride(), image.get_n_channels()
    holes = []
    for row in range(image.get_height()):
        for col in range(size):
            if inside(col + 0.5, row + 0.5, x, y, w, h, r, 1.0):
                alpha = pixels[row * stride + col * channels + 3]
                if alpha != 255:
                    holes.append((col, row, alpha))
    if holes:
        col, row, alpha = holes[0]
        print(f"{path}: {len(holes)} pixels inside the tile are not opaque "
              f"(the first at {col},{row} has alpha {alpha})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
