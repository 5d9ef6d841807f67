#pragma once
// The records the routes share: accounts, boards with their members, activity events and the
// daily progress samples behind reports.
#include "server/src/app.h"

#include <map>
#include <optional>
#include <vector>

namespace suite {

constexpr const char* CURRENT_BOARD = "Current";
constexpr std::size_t BOARD_TITLE_MAX = 120;
// One limit per field, on every route that writes it. Titles count characters; notes and
// descriptions count bytes, and every member's board list carries each board's description.
constexpr std::size_t ITEM_TITLE_MAX = 500;
constexpr std::size_t DESCRIPTION_MAX_BYTES = 80000;
constexpr const char* DESCRIPTION_TOO_LONG = "Notes can be at most 80,000 bytes long.";
constexpr const char* BOARD_DESCRIPTION_TOO_LONG = "A description can be at most 80,000 bytes long.";
// An active board with no change for this long is archived automatically.
// What the Settings switch promises: "Archive boards after 7 days without changes".
constexpr std::int64_t IDLE_DAYS = 7;

struct Board {
  std::int64_t id = 0;
  std::string title, description;
  bool system = false;
  std::int64_t created_at = 0, updated_at = 0, last_change_at = 0;
  std::optional<std::int64_t> archived_at;
  std::string archive_source, archived_by_name;
  bool keep_active = false;
};

// Ids travel as texts; one that is not a number names nothing.
std::int64_t parse_id(const std::string& text, const char* what = "That could not be found.");
std::string id_text(std::int64_t id);

std::optional<Board> load_board(App& app, std::int64_t id);
// "moderator", "member", or "" when the account is not an active member.
std::string role_of(App& app, std::int64_t board_id, std::int64_t account_id);
// The board when the caller belongs to it; a 404 otherwise, so boards of others stay unseen.
Board board_for(Call& call, std::int64_t board_id);
void require_writable(const Board& board);
void require_moderator(Call& call, const Board& board);
std::optional<std::int64_t> archives_at(App& app, const Board& board);
json board_json(App& app, const Board& board, const std::string& role);
// Archives the caller's boards that have been idle past their date. Answers when the next of
// the others will be, if nothing changes before then.
std::optional<std::int64_t> run_auto_archive(App& app, std::int64_t account_id);
// A change anywhere on the board: its last change moves and today's sample is refreshed.
void touch_board(App& app, std::int64_t board_id);

std::int64_t create_account(App& app, const std::string& username, const std::string& name,
                            const std::string& email);
std::int64_t create_board(App& app, const std::string& title, const std::string& description,
                          std::int64_t creator_id, bool system);
std::int64_t create_category(App& app, std::int64_t board_id, const std::string& name);

using Names = std::map<std::int64_t, std::string>;
Names account_names(App& app);
json actor_json(const Names& names, std::optional<std::int64_t> account_id,
                const std::string& override_name, bool with_id = false);

struct EventSource {
  const Caller* who = nullptr;  // an actor, or
  std::string source;           // "evrinList" or "system" when nobody acted
};
void record_event(App& app, std::int64_t board_id, std::optional<std::int64_t> item_id,
                  const std::string& item_title, const std::string& action, const json& detail,
                  const EventSource& by);
json events_json(App& app, Stmt& rows, bool with_title);

void record_sample(App& app, std::int64_t board_id);

}  // namespace suite
