#include "server/src/db.h"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace suite {

namespace {

bool busy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Another process holding the database's lock past the wait is a passing condition, not a fault.
[[noreturn]] void fail(int rc, const std::string& what) {
  if (busy(rc)) throw NotSaved(what);
  throw std::runtime_error(what);
}

}  // namespace

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db) {
  if (const int rc = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); rc != SQLITE_OK)
    fail(rc, std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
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
  fail(rc, std::string("SQL step failed: ") + sqlite3_errmsg(db_));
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
  // One thread at a time uses a connection (the server holds its own lock around all database
  // work), so SQLite's lock around every call would only cost time.
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("Could not open the database " + path + ": " + why);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA foreign_keys = ON");
  // With a write-ahead log, a reader in another process (a backup, a test looking at the file)
  // never makes a commit wait or fail. A database in memory keeps its own journal.
  exec("PRAGMA journal_mode = WAL");
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(const char* sql) {
  char* err = nullptr;
  if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    fail(rc, "SQL failed: " + why);
  }
}

void Db::roll_back_open() {
  // SQLite ends some failed transactions itself; a ROLLBACK then has nothing to do.
  if (in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Transaction::Transaction(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (open_) db_.roll_back_open();
}

void Transaction::commit() {
  open_ = false;
  try {
    db_.exec("COMMIT");
  } catch (const std::exception& e) {
    // A failed COMMIT (a lock held elsewhere, a full disk, a deferred constraint) can leave the
    // transaction open, and every later write would then be lost with it.
    db_.roll_back_open();
    throw NotSaved(e.what());
  }
}

namespace {

struct Table {
  const char* name;
  const char* columns;
};

// Ids of rows that can be deleted are never handed out again (AUTOINCREMENT): a client holding
// an old id, a stale edit or a cached image must never reach a newer row through it.
const Table TABLES[] = {
    {"accounts", R"sql(
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  auto_archive INTEGER NOT NULL DEFAULT 1)sql"},
    {"device_tokens", R"sql(
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  device TEXT NOT NULL DEFAULT '',
  app TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL)sql"},
    {"auth_codes", R"sql(
  code_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  challenge TEXT NOT NULL,
  redirect TEXT NOT NULL,
  device TEXT NOT NULL DEFAULT '',
  app TEXT NOT NULL DEFAULT '',
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0)sql"},
    {"sessions", R"sql(
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  csrf TEXT NOT NULL,
  created_at INTEGER NOT NULL)sql"},
    {"boards", R"sql(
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
  keep_active INTEGER NOT NULL DEFAULT 0)sql"},
    {"board_members", R"sql(
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  role TEXT NOT NULL DEFAULT 'member',
  active INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (board_id, account_id))sql"},
    {"categories", R"sql(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL,
  created_at INTEGER NOT NULL)sql"},
    {"icons", R"sql(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uploader_id INTEGER NOT NULL REFERENCES accounts(id),
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL)sql"},
    {"items", R"sql(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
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
  v_lifecycle INTEGER NOT NULL DEFAULT 1)sql"},
    {"events", R"sql(
  id INTEGER PRIMARY KEY,
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  item_id INTEGER,
  item_title TEXT NOT NULL DEFAULT '',
  at INTEGER NOT NULL,
  action TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '{}',
  actor_id INTEGER REFERENCES accounts(id),
  actor_override TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT '')sql"},
    {"list_todos", R"sql(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  title TEXT NOT NULL,
  completed INTEGER NOT NULL DEFAULT 0,
  item_id INTEGER)sql"},
    {"progress_samples", R"sql(
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  progress REAL,
  total INTEGER NOT NULL,
  done INTEGER NOT NULL,
  PRIMARY KEY (board_id, day))sql"},
};

constexpr const char* INDEXES = R"sql(
CREATE INDEX IF NOT EXISTS items_board ON items(board_id);
CREATE INDEX IF NOT EXISTS items_parent ON items(parent_id);
CREATE INDEX IF NOT EXISTS items_icon ON items(icon_id);
CREATE INDEX IF NOT EXISTS items_category ON items(category_id);
CREATE INDEX IF NOT EXISTS events_board ON events(board_id, at);
CREATE INDEX IF NOT EXISTS events_item ON events(item_id, at);
)sql";

bool autoincrement(const char* columns) {
  return std::string_view(columns).find("AUTOINCREMENT") != std::string_view::npos;
}

// Rebuilds, in one transaction, each table a database made before ids were kept unique still
// holds without AUTOINCREMENT, keeping its rows and ids.
void keep_ids_unique(Db& db) {
  std::vector<const Table*> old;
  for (const auto& t : TABLES) {
    if (!autoincrement(t.columns)) continue;
    auto s = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.args(t.name);
    if (s.step() && s.text(0).find("AUTOINCREMENT") == std::string::npos) old.push_back(&t);
  }
  if (old.empty()) return;
  // Tables are dropped and renamed while other tables still refer to them.
  db.exec("PRAGMA foreign_keys = OFF");
  try {
    Transaction tx(db);
    for (const Table* t : old) {
      const std::string name = t->name, next = "rebuilt_" + name;
      std::string columns;
      auto info = db.prepare(("PRAGMA table_info(" + name + ")").c_str());
      while (info.step()) columns += (columns.empty() ? "" : ", ") + info.text(1);
      db.exec(("CREATE TABLE " + next + " (" + t->columns + ")").c_str());
      db.exec(("INSERT INTO " + next + " (" + columns + ") SELECT " + columns + " FROM " + name).c_str());
      db.exec(("DROP TABLE " + name).c_str());
      db.exec(("ALTER TABLE " + next + " RENAME TO " + name).c_str());
    }
    // Ids deleted before the change may still be named by activity and linked list items;
    // new rows start above them too.
    db.run("INSERT INTO sqlite_sequence (name, seq) SELECT 'items', 0 "
           "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'items')");
    db.exec("UPDATE sqlite_sequence SET seq = MAX(seq, "
            "(SELECT COALESCE(MAX(item_id), 0) FROM events), "
            "(SELECT COALESCE(MAX(item_id), 0) FROM list_todos)) WHERE name = 'items'");
    tx.commit();
  } catch (...) {
    db.exec("PRAGMA foreign_keys = ON");
    throw;
  }
  db.exec("PRAGMA foreign_keys = ON");
}

}  // namespace

void create_schema(Db& db) {
  for (const auto& t : TABLES)
    db.exec(("CREATE TABLE IF NOT EXISTS " + std::string(t.name) + " (" + t.columns + ")").c_str());
  keep_ids_unique(db);
  // After the rebuild, which drops a table's indexes with it.
  db.exec(INDEXES);
}

}  // namespace suite
