/*
 * Serves the routes that list, create, change, delete and move items. The writing routes check the
 * caller and the body first, then open a Transaction in which they change rows, record events and
 * call touch_board before the commit. Creating and changing answer with the item's record, read
 * back after the commit; deleting and moving answer with a bare 204. Listing writes no items and
 * reuses a kept answer while the board's stamp stays the same. A change also compares field group
 * versions, so that two people editing one task do not overwrite each other unseen.
 */
#include "server/src/item_access.h"
#include "server/src/util.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace suite {
namespace {

constexpr std::size_t REASON_MAX = 500;

// The title is trimmed before it is measured, and measured in code points, so accented letters do
// not use up the limit faster. allow_empty serves create, where a linked list item can supply the
// title instead.
std::string checked_title(const json& v, bool allow_empty) {
  if (!v.is_string()) throw field_error("titleMarkdown", "Give the task a title");
  const std::string t = trim(v.get<std::string>());
  if (t.empty() && !allow_empty) throw field_error("titleMarkdown", "Give the task a title");
  if (code_points(t) > ITEM_TITLE_MAX)
    throw field_error("titleMarkdown", "A title can be at most 500 characters.");
  return t;
}

// The same check wherever notes are written.
std::string checked_notes(const json& v) {
  if (!v.is_string()) throw field_error("descriptionMarkdown", "The notes must be text.");
  // The limit for notes is in bytes, unlike that of titles, and is checked by reference before the
  // text is copied. The notes are returned untrimmed.
  if (v.get_ref<const std::string&>().size() > DESCRIPTION_MAX_BYTES)
    throw field_error("descriptionMarkdown", DESCRIPTION_TOO_LONG);
  return v.get<std::string>();
}

// A category that does not exist and one on another board get the same error. Passing the id back
// lets a caller use the check as an expression.
std::int64_t category_on(App& app, std::int64_t board_id, std::int64_t category_id) {
  auto b = app.db.scalar("SELECT board_id FROM categories WHERE id = ?", category_id);
  if (!b || *b != board_id) throw field_error("categoryId", "Choose a category on this board.");
  return category_id;
}

// Only its uploader puts an image on a task. Another person's image is named as missing, so
// that no one learns which ids exist; a task keeping the image it has is no new use of it.
void check_icon_usable(Call& call, std::int64_t icon_id, std::optional<std::int64_t> current = {}) {
  if (current && *current == icon_id) return;
  if (!call.app.db.scalar("SELECT id FROM icons WHERE id = ? AND uploader_id = ?", icon_id,
                          call.who.account.id))
    throw field_error("iconId", "That image could not be found.");
}

std::string checked_icon_name(const json& v) {
  if (!v.is_string() || trim(v.get<std::string>()).empty() || v.get<std::string>().size() > 64)
    throw field_error("iconName", "Choose one of the built-in icons.");
  return trim(v.get<std::string>());
}

void list(Call& call) {
  const auto board_id = parse_id(call.query("boardId"), "That board could not be found.");
  // Called for its check alone, and ahead of the kept answer: the key below names no account, so
  // one kept answer serves all callers who get past this line.
  board_for(call, board_id);
  const bool archived = call.query("includeArchived") == "1" || call.query("includeArchived") == "true";
  App& app = call.app;
  const std::string key = "items " + id_text(board_id) + (archived ? " all" : " live");
  // The stamp is taken before the items are read, so an answer is not filed under a stamp newer
  // than its contents.
  const Stamp stamp = app.board_stamp(board_id);
  if (auto kept = app.answers.find(key, stamp, now_ms())) {
    call.done_with_db();
    return reply_cached(call, *kept);
  }
  const auto items = load_items(app, board_id, archived);
  const auto names = account_names(app);
  // The last query is done; rolling up and building the JSON work on what is already in memory.
  call.done_with_db();

  // Progress always rolls up over the live items, whatever the list shows.
  std::vector<ItemRow> live;
  if (archived)
    std::copy_if(items.begin(), items.end(), std::back_inserter(live),
                 [](const ItemRow& it) { return !it.archived_at; });
  // live is filled only when archived items were asked for. Otherwise load_items has already left
  // them out and items can be used as it is.
  const auto progress = effective_progress(archived ? live : items);
  json out = json::array();
  for (const auto& it : items) {
    // Archived items are not in the roll-up, so they are listed with an unknown effective
    // progress.
    auto p = progress.find(it.id);
    out.push_back(item_json(app, it, p == progress.end() ? std::nullopt : p->second, names, false));
  }
  auto answer = std::make_shared<const CachedAnswer>(out.dump());
  app.answers.keep(key, stamp, answer);
  reply_cached(call, *answer);
}

void create(Call& call) {
  const json& b = call.body;
  if (!b.is_object()) throw ApiError(400, json{{"detail", "Send the new task."}});
  const auto board_id = body_id(b, "boardId", "Choose a board.");
  if (!board_id) throw field_error("boardId", "Choose a board.");
  const Board board = board_for(call, *board_id);
  require_writable(board);

  std::string kind = "task";
  if (b.contains("kind") && !b["kind"].is_null()) {
    if (!b["kind"].is_string() || (b["kind"] != "task" && b["kind"] != "note"))
      throw field_error("kind", "An item is a task or a note.");
    kind = b["kind"].get<std::string>();
  }

  std::optional<std::int64_t> category = body_id(b, "categoryId", "Choose a category on this board.");
  const auto parent_id = body_id(b, "parentId", "Choose a parent in this category.");
  if (parent_id) {
    // The parent must be a live task on the same board, not linked to a list item and not
    // finished. The first two cases share one message with a parent that does not exist.
    auto parent = load_item(call.app, *parent_id);
    if (!parent || parent->board_id != board.id || parent->archived_at)
      throw field_error("parentId", "Choose a parent in this category.");
    if (parent->kind != "task") throw field_error("parentId", "Notes cannot have subtasks.");
    if (parent->list_todo_id)
      throw field_error("parentId", "Unlink the EvrinList item to add subtasks.");
    if (finished_status(parent->status))
      throw field_error("parentId", "Reopen this task to add a subtask.");
    // A subtask always lives in its parent's category.
    if (category && *category != parent->category_id)
      throw field_error("parentId", "Choose a parent in this category.");
    // The client may leave categoryId out for a subtask, as the parent's is used; one that is sent
    // must agree with it.
    category = parent->category_id;
  }
  if (!category) throw field_error("categoryId", "Choose a category on this board.");
  category_on(call.app, board.id, *category);

  std::optional<std::int64_t> todo;
  std::string title;
  std::string status = "todo";
  if (b.contains("evrinListTodoId") && !b["evrinListTodoId"].is_null()) {
    if (!b["evrinListTodoId"].is_number_integer())
      throw field_error("evrinListTodoId", "Choose an EvrinList item.");
    if (kind != "task") throw field_error("evrinListTodoId", "Only a task can be linked.");
    // Only an unlinked list item of the caller's own account is found, so a missing one, another
    // person's and one already linked are all refused alike.
    auto s = call.app.db.prepare(
        "SELECT id, title, completed FROM list_todos WHERE id = ? AND account_id = ? "
        "AND item_id IS NULL");
    s.args(b["evrinListTodoId"].get<std::int64_t>(), call.who.account.id);
    if (!s.step())
      throw field_error("evrinListTodoId", "That EvrinList item is not yours to link, or is linked already.");
    todo = s.i64(0);
    title = s.text(1);
    // A list item that is already completed makes a task that starts as done, and the insert below
    // then sets completed_at to the time of creation.
    if (s.i64(2) != 0) status = "done";
    // A title sent along wins over the list item's. One that is empty or only blanks counts as not
    // sent.
    const std::string given = b.contains("titleMarkdown") ? checked_title(b["titleMarkdown"], true) : "";
    if (!given.empty()) title = given;
  } else {
    // A missing title is passed on as JSON null, which checked_title refuses because it is not a
    // string.
    title = checked_title(b.contains("titleMarkdown") ? b["titleMarkdown"] : json(), false);
  }

  std::string description;
  if (b.contains("descriptionMarkdown") && !b["descriptionMarkdown"].is_null())
    description = checked_notes(b["descriptionMarkdown"]);
  std::optional<std::int64_t> icon_id = body_id(b, "iconId", "That image could not be found.");
  if (icon_id) check_icon_usable(call, *icon_id);
  std::optional<std::string> icon_name;
  // With an image given the built-in name is not even read here, whereas patch refuses a request
  // that names both.
  if (!icon_id && b.contains("iconName") && !b["iconName"].is_null())
    icon_name = checked_icon_name(b["iconName"]);

  // The task and its list item point at each other, so both updates share one transaction and
  // neither half of the link is stored alone.
  Transaction tx(call.app.db);
  const auto now = now_ms();
  call.app.db.run(
      "INSERT INTO items (board_id, category_id, parent_id, kind, title, description, status, "
      "icon_id, icon_name, list_todo_id, creator_id, creator_override, updated_by_id, "
      "updated_by_override, created_at, updated_at, completed_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      board.id, *category, parent_id, kind, title, description, status, icon_id, icon_name, todo,
      call.who.account.id, call.who.override_name, call.who.account.id, call.who.override_name, now,
      now, status == "done" ? std::optional<std::int64_t>(now) : std::nullopt);
  // Read straight after the insert, before the calls below can insert rows of their own and change
  // the last id.
  const auto id = call.app.db.last_id();
  if (todo) call.app.db.run("UPDATE list_todos SET item_id = ? WHERE id = ?", id, *todo);
  record_event(call.app, board.id, id, title, "created", json::object(), {&call.who, ""});
  if (todo) record_event(call.app, board.id, id, title, "linked", json::object(), {&call.who, ""});
  touch_board(call.app, board.id);
  tx.commit();
  // The record is read after touch_board and the commit, so its progress is worked out over a
  // board that includes the new item.
  reply(call, item_record(call.app, id), 201);
}

// One field of a patch: the group it is versioned in and the event it records.
struct FieldInfo {
  const char* field;
  const char* group;
  const char* action;
};
// Fields of one group share one version. Changing percentComplete moves "state" on, so a client
// that still holds the older "state" version is refused when it then changes status. No field
// belongs to "lifecycle", which move raises instead.
const FieldInfo FIELDS[] = {
    {"titleMarkdown", "title", "title"},      {"descriptionMarkdown", "description", "description"},
    {"status", "state", "status"},            {"statusReason", "state", "reason"},
    {"percentComplete", "state", "percent"},  {"flagged", "flag", "flag"},
    {"priority", "priority", "priority"},     {"dueAt", "dueDate", "due"},
    {"iconId", "icon", "icon"},               {"iconName", "icon", "icon"},
};

const FieldInfo* field_info(const std::string& name) {
  for (const auto& f : FIELDS)
    if (name == f.field) return &f;
  return nullptr;
}

// Versions are compared as text, so a client may send 3, 3.0 or "3" and all match version 3. Other
// values give their JSON text, such as null, which equals no version number.
std::string version_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return std::to_string(static_cast<std::int64_t>(v.get<double>()));
  return v.dump();
}

// Goes through the changes twice: the first pass only checks them and gathers their groups, the
// second writes those that differ from the stored item. The version check stands between the two,
// so a refused request leaves the task untouched.
void patch(Call& call) {
  Board board;
  const ItemRow item = item_for(call, call.path_part(1), &board);
  require_writable(board);
  const json& b = call.body;
  if (!b.is_object() || !b.contains("changes") || !b["changes"].is_object())
    throw ApiError(400, json{{"detail", "Send the changes of the task."}});
  const json& changes = b["changes"];
  // Versions are optional: without them this is an empty object, no group is compared and the
  // change is applied to whatever is stored.
  const json expected = b.contains("expectedVersions") && b["expectedVersions"].is_object()
                            ? b["expectedVersions"]
                            : json::object();

  // Every change is checked before anything is written.
  std::vector<std::string> touched;
  for (auto& [name, value] : changes.items()) {
    const FieldInfo* f = field_info(name);
    if (!f) throw field_error(name, "That field cannot be changed.");
    if (name == "titleMarkdown") checked_title(value, false);
    else if (name == "descriptionMarkdown") checked_notes(value);
    else if (name == "status") {
      if (!value.is_string() || !valid_status(value.get<std::string>()))
        throw field_error(name, "Choose one of the statuses.");
    } else if (name == "statusReason") {
      if (!value.is_string() || code_points(value.get<std::string>()) > REASON_MAX)
        throw field_error(name, "A status reason can be at most 500 characters.");
    } else if (name == "percentComplete") {
      if (!value.is_null() && (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 100))
        throw field_error(name, "Percent complete is a number from 0 to 100.");
    } else if (name == "flagged") {
      if (!value.is_boolean()) throw field_error(name, "The flag is true or false.");
    } else if (name == "priority") {
      const std::int64_t lo = call.app.opt.older ? 1 : 0, hi = call.app.opt.older ? 3 : 4;
      if (!value.is_number_integer() || value.get<std::int64_t>() < lo || value.get<std::int64_t>() > hi)
        throw field_error(name, call.app.opt.older ? "Choose a priority from 1 to 3."
                                                   : "Choose a priority from 0 to 4.");
    } else if (name == "dueAt") {
      if (!value.is_null() && (!value.is_string() || !parse_iso_time(value.get<std::string>())))
        throw field_error(name, "The due date is not a date and time.");
    } else if (name == "iconId") {
      if (!value.is_null())
        check_icon_usable(call, *body_id(changes, "iconId", "That image could not be found."), item.icon_id);
    } else if (name == "iconName") {
      if (!value.is_null()) checked_icon_name(value);
    }
    // Several fields can belong to one group; it is listed once, so a conflict names it once.
    if (std::find(touched.begin(), touched.end(), f->group) == touched.end())
      touched.push_back(f->group);
  }

  // A task shows one icon: an image or a built-in one, never both.
  const bool image_given = changes.contains("iconId") && !changes["iconId"].is_null();
  const bool builtin_given = changes.contains("iconName") && !changes["iconName"].is_null();
  if (image_given && builtin_given)
    throw field_error("iconName", "Choose an uploaded image or a built-in icon, not both.");

  // A group someone else moved on since the edit began is refused, and only those are named.
  std::vector<std::string> checked = touched;
  // Checked whatever the fields are, so an edit begun before the task was moved is refused when
  // the client sent its "lifecycle" version.
  checked.push_back("lifecycle");
  json stale = json::array();
  // With "title" stored at 4 and the client sending 3, the texts "3" and "4" differ and "title" is
  // reported. A group the client sent no version for is passed over.
  for (const auto& g : checked)
    if (expected.contains(g) && version_text(expected[g]) != std::to_string(item.versions.at(g)))
      stale.push_back(g);
  if (!stale.empty())
    throw coded(409, "fieldConflict", "Someone else changed this task. Check it and save again.",
                json{{"conflictingGroups", stale}});

  Transaction tx(call.app.db);
  auto& db = call.app.db;
  const auto now = now_ms();
  std::vector<std::string> moved_groups;
  // Called only for a value that really changed. Each field records an event of its own, but its
  // group is gathered once: a new reason and a new percentage give two events and raise "state" by
  // one.
  auto note = [&](const FieldInfo* f, const json& detail) {
    if (std::find(moved_groups.begin(), moved_groups.end(), f->group) == moved_groups.end())
      moved_groups.push_back(f->group);
    record_event(call.app, board.id, item.id, item.title, f->action, detail, {&call.who, ""});
  };
  // Outlives the loop because the linked list item is dealt with after it. Without a status in the
  // changes it stays equal to the stored one.
  std::string new_status = item.status;
  for (auto& [name, value] : changes.items()) {
    const FieldInfo* f = field_info(name);
    if (name == "titleMarkdown") {
      const std::string t = checked_title(value, false);
      // A value equal to the stored one skips the note at the end of the loop, so sending an
      // unchanged field raises no version and records no event. The other fields do the same.
      if (t == item.title) continue;
      db.run("UPDATE items SET title = ? WHERE id = ?", t, item.id);
    } else if (name == "descriptionMarkdown") {
      if (value.get<std::string>() == item.description) continue;
      db.run("UPDATE items SET description = ? WHERE id = ?", value.get<std::string>(), item.id);
    } else if (name == "status") {
      new_status = value.get<std::string>();
      if (new_status == item.status) continue;
      // completed_at follows the status: it is set when the task becomes done and cleared by a
      // change to any other status, cancelled and skipped included.
      db.run("UPDATE items SET status = ?, completed_at = ? WHERE id = ?", new_status,
             new_status == "done" ? std::optional<std::int64_t>(now) : std::nullopt, item.id);
      note(f, json{{"from", item.status}, {"to", new_status}});
      // The status has recorded its own event with the old and new value, so it must not reach the
      // plain note below.
      continue;
    } else if (name == "statusReason") {
      if (value.get<std::string>() == item.status_reason) continue;
      db.run("UPDATE items SET status_reason = ? WHERE id = ?", value.get<std::string>(), item.id);
    } else if (name == "percentComplete") {
      std::optional<double> p;
      // Rounded to one decimal before it is compared: 33.34 becomes 33.3 and is no change when
      // 33.3 is stored. A null leaves p empty and takes the stored percentage away.
      if (!value.is_null()) p = std::round(value.get<double>() * 10.0) / 10.0;
      if (p == item.percent) continue;
      db.run("UPDATE items SET percent_complete = ? WHERE id = ?", p, item.id);
    } else if (name == "flagged") {
      if (value.get<bool>() == item.flagged) continue;
      db.run("UPDATE items SET flagged = ? WHERE id = ?", value.get<bool>(), item.id);
    } else if (name == "priority") {
      if (value.get<std::int64_t>() == item.priority) continue;
      db.run("UPDATE items SET priority = ? WHERE id = ?", value.get<std::int64_t>(), item.id);
    } else if (name == "dueAt") {
      std::optional<std::int64_t> due;
      // The first pass has already refused text that parse_iso_time cannot read, so an empty
      // result here comes from a null, which removes the due date.
      if (!value.is_null()) due = parse_iso_time(value.get<std::string>());
      if (due == item.due_at) continue;
      db.run("UPDATE items SET due_at = ? WHERE id = ?", due, item.id);
    } else if (name == "iconId" || name == "iconName") {
      continue;  // both name one icon, applied together below
    }
    note(f, json::object());
  }
  if (changes.contains("iconId") || changes.contains("iconName")) {
    // The one given names the icon; nulls alone take it away. Which of the two comes first in
    // the changes must not matter.
    std::optional<std::int64_t> image;
    std::optional<std::string> builtin;
    if (image_given) image = body_id(changes, "iconId", "That image could not be found.");
    if (builtin_given) builtin = checked_icon_name(changes["iconName"]);
    // Both columns are compared and written together. When a task showing an image is given a
    // built-in name, image is empty and builtin is set, so the same UPDATE clears icon_id.
    if (image != item.icon_id || builtin != item.icon_name) {
      db.run("UPDATE items SET icon_id = ?, icon_name = ? WHERE id = ?", image, builtin, item.id);
      note(field_info(image_given ? "iconId" : "iconName"), json::object());
    }
  }
  // When every value sent was already stored, the revision, the updated time and the board stay as
  // they are, and the answer is simply the current record.
  if (!moved_groups.empty()) {
    mark_updated(call, item.id, moved_groups);
    // Completing a linked task completes its list item; reopening one leaves the other be.
    if (item.list_todo_id && new_status != item.status && new_status == "done")
      db.run("UPDATE list_todos SET completed = 1 WHERE id = ?", *item.list_todo_id);
    touch_board(call.app, board.id);
  }
  tx.commit();
  reply(call, json{{"item", item_record(call.app, item.id)}});
}

void remove(Call& call) {
  Board board;
  const ItemRow item = item_for(call, call.path_part(1), &board);
  require_writable(board);
  require_manage(call, board, item);
  // board_nodes includes archived items, so archived subtasks are deleted with the task rather
  // than left without a parent.
  const auto ids = subtree(*board_nodes(call.app, board.id), item.id);
  Transaction tx(call.app.db);
  // Children go before their parents.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    // A linked list item outlives its task. Clearing item_id lets it be linked again, as create
    // accepts only those without one.
    call.app.db.run("UPDATE list_todos SET item_id = NULL WHERE item_id = ?", *it);
    call.app.db.run("DELETE FROM items WHERE id = ?", *it);
  }
  // The event uses the title from the copy loaded at the start, since the row is gone by now.
  // removedItems counts the task itself: one with two subtasks gives 3.
  record_event(call.app, board.id, item.id, item.title, "deleted",
               json{{"removedItems", static_cast<std::int64_t>(ids.size())}}, {&call.who, ""});
  touch_board(call.app, board.id);
  tx.commit();
  call.res.status = 204;
}

void move(Call& call) {
  Board from;
  const ItemRow item = item_for(call, call.path_part(1), &from);
  require_writable(from);
  require_manage(call, from, item);
  const auto target_id = body_id(call.body, "boardId", "Choose a board to move the task to.");
  if (!target_id) throw field_error("boardId", "Choose a board to move the task to.");
  Board to;
  try {
    // Any ApiError from the target board becomes an error on boardId, so the client can show it
    // beside that field and does not take it for a problem with the task itself.
    to = board_for(call, *target_id);
  } catch (const ApiError&) {
    throw field_error("boardId", "Choose a board to move the task to.");
  }
  require_writable(to);
  const auto category = body_id(call.body, "categoryId", "Choose a category on this board.");
  if (!category) throw field_error("categoryId", "Choose a category on this board.");
  category_on(call.app, to.id, *category);
  // Nothing to do only when the task is already top level in that category. A subtask sent to its
  // own category goes on, because the move takes it out from under its parent.
  if (to.id == from.id && *category == item.category_id && !item.parent_id) {
    call.res.status = 204;
    return;
  }
  // The ids are gathered before anything is written, while the items still belong to the old
  // board.
  const auto ids = subtree(*board_nodes(call.app, from.id), item.id);
  Transaction tx(call.app.db);
  // The task becomes top level in the target and takes its whole subtree along.
  call.app.db.run("UPDATE items SET parent_id = NULL WHERE id = ?", item.id);
  // Only the moved task loses its parent; the links below it stay. All of them get the new board
  // and category, which keeps subtasks in their parent's category, and each has its own
  // "lifecycle" version raised.
  for (auto id : ids) {
    call.app.db.run("UPDATE items SET board_id = ?, category_id = ? WHERE id = ?", to.id, *category, id);
    mark_updated(call, id, {"lifecycle"});
  }
  record_event(call.app, to.id, item.id, item.title, "moved",
               json{{"fromBoardId", id_text(from.id)}, {"toBoardId", id_text(to.id)},
                    {"categoryId", id_text(*category)}},
               {&call.who, ""});
  // The old board has lost items and the target has gained them, so both are touched. For a move
  // within one board a single call is enough.
  touch_board(call.app, from.id);
  if (to.id != from.id) touch_board(call.app, to.id);
  tx.commit();
  call.res.status = 204;
}

}  // namespace

void install_items(httplib::Server& s, App& app) {
  api_route(s, app, "GET", "items/", "", list);
  api_route(s, app, "POST", "items/", "", create);
  // The group in the pattern is the item's id, which the handlers read as path_part(1).
  api_route(s, app, "PATCH", R"(items/([^/]+)/)", "", patch);
  api_route(s, app, "DELETE", R"(items/([^/]+)/)", "", remove);
  api_route(s, app, "POST", R"(items/([^/]+)/move/)", "", move);
}

}  // namespace suite
