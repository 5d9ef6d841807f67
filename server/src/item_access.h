#pragma once
// Finding an item for a caller and the permission rules the item routes share.
#include "server/src/item_model.h"

namespace suite {

// The item when the caller belongs to its board; a 404 otherwise.
ItemRow item_for(Call& call, const std::string& id, Board* board = nullptr);
// Moving and deleting a task is for its creator and for the board's moderators.
void require_manage(Call& call, const Board& board, const ItemRow& item);
// An id sent in a body as a text or a number; nullopt for null or a missing member.
std::optional<std::int64_t> body_id(const json& body, const char* field, const char* message);
// The item changed: a new revision, its updated time and who updated it.
void mark_updated(Call& call, std::int64_t item_id, const std::vector<std::string>& groups);
void mark_updated_by(App& app, std::int64_t item_id, const Caller* who,
                     const std::vector<std::string>& groups);

}  // namespace suite
