// List answers are kept between requests: after every kind of write, what a server that kept
// them answers must be what a server reading the file afresh answers, and a write on one board
// must leave the other boards' entity tags alone.
#include "server/tests/support/sqlite_file.h"
#include "server/tests/support/test_server.h"

#include "server/src/item_model.h"

#include <gtest/gtest.h>

#include <functional>

using namespace suite_test;

namespace {

// The first board starts with a chain of three tasks and one loose task, the second with none. The
// chain lets a change at the bottom show in the progress of two levels above, and the loose task
// can be changed without touching the chain. Members are created in the order written, since each
// request uses what the earlier ones returned.
class KeptAnswers : public ::testing::Test {
 protected:
  TestServer server;
  Api ada = Api::device(server, "ada");
  Api ben = Api::device(server, "ben");
  std::string board = ada.board("Workshop");
  std::string other = ada.board("Garage");
  std::string category = ada.first_category(board);
  json parent = ada.item(board, {{"titleMarkdown", "Build the bench"}});
  json child = ada.item(board, {{"parentId", parent["itemId"]}, {"titleMarkdown", "Cut the legs"}});
  json grandchild = ada.item(board, {{"parentId", child["itemId"]}, {"titleMarkdown", "Mark them"}});
  json loose = ada.item(board, {{"titleMarkdown", "Sweep up"}});

  std::string item_path(const json& item) { return "items/" + item["itemId"].get<std::string>() + "/"; }

  // Every list answer either person can ask for.
  std::vector<std::pair<Api*, std::string>> lists() {
    std::vector<std::pair<Api*, std::string>> out;
    for (Api* who : {&ada, &ben}) {
      out.push_back({who, "boards/"});
      out.push_back({who, "boards/?includeArchived=1"});
      for (const auto& b : {board, other}) {
        out.push_back({who, "items/?boardId=" + b});
        out.push_back({who, "items/?boardId=" + b + "&includeArchived=true"});
      }
    }
    return out;
  }

  // The same requests can be put to another server because both read one database file, so the
  // accounts and their credentials are valid there too.
  std::vector<Answer> answers_of(TestServer& s) {
    std::vector<Answer> out;
    for (auto& [who, path] : lists()) {
      // A copy is redirected and not the fixture's own client, which would otherwise go on talking
      // to the second server after that one is gone.
      Api as = *who;
      as.server = &s;
      out.push_back(as.get(path));
    }
    return out;
  }
};

TEST_F(KeptAnswers, AfterEveryKindOfWriteMatchAFreshReading) {
  auto todo = [&](const char* title) {
    auto made = server.request("POST", "/api/evrin-list/todos/", ada.auth, json{{"title", title}}.dump());
    if (made.status != 201) throw std::runtime_error(made.text);
    return made.body["todoId"].get<std::int64_t>();
  };
  const auto oil = todo("Buy oil");
  // The cases share one server and build on each other, so their order is part of the test. The
  // link comes before the completion that uses it and the unlink after both; the middle task moves
  // away before its parent is deleted; archiving precedes restoring; and the new member is added
  // before posting a first task.
  struct Case {
    const char* what;
    std::function<int()> write;  // answers the write's status
  } cases[] = {
      {"a new task", [&] { return ada.post("items/", {{"boardId", board}, {"categoryId", category}, {"titleMarkdown", "Glue"}}).status; }},
      {"a new subtask, which changes its parent's progress",
       [&] { return ada.post("items/", {{"boardId", board}, {"parentId", grandchild["itemId"]}, {"titleMarkdown", "Find a pencil"}}).status; }},
      {"a title", [&] { return ada.patch(item_path(loose), {{"changes", {{"titleMarkdown", "Sweep the floor"}}}}).status; }},
      {"notes", [&] { return ada.patch(item_path(loose), {{"changes", {{"descriptionMarkdown", "Under the bench too"}}}}).status; }},
      {"a status and its reason",
       [&] { return ada.patch(item_path(loose), {{"changes", {{"status", "blocked"}, {"statusReason", "No broom"}}}}).status; }},
      {"a subtask's percentage, rolled up to its parents",
       [&] { return ada.patch(item_path(grandchild), {{"changes", {{"status", "inprogress"}, {"percentComplete", 40}}}}).status; }},
      {"flag, priority and due date",
       [&] { return ada.patch(item_path(parent), {{"changes", {{"flagged", true}, {"priority", 4}, {"dueAt", "2030-05-01T09:00:00Z"}}}}).status; }},
      {"a built-in icon", [&] { return ada.patch(item_path(parent), {{"changes", {{"iconName", "hammer"}}}}).status; }},
      {"a change under a display name",
       [&] { return ada.patch(item_path(loose), {{"changes", {{"priority", 1}}}}, {{"X-Pellam-Actor", "Helper bot"}}).status; }},
      {"a link to a list item", [&] { return ada.post(item_path(loose) + "link-evrin-list/", {{"todoId", oil}}).status; }},
      {"the list item completed, which completes the task",
       [&] { return server.request("PATCH", "/api/evrin-list/todos/" + std::to_string(oil) + "/", ada.auth, json{{"completed", true}}.dump()).status; }},
      {"an unlink", [&] { return ada.post(item_path(loose) + "unlink-evrin-list/").status; }},
      {"a new category", [&] { return ada.post("categories/", {{"boardId", board}, {"name", "Finishing"}}).status; }},
      {"a renamed category",
       [&] { return ada.patch("categories/" + category + "/", {{"name", "Carpentry"}}).status; }},
      {"categories reordered", [&] {
         // Inserting each id at the front reverses the current order. The category added two cases
         // earlier ensures that there are at least two, so the reversed order really is a
         // different one.
         json ids = json::array();
         for (const auto& c : ada.get("categories/").body)
           if (c["boardId"] == board) ids.insert(ids.begin(), c["categoryId"]);
         return ada.post("boards/" + board + "/categories/order/", {{"categoryIds", ids}}).status;
       }},
      {"a category deleted with its work moved", [&] {
         // The category gets a task first, so that deleting it has something to move to the other
         // category.
         const std::string spare = ada.category(board, "Spare");
         ada.item(board, {{"categoryId", spare}, {"titleMarkdown", "Stray screw"}});
         return ada.del("categories/" + spare + "/?moveTo=" + category).status;
       }},
      {"a task moved to the other board with its subtree",
       [&] { return ada.post(item_path(child) + "move/", {{"boardId", other}, {"categoryId", ada.first_category(other)}}).status; }},
      {"a task deleted with its subtasks", [&] { return ada.del(item_path(parent)).status; }},
      {"a board renamed", [&] { return ada.patch("boards/" + board + "/", {{"title", "Big workshop"}}).status; }},
      {"a board kept active", [&] { return ada.patch("boards/" + other + "/", {{"keepActive", true}}).status; }},
      {"archiving idle boards switched off", [&] { return ada.patch("settings/", {{"autoArchiveBoards", false}}).status; }},
      {"a board archived", [&] { return ada.post("boards/" + other + "/archive/").status; }},
      {"a board restored", [&] { return ada.post("boards/" + other + "/restore/").status; }},
      {"a member added by another process", [&] {
         // This write goes straight to the file and never passes through the server's own code.
         // Answers that were dropped only when the server itself writes would stay out of date
         // here.
         SqliteFile(server.db_path()).exec("INSERT INTO board_members (board_id, account_id, role) VALUES (" +
                                           board + ", 2, 'member')");
         return 200;
       }},
      {"a new member's first task", [&] { return ben.post("items/", {{"boardId", board}, {"categoryId", category}, {"titleMarkdown", "Ben's shelf"}}).status; }},
      {"a task renamed by another process", [&] {
         // Again the file is changed from outside, this time in the text of an item and not in who
         // may see it.
         SqliteFile(server.db_path()).exec("UPDATE items SET title = 'Renamed outside' WHERE id = " +
                                           loose["itemId"].get<std::string>());
         return 200;
       }},
  };
  // Each round compares three sets of answers: from the running server before the write, from it
  // after the write, and from a server started just for this round. The first two show whether
  // anything changed, the last two whether the change was picked up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = answers_of(server);  // kept from here on, unless the write moves them
    // The write's own status is checked first, since a refused write would change nothing and the
    // comparison would prove little.
    const int status = c.write();
    ASSERT_GE(status, 200);
    ASSERT_LT(status, 300);
    const auto kept = answers_of(server);
    // This server has answered nothing yet, so what it says can only come from the file. It has to
    // start after the write, and it ends with the round.
    TestServer fresh({"--db", server.db_path()});
    const auto read = answers_of(fresh);
    bool any_changed = false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      SCOPED_TRACE(lists()[i].second);
      // Statuses are compared as well as texts, because whether a person may see a board can
      // itself change between rounds.
      EXPECT_EQ(kept[i].status, read[i].status);
      EXPECT_EQ(kept[i].text, read[i].text) << "a kept answer outlived the write";
      EXPECT_EQ(kept[i].header("ETag"), read[i].header("ETag"));
      // The check runs one way only: different text needs a different tag, or a client would be
      // told that its old copy is still good. A new tag on the same text is let through here, as
      // it costs only a needless reload.
      if (kept[i].text != before[i].text) {
        any_changed = true;
        EXPECT_NE(kept[i].header("ETag"), before[i].header("ETag")) << "new content under an old tag";
      }
    }
    EXPECT_TRUE(any_changed) << "the write changed no list, so the case shows nothing";
  }
}

TEST_F(KeptAnswers, AWriteMovesTheTagOfItsOwnBoardOnly) {
  // The second board gets a task of its own, so both lists have content when their tags are
  // compared.
  ada.item(other, {{"titleMarkdown", "Hang the rake"}});
  auto tag_of = [&](const std::string& b) { return ada.get("items/?boardId=" + b).header("ETag"); };
  // The board written to alternates, so each board serves once as the changed one and once as the
  // untouched one. The delete comes last because the first case edits the same task.
  struct Case {
    const char* what;
    std::function<void()> write;
    std::string changed, unchanged;
  } cases[] = {
      {"a task edited on the first", [&] { ada.patch(item_path(loose), {{"changes", {{"flagged", true}}}}); }, board, other},
      {"a task added on the second", [&] { ada.item(other, {{"titleMarkdown", "Oil the mower"}}); }, other, board},
      {"a task deleted on the first", [&] { ada.del(item_path(loose)); }, board, other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both tags are read just before the write, so each case is measured against the state the
    // previous one left.
    const std::string changed_before = tag_of(c.changed), unchanged_before = tag_of(c.unchanged);
    ASSERT_FALSE(changed_before.empty());
    c.write();
    EXPECT_NE(tag_of(c.changed), changed_before);
    // Sending the old tag asks the question a client would ask: 304 means that its copy still
    // stands and no list has to be sent again.
    auto same = ada.get("items/?boardId=" + c.unchanged, {{"If-None-Match", unchanged_before}});
    EXPECT_EQ(same.status, 304) << "a write elsewhere made this board's answer new";
    EXPECT_EQ(same.header("ETag"), unchanged_before);
  }
}


// This test works on the application object directly, with a database in memory, because it has to
// read in the middle of a transaction, which the HTTP routes used above give no way to do.
TEST(KeptNodes, NothingReadInsideARolledBackTransactionOutlivesIt) {
  suite::Options options;
  options.db_path = ":memory:";
  suite::App app(options);
  const auto account = suite::create_account(app, "ada", "Ada Lovelace", "");
  const auto board = suite::create_board(app, "Shed", "", account, false);
  const auto category = app.db.scalar("SELECT id FROM categories WHERE board_id = ?", board);
  ASSERT_TRUE(category);
  // The rows are inserted with plain SQL, so the nodes read afterwards must reflect what is in the
  // table without being told about a new task.
  auto add = [&](const char* title) {
    app.db.run("INSERT INTO items (board_id, category_id, title, created_at, updated_at) VALUES (?, ?, ?, 1, 1)",
               board, *category, title);
  };
  // This reading is taken before any transaction, so an empty set of nodes may already be kept
  // when the first one begins.
  EXPECT_TRUE(suite::board_nodes(app, board)->empty());
  {
    suite::Transaction tx(app.db);
    add("Draft");
    // Inside the transaction its own uncommitted row must be visible. This is the reading that
    // could do harm: if it were kept past the rollback, the next one would still count the draft.
    EXPECT_EQ(suite::board_nodes(app, board)->size(), 1u);
  }  // left without a commit: rolled back
  EXPECT_TRUE(suite::board_nodes(app, board)->empty()) << "a rolled-back task is still counted";
  {
    // The same steps with a commit show the other side: the row must still be counted once the
    // transaction is over, and exactly once, with no trace of the draft.
    suite::Transaction tx(app.db);
    add("Kept");
    EXPECT_EQ(suite::board_nodes(app, board)->size(), 1u);
    tx.commit();
  }
  EXPECT_EQ(suite::board_nodes(app, board)->size(), 1u);
}

}  // namespace
