// A stand-in for the suite's list application: each account's to-do items, which tasks can be
// linked with. Completing either side of a link completes the other; reopening one does not
// reopen the other.
#include "server/src/item_access.h"
#include "server/src/util.h"

namespace suite {
namespace {

// Columns are read by position, so each SELECT that feeds this must keep the order id, title,
// completed, item_id, and the caller must already have stepped onto a row. An unlinked item gives
// a null linkedItemId.
json todo_json(Stmt& s) {
  // Columns: id, title, completed, item_id
  return {{"todoId", s.i64(0)},
          {"title", s.text(1)},
          {"completed", s.i64(2) != 0},
          {"linkedItemId", s.null(3) ? json(nullptr) : json(id_text(s.i64(3)))}};
}

// Offers the caller's own items that are still free to link. Sorting on completed puts open items
// (0) ahead of finished ones (1), and id settles the order within each group.
void candidates(Call& call) {
  auto s = call.app.db.prepare(
      "SELECT id, title, completed, item_id FROM list_todos WHERE account_id = ? AND item_id IS NULL "
      "ORDER BY completed, id");
  s.args(call.who.account.id);
  json out = json::array();
  while (s.step()) {
    json t = todo_json(s);
    // The query admits rows with a null item_id and no others, so this field would be null in
    // every entry.
    t.erase("linkedItemId");
    out.push_back(std::move(t));
  }
  reply(call, out);
}

// A completed list item completes its task.
void follow_list(App& app, std::int64_t item_id) {
  auto item = load_item(app, item_id);
  // Stopping at a task that is already done keeps its first completed_at and avoids a second
  // status event. This function checks no rights and opens no transaction: link and change_todo do
  // both before calling it.
  if (!item || item->status == "done") return;
  const std::string status = "done";
  app.db.run("UPDATE items SET status = ?, completed_at = ? WHERE id = ?", status, now_ms(), item_id);
  mark_updated_by(app, item_id, nullptr, {"state"});
  record_event(app, item->board_id, item_id, item->title, "status",
               json{{"from", item->status}, {"to", status}}, {nullptr, "evrinList"});
  touch_board(app, item->board_id);
}

// A link is stored twice, in items.list_todo_id and in list_todos.item_id. Both must change in one
// transaction, or one side would show a link that the other denies. Every refusal comes before the
// first write.
void link(Call& call) {
  Board board;
  const ItemRow item = item_for(call, call.path_part(1), &board);
  require_writable(board);
  if (item.kind != "task") throw field_error("todoId", "Only a task can be linked.");
  if (item.list_todo_id) throw field_error("todoId", "This task is linked already.");
  // Children of other kinds do not count here, so they do not prevent a link.
  if (call.app.db.scalar("SELECT COUNT(*) FROM items WHERE parent_id = ? AND kind = 'task'", item.id)
          .value_or(0) > 0)
    throw field_error("todoId", "A task with subtasks cannot be linked.");
  if (!call.body.is_object() || !call.body.contains("todoId") || !call.body["todoId"].is_number_integer())
    throw field_error("todoId", "Choose an EvrinList item.");
  // One query covers three refusals: the item does not exist, belongs to another account, or is
  // linked already. All three get the same answer.
  auto s = call.app.db.prepare(
      "SELECT id, completed FROM list_todos WHERE id = ? AND account_id = ? AND item_id IS NULL");
  s.args(call.body["todoId"].get<std::int64_t>(), call.who.account.id);
  if (!s.step())
    throw field_error("todoId", "That EvrinList item is not yours to link, or is linked already.");
  const auto todo = s.i64(0);
  const bool completed = s.i64(1) != 0;
  Transaction tx(call.app.db);
  call.app.db.run("UPDATE items SET list_todo_id = ? WHERE id = ?", todo, item.id);
  call.app.db.run("UPDATE list_todos SET item_id = ? WHERE id = ?", item.id, todo);
  mark_updated(call, item.id, {"lifecycle"});
  record_event(call.app, board.id, item.id, item.title, "linked", json{{"todoId", todo}},
               {&call.who, ""});
  // Whichever side is finished pulls the other along. A completed item with an open task closes
  // the task; an open item with a done task is set to completed = 1. If both are finished,
  // follow_list returns early, and if both are open, nothing changes.
  if (completed) follow_list(call.app, item.id);
  else if (item.status == "done")
    call.app.db.run("UPDATE list_todos SET completed = 1 WHERE id = ?", todo);
  touch_board(call.app, board.id);
  tx.commit();
  call.res.status = 204;
}

// Clears both halves of the link and leaves each side's completion as it stands, so a task closed
// through the link stays done.
void unlink(Call& call) {
  Board board;
  const ItemRow item = item_for(call, call.path_part(1), &board);
  require_writable(board);
  if (!item.list_todo_id) throw field_error("todoId", "This task is not linked.");
  Transaction tx(call.app.db);
  call.app.db.run("UPDATE items SET list_todo_id = NULL WHERE id = ?", item.id);
  // The item was loaded before the update above, so it still holds the id that the items row has
  // just lost.
  call.app.db.run("UPDATE list_todos SET item_id = NULL WHERE id = ?", *item.list_todo_id);
  mark_updated(call, item.id, {"lifecycle"});
  record_event(call.app, board.id, item.id, item.title, "unlinked", json::object(), {&call.who, ""});
  touch_board(call.app, board.id);
  tx.commit();
  call.res.status = 204;
}

// The list application's own side, so that completion can be tried from both ends.
void todos(Call& call) {
  // Unlike candidates, this includes linked items, so linkedItemId is kept in the reply.
  auto s = call.app.db.prepare(
      "SELECT id, title, completed, item_id FROM list_todos WHERE account_id = ? ORDER BY id");
  s.args(call.who.account.id);
  json out = json::array();
  while (s.step()) out.push_back(todo_json(s));
  reply(call, out);
}

// A list item's title becomes a task's title when the two are linked, so it keeps the same limit.
std::string todo_title(const json& v) {
  // A value that is not a string becomes empty and is refused like a blank title. Trimming comes
  // first, so surrounding spaces do not count towards the limit.
  const std::string title = v.is_string() ? trim(v.get<std::string>()) : std::string();
  if (title.empty()) throw field_error("title", "Give the item a title.");
  if (code_points(title) > ITEM_TITLE_MAX)
    throw field_error("title", "A title can be at most 500 characters.");
  return title;
}

void add_todo(Call& call) {
  if (!call.body.is_object() || !call.body.contains("title"))
    throw field_error("title", "Give the item a title.");
  call.app.db.run("INSERT INTO list_todos (account_id, title) VALUES (?, ?)", call.who.account.id,
                  todo_title(call.body["title"]));
  // Read back because the insert sets just the account and title; the other columns get their
  // values from the table.
  auto s = call.app.db.prepare("SELECT id, title, completed, item_id FROM list_todos WHERE id = ?");
  s.args(call.app.db.last_id());
  s.step();
  reply(call, todo_json(s), 201);
}

void change_todo(Call& call) {
  const auto id = parse_id(call.path_part(1), "That item could not be found.");
  // Matching the account in the query makes another person's item look the same as a missing one.
  auto s = call.app.db.prepare(
      "SELECT id, completed, item_id FROM list_todos WHERE id = ? AND account_id = ?");
  s.args(id, call.who.account.id);
  if (!s.step()) throw not_found("That item could not be found.");
  const auto item = s.opt_i64(2);
  Transaction tx(call.app.db);
  // A blank or non-string title is skipped here, not refused as in add_todo, while one that is too
  // long still throws. A linked task keeps its own title.
  if (call.body.is_object() && call.body.contains("title") && call.body["title"].is_string() &&
      !trim(call.body["title"].get<std::string>()).empty())
    call.app.db.run("UPDATE list_todos SET title = ? WHERE id = ?", todo_title(call.body["title"]), id);
  if (call.body.is_object() && call.body.contains("completed")) {
    if (!call.body["completed"].is_boolean())
      throw field_error("completed", "Completed is true or false.");
    const bool completed = call.body["completed"].get<bool>();
    // This write comes before the checks on the linked task, so it must stay inside the
    // transaction: when one of them throws, commit is never reached.
    call.app.db.run("UPDATE list_todos SET completed = ? WHERE id = ?", completed, id);
    if (item && completed) {
      // Completing the list item changes the task, so the task's own rules hold here too: a
      // person who has left its board, or whose board is archived, cannot change it this way.
      auto row = load_item(call.app, *item);
      // An empty role means the account is not a member of the board. These checks apply even if
      // the task is already done, because follow_list finds that out afterwards.
      if (row && role_of(call.app, row->board_id, call.who.account.id).empty())
        throw forbidden("The linked task is on a board you no longer belong to.");
      if (row && load_board(call.app, row->board_id)->archived_at)
        throw coded(403, "boardArchived", "The linked task is on an archived board.");
      follow_list(call.app, *item);
    }
  }
  tx.commit();
  // Queried again so the reply shows the stored row; a body with neither field returns the item
  // unchanged.
  auto r = call.app.db.prepare("SELECT id, title, completed, item_id FROM list_todos WHERE id = ?");
  r.args(id);
  r.step();
  reply(call, todo_json(r));
}

}  // namespace

// The captured group in a pattern is the id that handlers read with path_part(1), so a new group
// placed before it would shift that number.
void install_evrin_list(httplib::Server& s, App& app) {
  api_route(s, app, "GET", "items/evrin-list/", "", candidates);
  api_route(s, app, "POST", R"(items/([^/]+)/link-evrin-list/)", "", link);
  api_route(s, app, "POST", R"(items/([^/]+)/unlink-evrin-list/)", "", unlink);
  api_route(s, app, "GET", "/api/evrin-list/todos/", "", todos);
  api_route(s, app, "POST", "/api/evrin-list/todos/", "", add_todo);
  api_route(s, app, "PATCH", R"(/api/evrin-list/todos/([^/]+)/)", "", change_todo);
}

}  // namespace suite
