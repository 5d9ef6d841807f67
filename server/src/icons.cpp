// Uploaded task icons: checked on the way in, served as images or as Base64 for the desktop.
#include "server/src/answer_cache.h"
#include "server/src/icon_check.h"
#include "server/src/store.h"
#include "server/src/util.h"

namespace suite {
namespace {

constexpr std::int64_t ICONS_IN_USE_MAX = 100;
constexpr int RECENT_ICONS = 48;

json icon_json(std::int64_t id, const std::string& filename, const std::string& type,
               std::int64_t size, std::int64_t created) {
  return {{"iconId", id_text(id)},
          {"url", "/api/pellam/icons/" + id_text(id) + "/"},
          {"filename", filename},
          {"contentType", type},
          {"size", size},
          {"createdAt", iso_time(created)}};
}

void recent(Call& call) {
  auto s = call.app.db.prepare(
      "SELECT id, filename, content_type, length(data), created_at FROM icons WHERE uploader_id = ? "
      "ORDER BY created_at DESC, id DESC LIMIT ?");
  s.args(call.who.account.id, RECENT_ICONS);
  json out = json::array();
  while (s.step()) out.push_back(icon_json(s.i64(0), s.text(1), s.text(2), s.i64(3), s.i64(4)));
  reply(call, json{{"icons", out}});
}

void upload(Call& call) {
  const json& b = call.body;
  if (!b.is_object() || !b.contains("filename") || !b["filename"].is_string())
    throw coded(400, "iconFormat", "That file type is not supported. Use PNG, JPG, SVG, WebP, GIF or ICO.");
  const std::string full_name = trim(b["filename"].get<std::string>());
  const std::string type = icon_type_for(full_name);
  const std::string filename = utf8_prefix(full_name, 200);
  if (type.empty())
    throw coded(400, "iconFormat", "That file type is not supported. Use PNG, JPG, SVG, WebP, GIF or ICO.");
  if (!b.contains("data") || !b["data"].is_string())
    throw coded(400, "iconData", "That file could not be read as an image.");
  const std::string& text = b["data"].get_ref<const std::string&>();
  // Base64 grows by a third; anything much longer cannot decode to an allowed size.
  if (text.size() > ICON_MAX_BYTES / 3 * 4 + 16)
    throw coded(400, "iconTooLarge", "That image is too large. Icons can be up to 1 MiB, or 256 KiB for SVG.");
  const auto bytes = base64_decode(text);
  if (!bytes || bytes->empty()) throw coded(400, "iconData", "That file could not be read as an image.");
  const bool svg = type == "image/svg+xml";
  if (bytes->size() > ICON_MAX_BYTES || (svg && bytes->size() > ICON_MAX_SVG_BYTES))
    throw coded(400, "iconTooLarge", "That image is too large. Icons can be up to 1 MiB, or 256 KiB for SVG.");
  if (!icon_bytes_match(type, *bytes))
    throw coded(400, "iconData", "That file could not be read as an image.");
  if (svg)
    if (const std::string why = svg_problem(*bytes); !why.empty()) throw coded(400, "iconUnsafe", why);
  const auto in_use = call.app.db.scalar(
      "SELECT COUNT(DISTINCT i.icon_id) FROM items i JOIN icons c ON c.id = i.icon_id "
      "WHERE c.uploader_id = ?",
      call.who.account.id);
  if (in_use.value_or(0) >= ICONS_IN_USE_MAX)
    throw coded(400, "iconLimit",
                "You have reached the limit of 100 icons in use. Change the icon on a task first.");
  const auto now = now_ms();
  auto s = call.app.db.prepare(
      "INSERT INTO icons (uploader_id, filename, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)");
  s.args(call.who.account.id, filename, type).bind_blob(4, *bytes).bind(5, now);
  s.run();
  reply(call, icon_json(call.app.db.last_id(), filename, type, static_cast<std::int64_t>(bytes->size()), now),
        201);
}

void fetch(Call& call) {
  // An image is seen by its uploader and by the members of a board where a task shows it;
  // to anyone else it does not exist.
  auto s = call.app.db.prepare(
      "SELECT content_type, data FROM icons c WHERE c.id = ? AND (c.uploader_id = ? OR EXISTS ("
      "SELECT 1 FROM items i JOIN board_members m ON m.board_id = i.board_id "
      "WHERE i.icon_id = c.id AND m.account_id = ? AND m.active = 1))");
  s.args(parse_id(call.path_part(1), "That image could not be found."), call.who.account.id,
         call.who.account.id);
  if (!s.step()) throw not_found("That image could not be found.");
  const std::string type = s.text(0), data = s.text(1);
  call.done_with_db();
  if (call.query("encoding") == "base64") {
    reply(call, json{{"contentType", type}, {"data", base64_encode(data)}});
    return;
  }
  // Who may see an image changes with boards and sign-ins while its bytes do not: a browser
  // kept it for a year would show it to the next account of the same profile. It asks again
  // each time, and an unchanged image costs a 304 once the caller may still see it.
  const std::string tag = entity_tag(data);
  call.res.set_header("ETag", tag);
  call.res.set_header("Cache-Control", "private, no-cache");
  call.res.set_header("X-Content-Type-Options", "nosniff");
  // Shown on its own, an SVG may run nothing.
  call.res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  if (tag_matches(call.req.get_header_value("If-None-Match"), tag)) {
    call.res.status = 304;
    return;
  }
  call.res.status = 200;
  call.res.set_content(data, type.c_str());
}

void remove(Call& call) {
  const auto id = parse_id(call.path_part(1), "That image could not be found.");
  const auto uploader = call.app.db.scalar("SELECT uploader_id FROM icons WHERE id = ?", id);
  if (!uploader) throw not_found("That image could not be found.");
  if (*uploader != call.who.account.id)
    throw forbidden("Only the person who uploaded this image can remove it.");
  if (call.app.db.scalar("SELECT COUNT(*) FROM items WHERE icon_id = ?", id).value_or(0) > 0)
    throw coded(409, "iconInUse", "A task still uses that image. Change the task's icon first, then remove it.");
  call.app.db.run("DELETE FROM icons WHERE id = ?", id);
  call.res.status = 204;
}

}  // namespace

void install_icons(httplib::Server& s, App& app) {
  api_route(s, app, "GET", "icons/", "icons", recent);
  api_route(s, app, "POST", "icons/", "icons", upload);
  api_route(s, app, "GET", R"(icons/([^/]+)/)", "icons", fetch);
  api_route(s, app, "DELETE", R"(icons/([^/]+)/)", "icons", remove);
}

}  // namespace suite
