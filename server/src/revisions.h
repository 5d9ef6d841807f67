#pragma once
// Revision numbers of what the list answers show, moved on by the database itself: triggers on
// this connection call back here for every row written, so no route can forget to say that a
// board changed. A number that moves without a visible change only costs one rebuild; one that
// stayed put after a change would serve a stale answer, so every doubt moves a number.
#include "server/src/db.h"

#include <cstdint>
#include <unordered_map>

namespace suite {

class Revisions {
 public:
  // Registers the callback and the triggers on the connection. The triggers are temporary: they
  // live with this connection and never change the stored file.
  void install(Db& db);

  // Each value is read and moved only while the database lock is held.
  // What a board's item list shows: its items, categories and members.
  std::uint64_t board(std::int64_t board_id) const;
  // What any account's board list shows: boards and memberships anywhere.
  std::uint64_t lists() const { return lists_; }
  // Everything: accounts (names, settings) and writes by other processes.
  std::uint64_t epoch() const { return epoch_; }

  // Another process committed to the file since the last look: every answer may have changed.
  // Cheap enough for every request (one pragma).
  void notice_outside_writes(Db& db);

  void board_changed(std::int64_t board_id);
  void everything_changed();

 private:
  std::unordered_map<std::int64_t, std::uint64_t> boards_;
  std::uint64_t lists_ = 1;
  std::uint64_t epoch_ = 1;
  std::int64_t data_version_ = -1;
};

}  // namespace suite
