/*
 * Keeps the database rows for accounts, boards, categories, events and daily samples, and builds
 * JSON from them. Access to a board rests on load_board and role_of, which board_for joins into
 * one check; the require_ functions add conditions by throwing. Both run_auto_archive and
 * board_json take the due date from archives_at, so the date shown and the date acted on agree.
 * Creating an account also creates a board, its moderator and a category. Nothing here opens a
 * transaction, so a caller that needs several writes to stand together must open one.
 */
#include "server/src/store.h"

#include "server/src/item_model.h"
#include "server/src/util.h"

#include <cmath>

namespace suite {

std::int64_t parse_id(const std::string& text, const char* what) {
  // Eighteen digits always fit in 64 bits, so the loop below cannot overflow. Signs and spaces are
  // refused as well, but leading zeros pass: "007" is 7.
  if (text.empty() || text.size() > 18) throw not_found(what);
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw not_found(what);
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string id_text(std::int64_t id) { return std::to_string(id); }

namespace {
// read_board picks these columns by position, so a change of order here must be made there too.
// Callers append their own WHERE.
constexpr const char* BOARD_COLUMNS =
    "SELECT id, title, description, is_system, created_at, updated_at, last_change_at, "
    "archived_at, archive_source, archived_by_name, keep_active FROM boards";

Board read_board(Stmt& s) {
  Board b;
  b.id = s.i64(0);
  b.title = s.text(1);
  b.description = s.text(2);
  b.system = s.i64(3) != 0;
  b.created_at = s.i64(4);
  b.updated_at = s.i64(5);
  b.last_change_at = s.i64(6);
  b.archived_at = s.opt_i64(7);
  b.archive_source = s.text(8);
  b.archived_by_name = s.text(9);
  b.keep_active = s.i64(10) != 0;
  return b;
}

json time_or_null(const std::optional<std::int64_t>& t) {
  return t ? json(iso_time(*t)) : json(nullptr);
}
}  // namespace

std::optional<Board> load_board(App& app, std::int64_t id) {
  auto s = app.db.prepare((std::string(BOARD_COLUMNS) + " WHERE id = ?").c_str());
  s.args(id);
  if (!s.step()) return std::nullopt;
  return read_board(s);
}

std::string role_of(App& app, std::int64_t board_id, std::int64_t account_id) {
  auto s = app.db.prepare(
      "SELECT role FROM board_members WHERE board_id = ? AND account_id = ? AND active = 1");
  s.args(board_id, account_id);
  return s.step() ? s.text(0) : std::string();
}

// A missing board and a board the caller is not an active member of give the same answer, so the
// reply does not reveal which ids exist.
Board board_for(Call& call, std::int64_t board_id) {
  auto b = load_board(call.app, board_id);
  if (!b || role_of(call.app, board_id, call.who.account.id).empty())
    throw not_found("That board could not be found.");
  return *b;
}

// Judges the copy it is given without reading the database again, so a board loaded before
// run_auto_archive may still look writable.
void require_writable(const Board& board) {
  if (board.archived_at)
    throw coded(403, "boardArchived", "This board is archived. Restore it to change anything on it.");
}

void require_moderator(Call& call, const Board& board) {
  if (role_of(call.app, board.id, call.who.account.id) != "moderator")
    throw forbidden("Only a moderator of this board can do that.");
}

// No date means the board is not going to be archived by itself: it already is archived, is kept
// active, is a system board, or a moderator has the switch off.
std::optional<std::int64_t> archives_at(App& app, const Board& board) {
  if (board.archived_at || board.keep_active || board.system) return std::nullopt;
  // Archiving applies only while every active moderator has it switched on.
  auto off = app.db.scalar(
      "SELECT COUNT(*) FROM board_members m JOIN accounts a ON a.id = m.account_id "
      "WHERE m.board_id = ? AND m.active = 1 AND m.role = 'moderator' AND a.auto_archive = 0",
      board.id);
  if (off && *off > 0) return std::nullopt;
  // Counted from the last change, not from creation: a change on the 1st at noon makes the board
  // due on the 8th at noon UTC.
  return board.last_change_at + IDLE_DAYS * DAY;
}

json board_json(App& app, const Board& b, const std::string& role) {
  json j = {{"boardId", id_text(b.id)},
            {"title", b.title},
            {"description", b.description},
            {"isSystem", b.system},
            {"archivedAt", time_or_null(b.archived_at)},
            {"createdAt", iso_time(b.created_at)},
            {"updatedAt", iso_time(b.updated_at)},
            {"memberRole", role}};
  // With the older option these fields are left out altogether rather than sent as null;
  // run_auto_archive does nothing in that mode either.
  if (!app.opt.older) {
    j["archiveSource"] = b.archive_source;
    j["archivedByName"] = b.archived_by_name;
    j["archivesAt"] = time_or_null(archives_at(app, b));
    j["keepActive"] = b.keep_active;
    j["lastChangeAt"] = iso_time(b.last_change_at);
  }
  return j;
}

// Works in two passes: the first sorts the account's unarchived boards into those due now and the
// earliest later date, the second writes. Boards without a date count in neither.
std::optional<std::int64_t> run_auto_archive(App& app, std::int64_t account_id) {
  if (app.opt.older) return std::nullopt;
  std::vector<Board> due;
  std::optional<std::int64_t> next;
  {
    // The inner block ends the SELECT before the updates start, so the rows being read are not
    // changed under it.
    auto s = app.db.prepare(
        (std::string(BOARD_COLUMNS) +
         " WHERE archived_at IS NULL AND id IN (SELECT board_id FROM board_members "
         "WHERE account_id = ? AND active = 1)")
            .c_str());
    s.args(account_id);
    const auto now = now_ms();
    while (s.step()) {
      Board b = read_board(s);
      auto at = archives_at(app, b);
      if (at && *at <= now) {
        // Stamped with the moment the board fell due, not with now: a board due on the 8th and
        // first looked at on the 20th shows the 8th.
        b.archived_at = at;
        due.push_back(b);
      } else if (at && (!next || *at < *next)) {
        next = at;
      }
    }
  }
  for (const auto& b : due)
    app.db.run(
        "UPDATE boards SET archived_at = ?, archive_source = 'auto', archived_by_name = '' "
        "WHERE id = ?",
        *b.archived_at, b.id);
  return next;
}

// Moving last_change_at also puts off the date from archives_at by a full idle period. updated_at
// is left alone.
void touch_board(App& app, std::int64_t board_id) {
  app.db.run("UPDATE boards SET last_change_at = ? WHERE id = ?", now_ms(), board_id);
  record_sample(app, board_id);
}

std::int64_t create_account(App& app, const std::string& username, const std::string& name,
                            const std::string& email) {
  app.db.run("INSERT INTO accounts (username, name, email) VALUES (?, ?, ?)", username, name, email);
  // Read before create_board runs, because its own inserts move the last id on.
  const auto id = app.db.last_id();
  create_board(app, CURRENT_BOARD, "", id, true);
  return id;
}

std::int64_t create_board(App& app, const std::string& title, const std::string& description,
                          std::int64_t creator_id, bool system) {
  const auto now = now_ms();
  app.db.run(
      "INSERT INTO boards (title, description, is_system, created_at, updated_at, last_change_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      title, description, system, now, now, now);
  // Both the membership and the first category need this id, and the membership insert would
  // replace it, so it is saved first.
  const auto id = app.db.last_id();
  app.db.run("INSERT INTO board_members (board_id, account_id, role) VALUES (?, ?, 'moderator')", id,
             creator_id);
  // A board starts with one category, so that work can be added at once.
  create_category(app, id, "General");
  return id;
}

std::int64_t create_category(App& app, std::int64_t board_id, const std::string& name) {
  // One past the highest position, so gaps are not refilled: 0, 1 and 4 give 5. With no categories
  // MAX is NULL, which becomes -1 and gives 0.
  const auto next = app.db.scalar(
      "SELECT COALESCE(MAX(position), -1) + 1 FROM categories WHERE board_id = ?", board_id);
  app.db.run("INSERT INTO categories (board_id, name, position, created_at) VALUES (?, ?, ?, ?)",
             board_id, name, next.value_or(0), now_ms());
  return app.db.last_id();
}

// Loads every account at once, so that events_json can name its actors without a query for each
// row.
Names account_names(App& app) {
  Names names;
  auto s = app.db.prepare("SELECT id, name FROM accounts");
  while (s.step()) names[s.i64(0)] = s.text(1);
  return names;
}

// Null means that no account acted. An account id with no entry in names still gives an object,
// with an empty name.
json actor_json(const Names& names, std::optional<std::int64_t> account_id,
                const std::string& override_name, bool with_id) {
  if (!account_id) return nullptr;
  auto it = names.find(*account_id);
  json j = {{"account", it == names.end() ? std::string() : it->second},
            {"override", override_name}};
  if (with_id) j["accountId"] = id_text(*account_id);
  return j;
}

void record_event(App& app, std::int64_t board_id, std::optional<std::int64_t> item_id,
                  const std::string& item_title, const std::string& action, const json& detail,
                  const EventSource& by) {
  // An actor wins over a source: when by.who is set the source is stored empty, and when it is
  // not, actor_id stays NULL. events_json turns an empty source back into null.
  std::optional<std::int64_t> actor;
  std::string override_name;
  if (by.who) {
    actor = by.who->account.id;
    override_name = by.who->override_name;
  }
  app.db.run(
      "INSERT INTO events (board_id, item_id, item_title, at, action, detail, actor_id, "
      "actor_override, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      board_id, item_id, item_title, now_ms(), action, detail.dump(), actor, override_name,
      by.who ? std::string() : by.source);
}

json events_json(App& app, Stmt& s, bool with_title) {
  const auto names = account_names(app);
  json out = json::array();
  // Columns: id, at, action, detail, actor_id, actor_override, source, item_title, item_id
  while (s.step()) {
    json e = {{"eventId", id_text(s.i64(0))},
              {"at", iso_time(s.i64(1))},
              {"action", s.text(2)},
              {"detail", json::parse(s.text(3), nullptr, false)},
              {"actor", actor_json(names, s.opt_i64(4), s.text(5))}};
    // The parse above is told not to throw, so unreadable detail arrives as a discarded value. An
    // empty object takes its place, and the rest of the list is still answered.
    if (e["detail"].is_discarded()) e["detail"] = json::object();
    const std::string source = s.text(6);
    e["source"] = source.empty() ? json(nullptr) : json(source);
    e["itemId"] = s.null(8) ? json(nullptr) : json(id_text(s.i64(8)));
    if (with_title) e["itemTitle"] = s.text(7);
    out.push_back(std::move(e));
  }
  return out;
}

void record_sample(App& app, std::int64_t board_id) {
  const auto items = board_nodes(app, board_id);
  const auto progress = board_progress(app, board_id, true);
  std::int64_t total = 0, done = 0, known = 0;
  double sum = 0;
  for (const auto& it : *items) {
    // Only unarchived tasks count, in the totals and in the mean alike.
    if (it.archived || it.kind != "task") continue;
    ++total;
    if (it.status == "done") ++done;
    auto p = progress->at(it.id);
    // A task without a progress value is in total but not in the mean: 50, none and 75 give 62.5,
    // stored as 63, with total 3.
    if (p) {
      sum += *p;
      ++known;
    }
  }
  std::optional<double> percent;
  if (known > 0) percent = std::round(sum / static_cast<double>(known));
  // One row per board and UTC day. A later call on the same day overwrites it, so the row ends up
  // holding the day's last state; with no known progress the percentage is NULL.
  app.db.run(
      "INSERT INTO progress_samples (board_id, day, progress, total, done) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (board_id, day) DO UPDATE SET progress = excluded.progress, "
      "total = excluded.total, done = excluded.done",
      board_id, iso_date(now_ms()), percent, total, done);
}

}  // namespace suite
