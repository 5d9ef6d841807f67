#pragma once
// A thin layer over SQLite: prepared statements with bound parameters only, so no outside
// text ever becomes part of a statement.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace suite {

// The database could not take a change just now: another process held its lock past the wait,
// or a commit failed (and was rolled back). Nothing of the change was kept, so the request can
// be answered as a temporary failure and tried again.
struct NotSaved : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, std::int64_t v);
  Stmt& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  Stmt& bind(int i, bool v) { return bind(i, static_cast<std::int64_t>(v ? 1 : 0)); }
  Stmt& bind(int i, double v);
  Stmt& bind(int i, const std::string& v);
  Stmt& bind(int i, const char* v) { return bind(i, std::string(v)); }
  Stmt& bind(int i, std::nullptr_t);
  Stmt& bind_blob(int i, const std::string& bytes);
  template <typename T>
  Stmt& bind(int i, const std::optional<T>& v) {
    return v ? bind(i, *v) : bind(i, nullptr);
  }

  template <typename... A>
  Stmt& args(A&&... a) {
    int i = 0;
    (bind(++i, std::forward<A>(a)), ...);
    return *this;
  }

  // True while there is a row to read.
  bool step();
  void run() { step(); }

  bool null(int col) const;
  std::int64_t i64(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  std::optional<std::int64_t> opt_i64(int col) const;
  std::optional<double> opt_real(int col) const;
  std::optional<std::string> opt_text(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// A connection is used by one thread at a time; the caller holds its own lock around it.
class Db {
 public:
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Stmt prepare(const char* sql) { return Stmt(db_, sql); }
  sqlite3* handle() const { return db_; }
  void exec(const char* sql);
  bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
  // Ends a transaction that is still open, keeping nothing of it.
  void roll_back_open();
  std::int64_t last_id() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }

  template <typename... A>
  void run(const char* sql, A&&... a) {
    Stmt s(db_, sql);
    s.args(std::forward<A>(a)...).run();
  }
  template <typename... A>
  std::optional<std::int64_t> scalar(const char* sql, A&&... a) {
    Stmt s(db_, sql);
    s.args(std::forward<A>(a)...);
    if (!s.step() || s.null(0)) return std::nullopt;
    return s.i64(0);
  }

 private:
  sqlite3* db_ = nullptr;
};

// A write transaction. Its changes are kept only by commit(), which a route calls before it
// builds its answer, so that no answer ever confirms a change that was not kept; leaving the
// scope without it (an exception, an early refusal) rolls everything back.
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws NotSaved when the commit fails; the transaction is rolled back by then.
  void commit();

 private:
  Db& db_;
  bool open_ = true;
};

// Creates the tables a new database needs and brings an older database's tables up to date.
void create_schema(Db& db);

}  // namespace suite
