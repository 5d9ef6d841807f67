#include "server/src/revisions.h"

#include <stdexcept>
#include <string>

namespace suite {
namespace {

// board_changed(id) for a board id, everything_changed() for -1.
void moved_on(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* self = static_cast<Revisions*>(sqlite3_user_data(ctx));
  if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER) {
    self->everything_changed();  // a board id that is not a number: play safe
  } else if (const auto id = sqlite3_value_int64(argv[0]); id < 0) {
    self->everything_changed();
  } else {
    self->board_changed(id);
  }
  sqlite3_result_null(ctx);
}

struct Watched {
  const char* table;
  const char* board_column;  // nullptr: a change reaches every answer
};

const Watched WATCHED[] = {
    {"items", "board_id"},
    {"categories", "board_id"},
    {"board_members", "board_id"},
    {"boards", "id"},
    {"accounts", nullptr},
};

std::string trigger_sql(const Watched& w, const char* event) {
  const std::string name = std::string("answer_revision_") + w.table + "_" + event;
  std::string body;
  const std::string ev = event;
  if (!w.board_column) {
    body = "SELECT answer_moved_on(-1);";
  } else {
    if (ev != "insert") body += std::string("SELECT answer_moved_on(old.") + w.board_column + ");";
    if (ev != "delete") body += std::string("SELECT answer_moved_on(new.") + w.board_column + ");";
  }
  std::string when = ev == "insert" ? "INSERT" : ev == "update" ? "UPDATE" : "DELETE";
  return "CREATE TEMP TRIGGER IF NOT EXISTS " + name + " AFTER " + when + " ON main." + w.table +
         " BEGIN " + body + " END";
}

}  // namespace

void Revisions::install(Db& db) {
  if (sqlite3_create_function_v2(db.handle(), "answer_moved_on", 1, SQLITE_UTF8, this, moved_on,
                                 nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error("could not register the revision callback");
  // Whatever was read inside a transaction that is then rolled back may be kept under a
  // revision its writes already moved: after a rollback nothing kept can be trusted.
  sqlite3_rollback_hook(
      db.handle(), [](void* self) { static_cast<Revisions*>(self)->everything_changed(); }, this);
  for (const auto& w : WATCHED)
    for (const char* event : {"insert", "update", "delete"}) db.exec(trigger_sql(w, event).c_str());
  data_version_ = db.scalar("PRAGMA data_version").value_or(0);
}

std::uint64_t Revisions::board(std::int64_t board_id) const {
  const auto at = boards_.find(board_id);
  return at == boards_.end() ? 0 : at->second;
}

void Revisions::board_changed(std::int64_t board_id) {
  ++boards_[board_id];
  ++lists_;
}

void Revisions::everything_changed() {
  ++epoch_;
  ++lists_;
}

void Revisions::notice_outside_writes(Db& db) {
  const auto now = db.scalar("PRAGMA data_version").value_or(0);
  if (now != data_version_) {
    data_version_ = now;
    everything_changed();
  }
}

}  // namespace suite
