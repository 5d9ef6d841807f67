/*
 * Answers requests below /pellam/ with files from the page folder. The handler strips the prefix,
 * page_file_for turns the rest into a file on disk or nothing, and the bytes are read whole,
 * hashed into an ETag and sent with a type picked from the extension. No state is kept between
 * requests: a 304 saves the transfer, not the read.
 */
#include "server/src/static_files.h"

#include "server/src/app.h"
#include "server/src/util.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace suite {
namespace fs = std::filesystem;

namespace {

// Sent with HTML answers only. Scripts load from this origin alone, while inline styles and data:
// images and fonts are also allowed, so a page that needs another source needs a change here.
constexpr const char* PAGE_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
    "base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::optional<std::string> page_file_for(const std::string& page_dir, const std::string& rest) {
  // Every segment must be an ordinary name.
  std::string last;
  std::size_t at = 0;
  while (at <= rest.size()) {
    auto end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    const std::string seg = rest.substr(at, end - at);
    if (seg == "." || seg == ".." || seg.find('\\') != std::string::npos ||
        seg.find('\0') != std::string::npos)
      return std::nullopt;
    // Keeps the last segment that has a name: "list" for "b/7/list". Empty segments are skipped.
    if (!seg.empty()) last = seg;
    at = end + 1;
  }
  // The root is resolved in the same way as each candidate file below, so that the two paths can
  // be compared.
  const fs::path root = fs::weakly_canonical(fs::path(page_dir));
  std::error_code ec;
  auto existing = [&](const std::string& relative) -> std::optional<std::string> {
    // Links are followed before the comparison, so a link that points out of the folder yields a
    // path starting with ".." and is refused.
    const fs::path file = fs::weakly_canonical(root / relative, ec);
    if (ec) return std::nullopt;
    const auto rel = file.lexically_relative(root);
    // The page's tests live in its folder but are no part of the page.
    const bool inside = !rel.empty() && *rel.begin() != ".." && *rel.begin() != "tests";
    if (inside && fs::is_regular_file(file, ec)) return file.string();
    return std::nullopt;
  };
  if (!rest.empty() && !ends_with(rest, "/")) {
    if (auto found = existing(rest)) return found;
    // The page refers to its files relative to itself, so a page opened at a board's address
    // (b/{board}/{tab} or b/{board}/t/{task}) asks for them below that address.
    if (rest.rfind("b/", 0) == 0) {
      // Position 2 is just past "b/". For "b/7/t/app.js" the lookups are "app.js" first, then
      // "t/app.js".
      const auto board_end = rest.find('/', 2);
      if (board_end != std::string::npos) {
        std::string below = rest.substr(board_end + 1);
        if (below.rfind("t/", 0) == 0)
          if (auto found = existing(below.substr(2))) return found;
        if (auto found = existing(below)) return found;
      }
    }
  }
  // A dot in the last name marks a file request: a missing "b/7/logo.png" gets nothing, while
  // "b/7/list" falls through to index.html.
  if (last.find('.') != std::string::npos && !ends_with(rest, "/")) return std::nullopt;
  const fs::path index = root / "index.html";
  if (fs::is_regular_file(index, ec)) return index.string();
  return std::nullopt;
}

std::string mime_type_for(const std::string& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},               {".png", "image/png"},
      {".json", "application/json"},          {".webmanifest", "application/manifest+json"},
      {".ico", "image/x-icon"},                {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},   {".map", "application/json"}};
  // Lowered first, so "LOGO.PNG" matches ".png" too.
  const std::string p = lower(path);
  for (const auto& [ext, type] : types)
    if (ends_with(p, ext)) return type;
  return "application/octet-stream";
}

void install_static_files(httplib::Server& s, App& app) {
  auto serve = [&app](const httplib::Request& req, httplib::Response& res) {
    // "/pellam/" is 8 characters long: "/pellam/app.js" leaves "app.js", and the bare prefix
    // leaves an empty text, which leads to index.html.
    const std::string rest = req.path.size() > 8 ? req.path.substr(8) : std::string();
    const auto file = page_file_for(app.opt.page_dir, rest);
    if (!file) {
      html_not_found(res);
      return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    const std::string bytes = data.str();
    // Revalidated on every load, so a new page shows at once; unchanged files cost a 304.
    const std::string tag = "\"" + sha256_hex(bytes).substr(0, 32) + "\"";
    // Headers are set before the tag is compared, so a 304 carries them as well.
    res.set_header("ETag", tag);
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    const std::string type = mime_type_for(*file);
    if (type.rfind("text/html", 0) == 0) res.set_header("Content-Security-Policy", PAGE_POLICY);
    if (req.get_header_value("If-None-Match") == tag) {
      res.status = 304;
      return;
    }
    res.status = 200;
    res.set_content(bytes, type.c_str());
  };
  // Without the closing slash a browser would resolve the page's relative addresses against the
  // site root.
  get_route(s, "/pellam", [](const auto&, auto& res) { res.set_redirect("/pellam/", 301); });
  get_route(s, R"(/pellam/.*)", serve);
}

}  // namespace suite
