// A write that is answered as done is kept: with another process reading or holding the
// database, after a commit that fails, and after the server is killed right after answering.
#include "server/tests/support/sqlite_file.h"
#include "server/tests/support/test_server.h"

#include "server/src/db.h"

#include <gtest/gtest.h>

using namespace suite_test;

namespace {

TEST(Transactions, AFailedCommitRollsBackAndTheConnectionGoesOn) {
  TempDir dir;
  const std::string file = dir.path + "/t.sqlite";
  suite::Db db(file);
  // A deferred foreign key is checked only at COMMIT, which then fails.
  db.exec("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
          "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER "
          "REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  {
    suite::Transaction tx(db);
    db.run("INSERT INTO child (parent_id) VALUES (42)");
    EXPECT_THROW(tx.commit(), suite::NotSaved);
    EXPECT_FALSE(db.in_transaction()) << "a failed commit must not leave the transaction open";
  }
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM child"), 0);

  {
    suite::Transaction tx(db);
    db.run("INSERT INTO parent (id) VALUES (7)");
  }
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM parent"), 0) << "no commit, nothing kept";

  {
    suite::Transaction tx(db);
    db.run("INSERT INTO parent (id) VALUES (1)");
    tx.commit();
  }
  SqliteFile other(file);
  EXPECT_EQ(other.number("SELECT COUNT(*) FROM parent"), 1) << "the next transaction is kept";
}

class Writes : public ::testing::Test {
 protected:
  TestServer server;
  Api ada = Api::device(server, "ada");
  std::string board = ada.board("Ledger");
  std::string spare = ada.board("Spare");
};

TEST_F(Writes, AreKeptWhileAnotherProcessReads) {
  SqliteFile reader(server.db_path());
  reader.exec("BEGIN");
  ASSERT_GT(reader.number("SELECT COUNT(*) FROM boards"), 0);  // now holds a read transaction

  auto made = ada.post("items/", {{"boardId", board}, {"categoryId", ada.first_category(board)},
                                  {"titleMarkdown", "Draft"}});
  ASSERT_EQ(made.status, 201) << made.text;
  const std::string id = made.body["itemId"];
  auto renamed = ada.patch("items/" + id + "/", {{"changes", {{"titleMarkdown", "Kept"}}}});
  EXPECT_EQ(renamed.status, 200) << renamed.text;
  auto archived = ada.post("boards/" + spare + "/archive/");
  EXPECT_EQ(archived.status, 200) << archived.text;
  reader.exec("COMMIT");

  // Whatever was answered as done must be in the file, even with no chance to shut down.
  server.kill_hard();
  SqliteFile after(server.db_path());
  EXPECT_EQ(after.text("SELECT title FROM items WHERE id = " + id), "Kept");
  EXPECT_NE(after.text("SELECT archived_at FROM boards WHERE id = " + spare), "");
}

TEST_F(Writes, ThatCannotTakeTheLockAreRefusedAndTheServerGoesOn) {
  const std::string category = ada.first_category(board);
  const json task = {{"boardId", board}, {"categoryId", category}, {"titleMarkdown", "Waiting"}};
  {
    SqliteFile writer(server.db_path());
    writer.exec("BEGIN IMMEDIATE");  // held past the server's wait for the lock
    struct Case {
      const char* what;
      std::string method, path;
      json body;
    } cases[] = {
        {"a write in a transaction", "POST", "items/", task},
        {"a write of one statement", "POST", "boards/" + spare + "/archive/", nullptr},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      auto refused = ada.send(c.method, c.path, c.body, {});
      EXPECT_EQ(refused.status, 503) << refused.text;
      ASSERT_TRUE(refused.body.is_object());
      EXPECT_NE(refused.body.value("detail", "").find("nothing was changed"), std::string::npos);
    }
    writer.exec("ROLLBACK");
  }
  EXPECT_TRUE(ada.items(board).empty());
  for (const auto& b : ada.get("boards/").body)
    if (b["boardId"] == spare) {
      EXPECT_TRUE(b["archivedAt"].is_null());
    }
  auto made = ada.post("items/", task);
  ASSERT_EQ(made.status, 201) << made.text;
  EXPECT_EQ(ada.items(board).size(), 1u);
}

}  // namespace
