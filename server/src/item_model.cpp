/*
 * Reads items from the database, rolls progress up from subtasks to parents and shapes the JSON
 * records. Whole rows serve the records, while a slimmer node list serves work over a whole board
 * and is kept in app.kept_nodes with its roll-ups. Those kept values are only as fresh as the
 * board's stamp, which is compared on every read of the nodes. item_record brings the parts
 * together: one row, the progress of its board and the account names.
 */
#include "server/src/item_model.h"

#include "server/src/util.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace suite {

const char* const STATUSES[9] = {"todo",   "inprogress", "paused",  "blocked",  "done",
                                 "failed", "cancelled",  "skipped", "abandoned"};
// The order is that of the v_ columns in ITEM_COLUMNS, because read_item pairs GROUPS[g] with
// column 25 + g. "state" stands at 2 and so reads column 27, v_state.
const char* const GROUPS[8] = {"title", "description", "state", "flag",
                               "priority", "dueDate", "icon", "lifecycle"};

bool valid_status(const std::string& s) {
  for (const char* k : STATUSES)
    if (s == k) return true;
  return false;
}

// "failed" is not among them, so a failed task can still be given subtasks in create.
bool finished_status(const std::string& s) {
  return s == "done" || s == "cancelled" || s == "skipped" || s == "abandoned";
}

namespace {

// read_item takes the columns by position. A column added or moved here shifts every later index
// there, so both must change together.
constexpr const char* ITEM_COLUMNS =
    "SELECT id, board_id, category_id, parent_id, kind, title, description, status, "
    "status_reason, percent_complete, priority, due_at, flagged, icon_id, icon_name, "
    "list_todo_id, creator_id, creator_override, updated_by_id, updated_by_override, created_at, "
    "updated_at, completed_at, archived_at, revision, v_title, v_description, v_state, v_flag, "
    "v_priority, v_due, v_icon, v_lifecycle FROM items";

ItemRow read_item(Stmt& s) {
  ItemRow r;
  r.id = s.i64(0);
  r.board_id = s.i64(1);
  r.category_id = s.i64(2);
  r.parent_id = s.opt_i64(3);
  r.kind = s.text(4);
  r.title = s.text(5);
  r.description = s.text(6);
  r.status = s.text(7);
  r.status_reason = s.text(8);
  r.percent = s.opt_real(9);
  r.priority = s.i64(10);
  r.due_at = s.opt_i64(11);
  r.flagged = s.i64(12) != 0;
  r.icon_id = s.opt_i64(13);
  r.icon_name = s.opt_text(14);
  r.list_todo_id = s.opt_i64(15);
  r.creator_id = s.opt_i64(16);
  r.creator_override = s.text(17);
  r.updated_by_id = s.opt_i64(18);
  r.updated_by_override = s.text(19);
  r.created_at = s.i64(20);
  r.updated_at = s.i64(21);
  r.completed_at = s.opt_i64(22);
  r.archived_at = s.opt_i64(23);
  r.revision = s.i64(24);
  for (int g = 0; g < 8; ++g) r.versions[GROUPS[g]] = s.i64(25 + g);
  return r;
}

// Whole values are sent as integers: 50.0 becomes 50, while 33.3 stays as it is. The 1e15 bound
// keeps the cast well inside the range of int64.
json number(double v) {
  if (std::floor(v) == v && std::fabs(v) < 1e15) return json(static_cast<std::int64_t>(v));
  return json(v);
}

// Unlike finished_status this leaves out "done": a done subtask counts as 100 towards its parent,
// a dropped one does not count at all.
bool drops_out(const std::string& status) {
  return status == "cancelled" || status == "skipped" || status == "abandoned";
}

}  // namespace

std::vector<ItemRow> load_items(App& app, std::int64_t board_id, bool include_archived) {
  std::string sql = std::string(ITEM_COLUMNS) + " WHERE board_id = ?";
  if (!include_archived) sql += " AND archived_at IS NULL";
  // The id settles the order of items created in the same millisecond. board_nodes sorts the same
  // way.
  sql += " ORDER BY created_at, id";
  auto s = app.db.prepare(sql.c_str());
  s.args(board_id);
  std::vector<ItemRow> out;
  while (s.step()) out.push_back(read_item(s));
  return out;
}

std::optional<ItemRow> load_item(App& app, std::int64_t item_id) {
  auto s = app.db.prepare((std::string(ITEM_COLUMNS) + " WHERE id = ?").c_str());
  s.args(item_id);
  if (!s.step()) return std::nullopt;
  return read_item(s);
}

std::shared_ptr<const std::vector<ItemNode>> board_nodes(App& app, std::int64_t board_id) {
  const Stamp stamp = app.board_stamp(board_id);
  // A board not seen before gets an empty entry here, and its null nodes make the next line a
  // miss.
  auto& kept = app.kept_nodes[board_id];
  if (kept.nodes && kept.stamp == stamp) return kept.nodes;
  auto s = app.db.prepare(
      "SELECT id, parent_id, kind, status, percent_complete, archived_at IS NOT NULL FROM items "
      "WHERE board_id = ? ORDER BY created_at, id");
  s.args(board_id);
  auto nodes = std::make_shared<std::vector<ItemNode>>();
  while (s.step()) nodes->push_back({s.i64(0), s.opt_i64(1), s.text(2), s.text(3), s.opt_real(4), s.i64(5) != 0});
  // The whole entry is replaced, which also clears both roll-ups, since they came from the old
  // nodes. A caller still holding the old list keeps it alive through its own pointer.
  kept = {stamp, nodes, nullptr, nullptr};
  return nodes;
}

namespace {
std::vector<ItemNode> live_of(const std::vector<ItemNode>& all) {
  std::vector<ItemNode> out;
  out.reserve(all.size());
  for (const auto& n : all)
    if (!n.archived) out.push_back(n);
  return out;
}
}  // namespace

std::shared_ptr<const Progress> board_progress(App& app, std::int64_t board_id, bool live) {
  const auto nodes = board_nodes(app, board_id);
  // board_nodes must run before this: it replaces the entry when the stamp has moved, so the slots
  // read below belong to the current nodes.
  auto& kept = app.kept_nodes[board_id];
  auto& slot = live ? kept.live_progress : kept.all_progress;
  if (slot) return slot;
  // Without archived items both roll-ups are one.
  const bool any_archived =
      std::any_of(nodes->begin(), nodes->end(), [](const ItemNode& n) { return n.archived; });
  const auto& other = live ? kept.all_progress : kept.live_progress;
  if (!any_archived && other) return slot = other;
  slot = std::make_shared<const Progress>(effective_progress(live ? live_of(*nodes) : *nodes));
  return slot;
}

// Reduces rows to nodes so that both overloads share one calculation. The archived flag is copied
// but plays no part in it; which items count is decided by the list the caller passes.
Progress effective_progress(const std::vector<ItemRow>& items) {
  std::vector<ItemNode> nodes;
  nodes.reserve(items.size());
  for (const auto& it : items)
    nodes.push_back({it.id, it.parent_id, it.kind, it.status, it.percent, it.archived_at.has_value()});
  return effective_progress(nodes);
}

Progress effective_progress(const std::vector<ItemNode>& items) {
  const std::size_t n = items.size();
  std::unordered_map<std::int64_t, std::size_t> index;
  index.reserve(n);
  for (std::size_t i = 0; i < n; ++i) index.emplace(items[i].id, i);
  // Subtasks in the order of the list, each under its parent's place.
  std::vector<std::vector<std::size_t>> children(n);
  // A parent that is not in the list, such as an archived one when only live items are passed, is
  // skipped. Its subtasks still get values of their own.
  for (std::size_t i = 0; i < n; ++i)
    if (items[i].parent_id)
      if (const auto p = index.find(*items[i].parent_id); p != index.end()) children[p->second].push_back(i);
  std::vector<char> counts(n);
  for (std::size_t i = 0; i < n; ++i) counts[i] = items[i].kind == "task" && !drops_out(items[i].status);

  std::vector<char> seen(n, 0);
  std::vector<std::optional<double>> value(n);
  // The depth limit keeps a damaged parent chain from recursing without end; the first visit of
  // an item settles its value, as it always has.
  std::function<std::optional<double>(std::size_t, int)> eval = [&](std::size_t i, int depth) {
    // An item is marked seen only once its value is settled. In a chain that loops, the descent
    // therefore goes on until a done task stops it or depth 65 gives an unknown, which passes back
    // up.
    if (seen[i]) return value[i];
    const ItemNode& it = items[i];
    std::optional<double> v;
    // Notes and dropped tasks have no value of their own, even when a percentage is stored for
    // them.
    if (!counts[i] || depth > 64) {
      v = std::nullopt;
    } else if (it.status == "done") {
      v = 100.0;
    } else {
      // Subtasks that were dropped (cancelled, skipped, abandoned) no longer count towards
      // their parent; one whose progress is unknown makes the parent's unknown too.
      bool any = false, known = true;
      double sum = 0;
      std::size_t counted = 0;
      for (const std::size_t c : children[i]) {
        if (!counts[c]) continue;
        any = true;
        ++counted;
        auto cv = eval(c, depth + 1);
        if (!cv) known = false;
        else sum += *cv;
      }
      // A task with counted subtasks does not use its own percentage, even when theirs leave the
      // result unknown. The stored one applies again once no subtask counts.
      if (any) {
        // The mean is rounded to one decimal: subtasks at 100, 0 and 0 give 33.33, ten times that
        // rounds to 333, and the result is 33.3. A cancelled fourth subtask changes neither the
        // sum nor the count.
        if (known) v = std::round(sum / static_cast<double>(counted) * 10.0) / 10.0;
      } else if (it.percent) {
        v = *it.percent;
      } else if (it.status == "todo") {
        v = 0.0;
      }  // in progress, paused, blocked or failed without a percentage: unknown
    }
    seen[i] = 1;
    value[i] = v;
    return v;
  };
  Progress out;
  out.reserve(n);
  // Starting from each item, not just the top-level ones, gives every id in the list an entry,
  // which item_record relies on.
  for (std::size_t i = 0; i < n; ++i) out[items[i].id] = eval(i, 0);
  return out;
}

json item_json(App& app, const ItemRow& it, const std::optional<double>& effective,
               const Names& names, bool with_board) {
  json icon = nullptr;
  // An uploaded image is looked at first and a built-in name only without one; with neither the
  // icon is sent as null.
  if (it.icon_id)
    icon = {{"kind", "image"},
            {"iconId", id_text(*it.icon_id)},
            {"url", "/api/pellam/icons/" + id_text(*it.icon_id) + "/"}};
  else if (it.icon_name)
    icon = {{"kind", "builtin"}, {"name", *it.icon_name}};
  json versions = json::object();
  for (const auto& [g, v] : it.versions) versions[g] = v;
  json j = {{"itemId", id_text(it.id)},
            {"categoryId", id_text(it.category_id)},
            {"parentId", it.parent_id ? json(id_text(*it.parent_id)) : json(nullptr)},
            {"kind", it.kind},
            {"titleMarkdown", it.title},
            {"descriptionMarkdown", it.description},
            {"status", it.status},
            {"statusReason", it.status_reason},
            {"percentComplete", it.percent ? number(*it.percent) : json(nullptr)},
            {"effectiveProgressPercent", effective ? number(*effective) : json(nullptr)},
            {"priority", it.priority},
            {"dueAt", it.due_at ? json(iso_time(*it.due_at)) : json(nullptr)},
            {"flagged", it.flagged},
            {"icon", icon},
            {"evrinListLinked", it.list_todo_id.has_value()},
            {"evrinListTodoId", it.list_todo_id ? json(*it.list_todo_id) : json(nullptr)},
            {"creator", actor_json(names, it.creator_id, it.creator_override, true)},
            {"createdAt", iso_time(it.created_at)},
            {"updatedAt", iso_time(it.updated_at)},
            {"updatedBy", actor_json(names, it.updated_by_id, it.updated_by_override)},
            {"completedAt", it.completed_at ? json(iso_time(*it.completed_at)) : json(nullptr)},
            {"archivedAt", it.archived_at ? json(iso_time(*it.archived_at)) : json(nullptr)},
            {"fieldVersions", versions},
            {"entityRevision", it.revision}};
  if (with_board) j["boardId"] = id_text(it.board_id);
  (void)app;
  return j;
}

json item_record(App& app, std::int64_t item_id) {
  auto item = load_item(app, item_id);
  if (!item) throw not_found("That task could not be found.");
  // A write answers with one record, but its progress depends on the rest of the board.
  const auto progress = board_progress(app, item->board_id, false);
  // at() throws for an id that is not in the map. The roll-up above covers archived items too, so
  // an archived task is also found.
  return item_json(app, *item, progress->at(item_id), account_names(app), true);
}

// Parents are mapped to their children once and then walked from the root. With 2 and 3 under 1,
// and 4 under 2, the result is 1, 2, 3, 4. Read backwards, an intact tree gives each item after
// everything below it, which remove uses. The root is returned even when it is not in the items.
std::vector<std::int64_t> subtree(const std::vector<ItemNode>& items, std::int64_t root) {
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
  for (const auto& it : items)
    if (it.parent_id) children[*it.parent_id].push_back(it.id);
  std::vector<std::int64_t> out{root};
  std::unordered_set<std::int64_t> taken{root};
  // The list grows as it is read: each id's children go to its end, so no recursion is needed
  // however deep the chain, and an id met twice (a damaged chain) is taken once.
  for (std::size_t at = 0; at < out.size(); ++at) {
    const auto found = children.find(out[at]);
    if (found == children.end()) continue;
    for (const auto id : found->second)
      if (taken.insert(id).second) out.push_back(id);
  }
  return out;
}

}  // namespace suite
