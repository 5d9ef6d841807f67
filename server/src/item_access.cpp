/*
 * Finds items for a caller, decides who may manage them and stamps them after a write. item_for
 * loads the row and then asks for the caller's role on its board; require_manage narrows that to
 * the creator or a moderator. Routes that change items finish with mark_updated, which passes the
 * caller on to mark_updated_by for one UPDATE.
 */
#include "server/src/item_access.h"

#include "server/src/util.h"

namespace suite {

ItemRow item_for(Call& call, const std::string& id, Board* board) {
  auto item = load_item(call.app, parse_id(id, "That task could not be found."));
  // A missing item and one on a board where the caller has no role give the same 404, so the
  // answer does not tell which ids exist.
  if (!item || role_of(call.app, item->board_id, call.who.account.id).empty())
    throw not_found("That task could not be found.");
  if (board) *board = *load_board(call.app, item->board_id);
  return *item;
}

void require_manage(Call& call, const Board& board, const ItemRow& item) {
  if (role_of(call.app, board.id, call.who.account.id) == "moderator") return;
  if (item.creator_id && *item.creator_id == call.who.account.id) return;
  throw forbidden("Only the task's creator or a moderator of the board can do that.");
}

std::optional<std::int64_t> body_id(const json& body, const char* field, const char* message) {
  if (!body.is_object() || !body.contains(field) || body[field].is_null()) return std::nullopt;
  const json& v = body[field];
  std::string text;
  if (v.is_string()) text = v.get<std::string>();
  else if (v.is_number_integer()) text = std::to_string(v.get<std::int64_t>());
  else throw field_error(field, message);
  if (text.empty()) return std::nullopt;
  try {
    return parse_id(text);
  } catch (const ApiError&) {
    throw field_error(field, message);
  }
}

void mark_updated_by(App& app, std::int64_t item_id, const Caller* who,
                     const std::vector<std::string>& groups) {
  std::optional<std::int64_t> actor;
  std::string override_name;
  if (who) {
    actor = who->account.id;
    override_name = who->override_name;
  }
  // Column names come from this fixed list, never from a request.
  static const std::map<std::string, const char*> column = {
      {"title", "v_title"}, {"description", "v_description"}, {"state", "v_state"},
      {"flag", "v_flag"},   {"priority", "v_priority"},       {"dueDate", "v_due"},
      {"icon", "v_icon"},   {"lifecycle", "v_lifecycle"}};
  std::string sql = "UPDATE items SET revision = revision + 1, updated_at = ?, updated_by_id = ?, "
                    "updated_by_override = ?";
  // Each group adds one term: "title" appends ", v_title = v_title + 1". A group not in the map
  // makes at() throw before any SQL runs.
  for (const std::string& g : groups)
    sql += std::string(", ") + column.at(g) + " = " + column.at(g) + " + 1";
  sql += " WHERE id = ?";
  app.db.run(sql.c_str(), now_ms(), actor, override_name, item_id);
}

void mark_updated(Call& call, std::int64_t item_id, const std::vector<std::string>& groups) {
  mark_updated_by(call.app, item_id, &call.who, groups);
}

}  // namespace suite
