// Ids are never handed out again after a deletion, in new databases and in ones written before.
#include "server/tests/support/sqlite_file.h"
#include "server/tests/support/test_server.h"

#include "server/src/util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace suite_test;

namespace {

// Checks that the id of a deleted task, image or category is not given to a later one, since old
// links, edits and activity would then reach the wrong thing. SQLite by itself may continue from
// the highest id still in a table, so deleting the newest row frees its id; AUTOINCREMENT prevents
// that. The first tests delete the newest rows through the API and create new ones. The last one
// loads an older database from SQL, lets the server convert it, and then looks at the file
// directly.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');

TEST(Ids, ADeletedTasksIdNamesNothingAgain) {
  TestServer server;
  Api ada = Api::device(server, "ada");
  const std::string board = ada.board("Reuse");
  // Created first on purpose, so that the two deleted tasks have the highest ids. With ids 1, 2
  // and 3, deleting 2 and 3 would make plain SQLite give out 2 and 3 again.
  const std::string kept = ada.item(board, {{"titleMarkdown", "Kept"}})["itemId"];
  const std::string gone = ada.item(board, {{"titleMarkdown", "Gone"}})["itemId"];
  const std::string child = ada.item(board, {{"parentId", gone}, {"titleMarkdown", "Gone too"}})["itemId"];
  // Gives the task activity beyond its creation. If that outlived the task and the id were reused,
  // the new task would show more than the single event expected below.
  ASSERT_EQ(ada.patch("items/" + gone + "/", {{"changes", {{"priority", 4}}}}).status, 200);
  ASSERT_EQ(ada.del("items/" + gone + "/").status, 204);

  // Two new tasks: with ids reused they would take the deleted task's and its subtask's.
  const json first = ada.item(board, {{"titleMarkdown", "New"}});
  const json second = ada.item(board, {{"titleMarkdown", "Newer"}});
  for (const json& made : {first, second}) {
    SCOPED_TRACE(made["titleMarkdown"].get<std::string>());
    EXPECT_NE(made["itemId"], gone);
    EXPECT_NE(made["itemId"], child);
    EXPECT_NE(made["itemId"], kept);
  }
  const std::string fresh = first["itemId"];

  // A stale edit aimed at the deleted task reaches nothing.
  auto stale = ada.patch("items/" + gone + "/", {{"changes", {{"titleMarkdown", "Overwritten"}}}});
  EXPECT_EQ(stale.status, 404);
  EXPECT_EQ(ada.find(board, fresh)["titleMarkdown"], "New");
  EXPECT_EQ(ada.get("items/" + gone + "/activity/").status, 404);

  // The new task's activity is its own.
  auto activity = ada.get("items/" + fresh + "/activity/");
  ASSERT_EQ(activity.status, 200);
  ASSERT_EQ(activity.body["events"].size(), 1u) << activity.text;
  EXPECT_EQ(activity.body["events"][0]["action"], "created");
}

TEST(Ids, ADeletedImagesIdNamesNothingAgain) {
  TestServer server;
  Api ada = Api::device(server, "ada");
  auto upload = [&] {
    return ada.post("icons/", {{"filename", "dot.png"}, {"data", suite::base64_encode(PNG)}});
  };
  const std::string keep = upload().body["iconId"];
  // The newest image is the one deleted, because only the highest id is at risk of being reused.
  const std::string gone = upload().body["iconId"];
  ASSERT_EQ(ada.del("icons/" + gone + "/").status, 204);
  const std::string fresh = upload().body["iconId"];
  EXPECT_NE(fresh, gone) << "a browser keeps an image under its id for a year";
  EXPECT_NE(fresh, keep);
  EXPECT_EQ(ada.get("icons/" + gone + "/").status, 404);
}

TEST(Ids, ADeletedCategorysIdNamesNothingAgain) {
  TestServer server;
  Api ada = Api::device(server, "ada");
  const std::string board = ada.board("Shelves");
  const std::string gone = ada.category(board, "Old shelf");
  ASSERT_EQ(ada.del("categories/" + gone + "/").status, 200);
  EXPECT_NE(ada.category(board, "New shelf"), gone);
}

// A file that cannot be opened gives an empty text and no error. The test below would then fail at
// its count of tasks.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The blocks keep one user of the file at a time: the older database is closed before the server
// opens it, and the server has stopped before the file is inspected.
TEST(Ids, ADatabaseFromBeforeKeepsItsDataAndStopsReusingIds) {
  TempDir dir;
  const std::string file = dir.path + "/old.sqlite";
  {
    SqliteFile old(file);
    old.exec(read_file(std::string(EVRIN_SOURCE_DIR) + "/server/tests/fixtures/ids_before_autoincrement.sql"));
  }
  std::string fresh;
  {
    TestServer server({"--db", file});
    Api ada = Api::device(server, "ada");
    const json items = ada.items("4");
    ASSERT_EQ(items.size(), 2u) << items.dump();
    EXPECT_EQ(items[0]["itemId"], "1");
    EXPECT_EQ(items[0]["titleMarkdown"], "Kept task");
    EXPECT_EQ(items[1]["icon"]["iconId"], "1");
    EXPECT_EQ(ada.get("icons/1/").status, 200);
    EXPECT_EQ(ada.get("items/1/activity/").body["events"].size(), 1u);

    // Task 3 was deleted before; its activity must not become the new task's.
    fresh = ada.item("4", {{"titleMarkdown", "After the change"}})["itemId"];
    // Counting on from the tasks that are left would give 3 again. Exactly 4 shows that the
    // conversion also took the deleted task's id into account.
    EXPECT_EQ(fresh, "4");
    auto activity = ada.get("items/" + fresh + "/activity/");
    ASSERT_EQ(activity.body["events"].size(), 1u) << activity.text;
    EXPECT_EQ(activity.body["events"][0]["action"], "created");
  }
  SqliteFile migrated(file);
  for (const char* table : {"items", "icons", "categories"}) {
    SCOPED_TRACE(table);
    EXPECT_NE(migrated.text(std::string("SELECT sql FROM sqlite_master WHERE name = '") + table + "'")
                  .find("AUTOINCREMENT"),
              std::string::npos);
  }
  // Dropping a table in SQLite drops its indexes too, so a rebuilt items table needs its index
  // created again.
  EXPECT_EQ(migrated.text("SELECT name FROM sqlite_master WHERE name = 'items_board'"), "items_board");
  // The two older tasks and the new one.
  EXPECT_EQ(migrated.number("SELECT COUNT(*) FROM items"), 3);
  // The rebuilt database opens again as it is.
  TestServer again({"--db", file});
  Api ada = Api::device(again, "ada");
  EXPECT_EQ(ada.items("4").size(), 3u);
}

}  // namespace
