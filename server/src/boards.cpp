#include "server/src/store.h"
#include "server/src/util.h"

#include <limits>

namespace suite {
namespace {

const char* const SYSTEM_TITLE =
    "Current is the name of each account's default board, so no other board can take it.";

std::string checked_title(const json& body) {
  if (!body.is_object() || !body.contains("title") || !body["title"].is_string())
    throw field_error("title", "Give the board a name");
  const std::string title = trim(body["title"].get<std::string>());
  if (title.empty()) throw field_error("title", "Give the board a name");
  if (code_points(title) > BOARD_TITLE_MAX)
    throw field_error("title", "A board name can be at most 120 characters.");
  return title;
}

json record_for(Call& call, std::int64_t board_id) {
  auto b = load_board(call.app, board_id);
  return board_json(call.app, *b, role_of(call.app, board_id, call.who.account.id));
}

void list_boards(Call& call) {
  App& app = call.app;
  const bool archived = call.query("includeArchived") == "1" || call.query("includeArchived") == "true";
  const std::string key =
      "boards " + id_text(call.who.account.id) + (archived ? " all" : " active");
  // A kept list holds until anything it shows changes, or one of its boards falls due to be
  // archived, which must happen before the list is answered.
  if (auto kept = app.answers.find(key, app.lists_stamp(), now_ms())) {
    call.done_with_db();
    return reply_cached(call, *kept);
  }
  const auto next_archive = run_auto_archive(app, call.who.account.id);
  const Stamp stamp = app.lists_stamp();  // after the archiving's own writes
  auto s = app.db.prepare(
      "SELECT b.id, m.role FROM boards b JOIN board_members m ON m.board_id = b.id "
      "WHERE m.account_id = ? AND m.active = 1 AND (? OR b.archived_at IS NULL) "
      "ORDER BY b.is_system DESC, b.created_at, b.id");
  s.args(call.who.account.id, archived);
  json out = json::array();
  while (s.step()) out.push_back(board_json(app, *load_board(app, s.i64(0)), s.text(1)));
  call.done_with_db();
  auto answer = std::make_shared<const CachedAnswer>(out.dump());
  app.answers.keep(key, stamp, answer,
                   next_archive.value_or(std::numeric_limits<std::int64_t>::max()));
  reply_cached(call, *answer);
}

void create(Call& call) {
  const std::string title = checked_title(call.body);
  if (fold_case(title) == "current") throw coded(400, "systemBoard", SYSTEM_TITLE);
  std::string description;
  if (call.body.contains("description") && !call.body["description"].is_null()) {
    if (!call.body["description"].is_string())
      throw field_error("description", "A description must be text.");
    description = trim(call.body["description"].get<std::string>());
    if (description.size() > DESCRIPTION_MAX_BYTES)
      throw field_error("description", BOARD_DESCRIPTION_TOO_LONG);
  }
  Transaction tx(call.app.db);
  const auto id = create_board(call.app, title, description, call.who.account.id, false);
  tx.commit();
  reply(call, record_for(call, id), 201);
}

void patch(Call& call) {
  const Board b = board_for(call, parse_id(call.path_part(1)));
  require_moderator(call, b);
  require_writable(b);
  if (!call.body.is_object()) throw ApiError(400, json{{"detail", "Send the board's changes."}});
  Transaction tx(call.app.db);
  const auto now = now_ms();
  if (call.body.contains("title")) {
    const std::string title = checked_title(call.body);
    if (title != b.title) {
      if (b.system)
        throw coded(400, "systemBoard",
                    "The Current board keeps its name. Make another board for other work.");
      if (fold_case(title) == "current") throw coded(400, "systemBoard", SYSTEM_TITLE);
      call.app.db.run("UPDATE boards SET title = ?, updated_at = ? WHERE id = ?", title, now, b.id);
    }
  }
  if (call.body.contains("keepActive")) {
    if (!call.body["keepActive"].is_boolean())
      throw field_error("keepActive", "Keep active must be true or false.");
    call.app.db.run("UPDATE boards SET keep_active = ?, updated_at = ? WHERE id = ?",
                    call.body["keepActive"].get<bool>(), now, b.id);
  }
  touch_board(call.app, b.id);
  tx.commit();
  reply(call, record_for(call, b.id));
}

void archive(Call& call) {
  const Board b = board_for(call, parse_id(call.path_part(1)));
  require_moderator(call, b);
  if (b.system) throw coded(400, "systemBoard", "The Current board cannot be archived.");
  if (!b.archived_at)
    call.app.db.run(
        "UPDATE boards SET archived_at = ?, archive_source = 'moderator', archived_by_name = ?, "
        "updated_at = ? WHERE id = ?",
        now_ms(), call.who.account.name, now_ms(), b.id);
  reply(call, record_for(call, b.id));
}

void restore(Call& call) {
  const Board b = board_for(call, parse_id(call.path_part(1)));
  require_moderator(call, b);
  if (b.archived_at) {
    const auto now = now_ms();
    // Restoring counts as a change, so the board gets a full idle period before it goes again.
    call.app.db.run(
        "UPDATE boards SET archived_at = NULL, archive_source = '', archived_by_name = '', "
        "updated_at = ?, last_change_at = ? WHERE id = ?",
        now, now, b.id);
  }
  reply(call, record_for(call, b.id));
}

}  // namespace

void install_boards(httplib::Server& s, App& app) {
  api_route(s, app, "GET", "boards/", "", list_boards);
  api_route(s, app, "POST", "boards/", "", create);
  api_route(s, app, "PATCH", R"(boards/([^/]+)/)", "", patch);
  api_route(s, app, "POST", R"(boards/([^/]+)/archive/)", "", archive);
  api_route(s, app, "POST", R"(boards/([^/]+)/restore/)", "", restore);
}

}  // namespace suite
