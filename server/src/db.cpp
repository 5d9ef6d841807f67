#include "server/src/db.h"

#include <exception>
#include <stdexcept>

namespace suite {

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
}

Stmt::~Stmt() { sqlite3_finalize(st_); }

Stmt& Stmt::bind(int i, std::int64_t v) {
  sqlite3_bind_int64(st_, i, v);
  return *this;
}
Stmt& Stmt::bind(int i, double v) {
  sqlite3_bind_double(st_, i, v);
  return *this;
}
Stmt& Stmt::bind(int i, const std::string& v) {
  sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bind(int i, std::nullptr_t) {
  sqlite3_bind_null(st_, i);
  return *this;
}
Stmt& Stmt::bind_blob(int i, const std::string& bytes) {
  sqlite3_bind_blob(st_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

bool Stmt::step() {
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(std::string("SQL step failed: ") + sqlite3_errmsg(db_));
}

bool Stmt::null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
std::int64_t Stmt::i64(int col) const { return sqlite3_column_int64(st_, col); }
double Stmt::real(int col) const { return sqlite3_column_double(st_, col); }
std::string Stmt::text(int col) const {
  const auto* p = sqlite3_column_blob(st_, col);
  const int n = sqlite3_column_bytes(st_, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}
std::optional<std::int64_t> Stmt::opt_i64(int col) const {
  if (null(col)) return std::nullopt;
  return i64(col);
}
std::optional<double> Stmt::opt_real(int col) const {
  if (null(col)) return std::nullopt;
  return real(col);
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (null(col)) return std::nullopt;
  return text(col);
}

Db::Db(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("Could not open the database " + path + ": " + why);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA foreign_keys = ON");
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("SQL failed: " + why);
  }
}

Transaction::Transaction(Db& db) : db_(db), exceptions_(std::uncaught_exceptions()) {
  db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  try {
    db_.exec(std::uncaught_exceptions() > exceptions_ ? "ROLLBACK" : "COMMIT");
  } catch (...) {
    // A failed commit leaves SQLite to roll back on its own; nothing more can be done here.
  }
}

void create_schema(Db& db) {
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  auto_archive INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS device_tokens (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  device TEXT NOT NULL DEFAULT '',
  app TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS auth_codes (
  code_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  challenge TEXT NOT NULL,
  redirect TEXT NOT NULL,
  device TEXT NOT NULL DEFAULT '',
  app TEXT NOT NULL DEFAULT '',
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  csrf TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS boards (
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  is_system INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_change_at INTEGER NOT NULL,
  archived_at INTEGER,
  archive_source TEXT NOT NULL DEFAULT '',
  archived_by_name TEXT NOT NULL DEFAULT '',
  keep_active INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS board_members (
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  role TEXT NOT NULL DEFAULT 'member',
  active INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (board_id, account_id)
);
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY,
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS icons (
  id INTEGER PRIMARY KEY,
  uploader_id INTEGER NOT NULL REFERENCES accounts(id),
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS items (
  id INTEGER PRIMARY KEY,
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  category_id INTEGER NOT NULL REFERENCES categories(id),
  parent_id INTEGER REFERENCES items(id),
  kind TEXT NOT NULL DEFAULT 'task',
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'todo',
  status_reason TEXT NOT NULL DEFAULT '',
  percent_complete REAL,
  priority INTEGER NOT NULL DEFAULT 2,
  due_at INTEGER,
  flagged INTEGER NOT NULL DEFAULT 0,
  icon_id INTEGER REFERENCES icons(id),
  icon_name TEXT,
  list_todo_id INTEGER,
  creator_id INTEGER REFERENCES accounts(id),
  creator_override TEXT NOT NULL DEFAULT '',
  updated_by_id INTEGER REFERENCES accounts(id),
  updated_by_override TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  completed_at INTEGER,
  archived_at INTEGER,
  revision INTEGER NOT NULL DEFAULT 1,
  v_title INTEGER NOT NULL DEFAULT 1,
  v_description INTEGER NOT NULL DEFAULT 1,
  v_state INTEGER NOT NULL DEFAULT 1,
  v_flag INTEGER NOT NULL DEFAULT 1,
  v_priority INTEGER NOT NULL DEFAULT 1,
  v_due INTEGER NOT NULL DEFAULT 1,
  v_icon INTEGER NOT NULL DEFAULT 1,
  v_lifecycle INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS items_board ON items(board_id);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY,
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  item_id INTEGER,
  item_title TEXT NOT NULL DEFAULT '',
  at INTEGER NOT NULL,
  action TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '{}',
  actor_id INTEGER REFERENCES accounts(id),
  actor_override TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS events_board ON events(board_id, at);
CREATE INDEX IF NOT EXISTS events_item ON events(item_id, at);
CREATE TABLE IF NOT EXISTS list_todos (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  title TEXT NOT NULL,
  completed INTEGER NOT NULL DEFAULT 0,
  item_id INTEGER
);
CREATE TABLE IF NOT EXISTS progress_samples (
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  progress REAL,
  total INTEGER NOT NULL,
  done INTEGER NOT NULL,
  PRIMARY KEY (board_id, day)
);
)sql");
}

}  // namespace suite
