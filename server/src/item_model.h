#pragma once
// Items as stored and as the API sends them, with the progress rolled up over subtasks.
#include "server/src/store.h"

#include <unordered_map>

namespace suite {

extern const char* const STATUSES[9];
bool valid_status(const std::string& s);
// Done, cancelled, skipped and abandoned.
bool finished_status(const std::string& s);

struct ItemRow {
  std::int64_t id = 0, board_id = 0, category_id = 0;
  std::optional<std::int64_t> parent_id;
  std::string kind, title, description, status, status_reason;
  std::optional<double> percent;
  std::int64_t priority = 2;
  std::optional<std::int64_t> due_at;
  bool flagged = false;
  std::optional<std::int64_t> icon_id;
  std::optional<std::string> icon_name;
  std::optional<std::int64_t> list_todo_id;
  std::optional<std::int64_t> creator_id;
  std::string creator_override;
  std::optional<std::int64_t> updated_by_id;
  std::string updated_by_override;
  std::int64_t created_at = 0, updated_at = 0;
  std::optional<std::int64_t> completed_at, archived_at;
  std::int64_t revision = 1;
  std::map<std::string, std::int64_t> versions;
};

extern const char* const GROUPS[8];

std::vector<ItemRow> load_items(App& app, std::int64_t board_id, bool include_archived);
std::optional<ItemRow> load_item(App& app, std::int64_t item_id);
// Every item of a board, archived ones too, in the order of load_items, as nodes. Kept under
// the board's revision, so that the writes of one request read the board once.
std::shared_ptr<const std::vector<ItemNode>> board_nodes(App& app, std::int64_t board_id);
// The roll-up over all of a board's items or over its live ones, kept with its nodes: a write
// refreshes the day's sample and answers its record from one roll-up.
std::shared_ptr<const Progress> board_progress(App& app, std::int64_t board_id, bool live);
// The rolled-up percentage of every item of one board, by id; nullopt where it is unknown.
Progress effective_progress(const std::vector<ItemNode>& items);
Progress effective_progress(const std::vector<ItemRow>& items);
json item_json(App& app, const ItemRow& item, const std::optional<double>& effective,
               const Names& names, bool with_board);
// The item's record as it stands now, worked out over its board.
json item_record(App& app, std::int64_t item_id);
// The ids of the item and everything below it, the item first, level by level.
std::vector<std::int64_t> subtree(const std::vector<ItemNode>& items, std::int64_t root);

}  // namespace suite
