/*
 * Serves the routes that list, add, rename, reorder and delete the categories of a board.
 * install_categories binds each route to a handler, which takes the request body, the caller and
 * the database from one Call. Handlers that write first check the caller's access and that the
 * board is writable, then make their changes inside a Transaction and answer only after commit.
 * Refusals are thrown, and one thrown while a Transaction is open rolls it back.
 */
#include "server/src/store.h"
#include "server/src/util.h"

#include <set>

namespace suite {
namespace {

constexpr std::size_t CATEGORY_NAME_MAX = 80;

// Filled by position from query rows, so every SELECT behind it names id, board_id, position, name
// in this order. The first three share a type, so a swapped pair would still compile.
struct Category {
  std::int64_t id = 0, board_id = 0, position = 0;
  std::string name;
};

json category_json(const Category& c) {
  return {{"categoryId", id_text(c.id)},
          {"boardId", id_text(c.board_id)},
          {"name", c.name},
          {"position", c.position}};
}

// Rows with equal positions fall back to id order, which keeps the order the same on every read.
std::vector<Category> board_categories(App& app, std::int64_t board_id) {
  auto s = app.db.prepare(
      "SELECT id, board_id, position, name FROM categories WHERE board_id = ? ORDER BY position, id");
  s.args(board_id);
  std::vector<Category> out;
  while (s.step()) out.push_back({s.i64(0), s.i64(1), s.i64(2), s.text(3)});
  return out;
}

// The board id comes from the stored row, not from the request, so access can only be checked once
// the row is read. An id that cannot be parsed and one that matches no row carry the same message.
Category category_for(Call& call, const std::string& id_text_) {
  auto s = call.app.db.prepare("SELECT id, board_id, position, name FROM categories WHERE id = ?");
  s.args(parse_id(id_text_, "That category could not be found."));
  if (!s.step()) throw not_found("That category could not be found.");
  Category c{s.i64(0), s.i64(1), s.i64(2), s.text(3)};
  board_for(call, c.board_id);  // the caller must belong to its board
  return c;
}

// Returns the trimmed name or throws an error on the name field. `except` is the category being
// renamed, which must not clash with itself; create passes 0, an id AUTOINCREMENT never hands out.
std::string checked_name(Call& call, std::int64_t board_id, std::int64_t except) {
  if (!call.body.is_object() || !call.body.contains("name") || !call.body["name"].is_string())
    throw field_error("name", "Give the category a name.");
  const std::string name = trim(call.body["name"].get<std::string>());
  if (name.empty()) throw field_error("name", "Give the category a name.");
  if (code_points(name) > CATEGORY_NAME_MAX)
    throw field_error("name", "A category name can be at most 80 characters.");
  // Both sides are trimmed and case-folded, so " design " is refused while "Design" exists.
  for (const auto& c : board_categories(call.app, board_id))
    if (c.id != except && fold_case(trim(c.name)) == fold_case(name))
      throw field_error("name", "This board already has a category named \xE2\x80\x9C" + c.name +
                                    "\xE2\x80\x9D.");
  return name;
}

void list(Call& call) {
  // The join keeps only boards where the caller is an active member, so no separate board check is
  // needed.
  auto s = call.app.db.prepare(
      "SELECT c.id, c.board_id, c.position, c.name FROM categories c "
      "JOIN board_members m ON m.board_id = c.board_id "
      "WHERE m.account_id = ? AND m.active = 1 ORDER BY c.board_id, c.position, c.id");
  s.args(call.who.account.id);
  json out = json::array();
  while (s.step()) {
    json c = category_json({s.i64(0), s.i64(1), s.i64(2), s.text(3)});
    if (call.app.opt.older) c.erase("position");
    out.push_back(std::move(c));
  }
  reply(call, out);
}

void create(Call& call) {
  if (!call.body.is_object() || !call.body.contains("boardId"))
    throw field_error("boardId", "Choose a board.");
  // The id may arrive as a text or a bare number: 12 is dumped to "12", so both forms reach
  // parse_id alike.
  const std::string board_text =
      call.body["boardId"].is_string() ? call.body["boardId"].get<std::string>()
                                       : call.body["boardId"].dump();
  const Board b = board_for(call, parse_id(board_text, "That board could not be found."));
  require_writable(b);
  const std::string name = checked_name(call, b.id, 0);
  Transaction tx(call.app.db);
  const auto id = create_category(call.app, b.id, name);
  touch_board(call.app, b.id);
  tx.commit();
  // create_category hands back only an id, so the row is read again to answer with its stored
  // position.
  for (const auto& c : board_categories(call.app, b.id))
    if (c.id == id) return reply(call, category_json(c), 201);
}

void rename(Call& call) {
  Category c = category_for(call, call.path_part(1));
  require_writable(*load_board(call.app, c.board_id));
  // Passing its own id lets a category change only its letter case, "design" to "Design".
  c.name = checked_name(call, c.board_id, c.id);
  Transaction tx(call.app.db);
  call.app.db.run("UPDATE categories SET name = ? WHERE id = ?", c.name, c.id);
  touch_board(call.app, c.board_id);
  tx.commit();
  reply(call, category_json(c));
}

void reorder(Call& call) {
  const Board b = board_for(call, parse_id(call.path_part(1)));
  require_writable(b);
  // A missing key gives null, which the array test refuses like any other wrong type.
  const json& ids = call.body.is_object() ? call.body["categoryIds"] : json();
  if (!ids.is_array()) throw field_error("categoryIds", "Send every category of the board once.");
  std::set<std::string> have, sent;
  for (const auto& c : board_categories(call.app, b.id)) have.insert(id_text(c.id));
  std::vector<std::string> order;
  for (const auto& v : ids) {
    // A repeat or a non-text empties `sent`, so it cannot match: on a board with categories 3 and
    // 4, sending "3", "3" ends in the 409 below.
    if (!v.is_string() || !sent.insert(v.get<std::string>()).second) {
      sent.clear();
      break;
    }
    order.push_back(v.get<std::string>());
  }
  // Ids are compared as texts, so one that names nothing is a change, not a missing route.
  if (sent != have || order.size() != have.size())
    throw coded(409, "categoriesChanged",
                "The categories of this board changed. Reload and try again.");
  Transaction tx(call.app.db);
  // Positions restart at 0 without gaps: "7", "3", "5" get 0, 1 and 2.
  for (std::size_t i = 0; i < order.size(); ++i)
    call.app.db.run("UPDATE categories SET position = ? WHERE id = ?", static_cast<std::int64_t>(i),
                    parse_id(order[i]));
  touch_board(call.app, b.id);
  tx.commit();
  call.res.status = 204;
}

void remove(Call& call) {
  const Category c = category_for(call, call.path_part(1));
  require_writable(*load_board(call.app, c.board_id));
  const std::string move_to = call.query("moveTo");
  // Opened before the count because it takes the write lock at once, so no other connection can
  // add items between counting and deleting.
  Transaction tx(call.app.db);
  std::int64_t moved = 0;
  if (move_to.empty()) {
    const auto tasks = call.app.db.scalar(
        "SELECT COUNT(*) FROM items WHERE category_id = ? AND kind = 'task'", c.id);
    const auto notes = call.app.db.scalar(
        "SELECT COUNT(*) FROM items WHERE category_id = ? AND kind = 'note'", c.id);
    if (*tasks + *notes > 0)
      throw coded(409, "categoryNotEmpty",
                  "This category still holds work. Choose where its tasks and notes go.",
                  json{{"taskCount", *tasks}, {"noteCount", *notes}});
  } else {
    std::int64_t target = 0;
    // A text that is no id is reported on moveTo, just like a category of another board.
    try {
      target = parse_id(move_to);
    } catch (const ApiError&) {
      throw field_error("moveTo", "Choose another category on this board.");
    }
    bool found = false;
    for (const auto& other : board_categories(call.app, c.board_id))
      if (other.id == target && other.id != c.id) found = true;
    if (!found) throw field_error("moveTo", "Choose another category on this board.");
    // Items must leave first: items.category_id refers to categories without a cascade, so the
    // delete would fail while any remain.
    call.app.db.run("UPDATE items SET category_id = ? WHERE category_id = ?", target, c.id);
    // Read before the DELETE, which would replace this count with its own.
    moved = call.app.db.changes();
  }
  call.app.db.run("DELETE FROM categories WHERE id = ?", c.id);
  touch_board(call.app, c.board_id);
  tx.commit();
  json remaining = json::array();
  for (const auto& other : board_categories(call.app, c.board_id))
    remaining.push_back(category_json(other));
  reply(call, {{"deletedCategoryId", id_text(c.id)}, {"movedItems", moved}, {"categories", remaining}});
}

}  // namespace

void install_categories(httplib::Server& s, App& app) {
  api_route(s, app, "GET", "categories/", "", list);
  api_route(s, app, "POST", "categories/", "", create);
  api_route(s, app, "PATCH", R"(categories/([^/]+)/)", "", rename);
  api_route(s, app, "DELETE", R"(categories/([^/]+)/)", "categoryDelete", remove);
  api_route(s, app, "POST", R"(boards/([^/]+)/categories/order/)", "categoryOrder", reorder);
}

}  // namespace suite
