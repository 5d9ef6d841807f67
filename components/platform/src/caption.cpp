/*
 * Works out how a window caption should look and behave on a Linux desktop. appearance() joins the
 * desktop's name, the toolkit's settings and KWin's configuration into one record of style, button
 * layout, icons and corner radius. The functions it builds on take their input as arguments, and
 * of the code here only corner_radius() reads the environment. The rest is geometry:
 * rounded_shape() cuts a window into rectangles with round corners, and resize_edge() tells which
 * edge a pointer is over.
 */
#include "components/platform/src/caption.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "components/platform/src/start_decisions.h"
#include "components/text/src/text_bytes.h"

namespace platform {
namespace {

// Visits the entries of a colon-separated list. An empty list still gives one visit with an empty
// entry, so visitors must cope with that.
template <class Visit>
void each_entry(std::string_view desktop, Visit visit) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = desktop.find(':', start);
    // When no colon is left, end is npos, and as a length that takes the rest of the text.
    visit(desktop.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_toupper(c);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// Unlike the GNOME and KDE checks, which compare whole entries, this accepts the name anywhere
// within an entry.
bool is_evrin_desktop(std::string_view desktop) {
  bool found = false;
  each_entry(desktop, [&](std::string_view entry) {
    if (ascii_lower(entry).find("evrin") != std::string::npos) found = true;
  });
  return found;
}

}  // namespace

// One matching entry is enough: "ubuntu:GNOME" gives 12, while an empty or unknown desktop gives
// 8.
int corner_radius_for(std::string_view desktop) {
  bool gnome_family = false;
  each_entry(desktop, [&](std::string_view entry) {
    std::string upper = ascii_upper(entry);
    if (upper == "GNOME" || upper == "UNITY" || upper == "PANTHEON") gnome_family = true;
  });
  return gnome_family ? 12 : 8;
}

int corner_radius() { return corner_radius_for(process_env("XDG_CURRENT_DESKTOP").value_or("")); }

bool is_kde_desktop(std::string_view desktop) {
  bool kde = false;
  each_entry(desktop, [&](std::string_view entry) {
    if (ascii_lower(entry) == "kde") kde = true;
  });
  return kde;
}

// Turns KWin's button letters into the toolkit's comma-separated names, in the same order. Other
// letters are dropped, so "MX" becomes just "close".
std::string kwin_buttons(std::string_view letters) {
  std::string names;
  for (char letter : letters) {
    const char* name = letter == 'I' ? "minimize" : letter == 'A' ? "maximize" : letter == 'X' ? "close" : nullptr;
    if (!name) continue;
    if (!names.empty()) names += ',';
    names += name;
  }
  return names;
}

// Reads the two button keys from their section of kwinrc; if a key is repeated, the last one wins.
// With neither key the answer is nullopt, so the caller keeps the layout it had.
std::optional<std::string> kwin_layout(std::string_view kwinrc) {
  std::optional<std::string> left, right;
  bool in_section = false;
  std::size_t start = 0;
  // The last line sets start to size + 1, which ends the loop even when the text has no final
  // newline.
  while (start <= kwinrc.size()) {
    std::size_t end = kwinrc.find('\n', start);
    if (end == std::string_view::npos) end = kwinrc.size();
    std::string_view line = text::trim_ascii_space(kwinrc.substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      in_section = line == "[org.kde.kdecoration2]";
      continue;
    }
    if (!in_section) continue;
    constexpr std::string_view kLeft = "ButtonsOnLeft=", kRight = "ButtonsOnRight=";
    if (line.starts_with(kLeft)) left = std::string(line.substr(kLeft.size()));
    if (line.starts_with(kRight)) right = std::string(line.substr(kRight.size()));
  }
  if (!left && !right) return std::nullopt;
  // A missing key gets a default, but a key present with no value leaves its side empty. With only
  // ButtonsOnLeft=X the result is "close:minimize,maximize,close".
  return kwin_buttons(left.value_or("M")) + ":" + kwin_buttons(right.value_or("IAX"));
}

std::optional<std::string> kwinrc_path(const std::optional<std::string>& xdg_config_home,
                                       const std::optional<std::string>& home) {
  if (xdg_config_home) return *xdg_config_home + "/kwinrc";
  if (home) return *home + "/.config/kwinrc";
  return std::nullopt;
}

// The layout is settled by overriding: built-in default, then toolkit, then KWin on KDE, then
// empty on the suite's own desktop. That order of steps is the precedence, so keep it.
nlohmann::ordered_json appearance(const AppearanceSources& sources) {
  const bool kde = is_kde_desktop(sources.desktop);
  std::string layout = ":minimize,maximize,close";
  nlohmann::ordered_json icons = nlohmann::ordered_json::object();
  if (sources.toolkit) {
    if (sources.toolkit->decoration_layout) layout = *sources.toolkit->decoration_layout;
    // The record lists the icons in the buttons' own order, whatever order they came in.
    for (const auto& names : kCaptionIcons) {
      auto it = sources.toolkit->icons.find(names.key);
      if (it != sources.toolkit->icons.end()) icons[names.key] = it->second;
    }
  }
  if (kde && sources.kwinrc) {
    // KWin draws every other window's caption on KDE, so its order wins over the toolkit's.
    if (auto kwin = kwin_layout(*sources.kwinrc)) layout = *kwin;
  }
  // The suite's own desktop puts the window controls in its panel.
  if (is_evrin_desktop(sources.desktop)) layout.clear();
  nlohmann::ordered_json record;
  record["platform"] = "linux";
  record["style"] = kde ? "breeze" : "adwaita";
  record["layout"] = layout;
  record["icons"] = icons;
  // Without toolkit information the window is taken to be shapeable; only an explicit no gives
  // square corners.
  const bool can_shape = !sources.toolkit || sources.toolkit->can_shape;
  record["cornerRadius"] = can_shape ? corner_radius_for(sources.desktop) : 0;
  return record;
}

// Anything but the two known strings, including null or another JSON type, falls to the default.
bool draws_own_caption(const nlohmann::json& stored) {
  if (stored == "system") return false;
  if (stored == "integrated") return true;
  return kOwnCaptionByDefault;
}

std::string png_data_address(std::string_view png) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  std::string address = std::string("data:image/png;base64,") + encoded;
  g_free(encoded);
  return address;
}

// Columns to leave out at each end of row i, counted from the outer edge, for a corner of radius
// r. It measures at pixel centres: for r = 8, i = 0, d is 7.5, the circle starts at 8 - 2.78 =
// 5.22, and the first centre inside it is column 5. Needs 0 <= i < r.
int corner_inset(int r, int i) {
  const double d = r - i - 0.5;
  return static_cast<int>(std::ceil(r - std::sqrt(double(r) * r - d * d) - 0.5));
}

std::vector<Rect> rounded_shape(int width, int height, int radius) {
  // Capping at half of each side keeps opposite corners from overlapping and the middle block's
  // height from going negative.
  const int r = std::min({radius, width / 2, height / 2});
  if (r <= 0) return {};
  std::vector<Rect> rows;
  rows.reserve(1 + 2 * r);
  // One block covers the rows between the corners; the loop then adds a one-pixel row at the top
  // and its mirror at the bottom. A width of 100 with radius 8 starts with a top row from column
  // 5, 90 wide.
  rows.push_back({0, r, width, height - 2 * r});
  for (int i = 0; i < r; ++i) {
    const int inset = corner_inset(r, i);
    rows.push_back({inset, i, width - 2 * inset, 1});
    rows.push_back({inset, height - i - 1, width - 2 * inset, 1});
  }
  return rows;
}

std::optional<Edge> resize_edge(double x, double y, double w, double h) {
  const double b = kResizeBorder, c = kResizeCorner;
  // Only the thin border resizes. Past this test the point is near some edge, and the corner size
  // just decides how far along that edge a diagonal resize reaches.
  if (x >= b && y >= b && x < w - b && y < h - b) return std::nullopt;
  // Left is tested before right and top before bottom, so where corners overlap in a tiny window,
  // the north-west one wins.
  if (x < c) return y < c ? Edge::north_west : y >= h - c ? Edge::south_west : Edge::west;
  if (x >= w - c) return y < c ? Edge::north_east : y >= h - c ? Edge::south_east : Edge::east;
  if (y < c) return Edge::north;
  if (y >= h - c) return Edge::south;
  return std::nullopt;
}

}  // namespace platform
