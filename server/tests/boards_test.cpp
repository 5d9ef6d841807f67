// Boards over HTTP: the Current board's rules, entity tags, archiving and who may do what.
#include "server/tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace suite_test;

namespace {

// Drives the board calls as a signed-in device and checks statuses, error codes and what the lists
// show afterwards. gtest builds a new fixture for each test, so each starts with a fresh server
// and boards made in one are not seen in another. server is declared before ada because members
// are built in that order and ada signs in to it. Tests that need an outsider add a second
// account, ben, on the same server. After a refusal, several tests read the data back, as a status
// alone would not show that nothing changed.
class Boards : public ::testing::Test {
 protected:
  TestServer server;
  Api ada = Api::device(server, "ada");
};

// Finds the board by its title, which works because other boards may not take the name Current.
// Returns an empty string when there is none, which callers that assert on it can tell from a real
// id.
std::string current_board(Api& api) {
  for (const auto& b : api.get("boards/?includeArchived=1").body)
    if (b["title"] == "Current") return b["boardId"];
  return {};
}

TEST_F(Boards, EveryAccountHasOneCurrentBoardOfItsOwn) {
  Api ben = Api::device(server, "ben");
  const auto mine = current_board(ada), his = current_board(ben);
  ASSERT_FALSE(mine.empty());
  ASSERT_FALSE(his.empty());
  EXPECT_NE(mine, his);
  int count = 0;
  // The comparison adds 1 or 0, so a second Current board would give 2.
  for (const auto& b : ada.get("boards/?includeArchived=1").body) count += b["title"] == "Current";
  EXPECT_EQ(count, 1);
}

TEST_F(Boards, TitlesAreChecked) {
  const std::string other = ada.board("Garden");
  const std::string current = current_board(ada);
  const std::string e_acute = "\xC3\xA9";
  std::string long_ok, too_long;
  for (int i = 0; i < 120; ++i) long_ok += e_acute;  // 120 characters, 240 bytes
  // The limit counts characters, not bytes: 240 bytes that make 120 characters pass, and one more
  // letter makes 121 and fails.
  too_long = long_ok + "x";
  // Rows run in order against one server. The last two succeed, and the board count after the loop
  // depends on the refused rows having created nothing.
  struct Case {
    const char* what;
    std::string method, path, title;
    int status;
    std::string code;  // the error code, or "" for a field error / success
  } cases[] = {
      {"create Current", "POST", "boards/", "Current", 400, "systemBoard"},
      {"create current, other case and spaces", "POST", "boards/", "  cURRENT ", 400, "systemBoard"},
      {"rename Current", "PATCH", "boards/" + current + "/", "Home", 400, "systemBoard"},
      {"rename another to Current", "PATCH", "boards/" + other + "/", "CURRENT", 400, "systemBoard"},
      {"empty title", "POST", "boards/", "   ", 400, ""},
      {"121 characters", "POST", "boards/", too_long, 400, ""},
      {"120 characters in two bytes each", "POST", "boards/", long_ok, 201, ""},
      {"rename another", "PATCH", "boards/" + other + "/", "Allotment", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = ada.send(c.method, c.path, {{"title", c.title}, {"description", ""}}, {});
    EXPECT_EQ(a.status, c.status) << a.text;
    // Refusals come in two shapes: a broken board rule has a code under "error", while a bad value
    // is listed under the name of its field.
    if (!c.code.empty()) {
      EXPECT_EQ(a.body["error"]["code"], c.code);
    } else if (c.status == 400) {
      EXPECT_TRUE(a.body.contains("title")) << a.text;
    }
  }
  EXPECT_EQ(ada.get("boards/").body.size(), 3u);  // Current, Allotment and the long one
}

TEST_F(Boards, ListsAnswerNotModifiedUntilSomethingChanges) {
  const std::string board = ada.board("Kitchen");
  // The board list and the item list are checked alike, each with its own kind of change further
  // down.
  for (const std::string& path : {std::string("boards/?includeArchived=1"), "items/?boardId=" + board}) {
    SCOPED_TRACE(path);
    auto first = ada.get(path);
    const std::string tag = first.header("ETag");
    ASSERT_FALSE(tag.empty());
    auto again = ada.get(path, {{"If-None-Match", tag}});
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.text.empty());
    // A tag that does not match must bring the full answer, so sending the header alone is not
    // enough for a 304.
    EXPECT_EQ(ada.get(path, {{"If-None-Match", "\"stale\""}}).status, 200);
    // Each list gets a change that shows in it: a new board for the first, a new item on the board
    // for the second. The old tag must then stop matching.
    if (path.rfind("boards/", 0) == 0) ada.board("Another");
    else ada.item(board, {{"titleMarkdown", "Tiles"}});
    auto changed = ada.get(path, {{"If-None-Match", tag}});
    EXPECT_EQ(changed.status, 200);
    EXPECT_NE(changed.header("ETag"), tag);
  }
}

TEST_F(Boards, AnArchivedBoardReadsButRefusesWrites) {
  const std::string board = ada.board("Old project");
  const std::string cat = ada.first_category(board);
  const auto task = ada.item(board, {{"titleMarkdown", "Leftover"}});
  const std::string item = task["itemId"];
  auto archived = ada.post("boards/" + board + "/archive/");
  ASSERT_EQ(archived.status, 200);
  EXPECT_FALSE(archived.body["archivedAt"].is_null());
  EXPECT_EQ(archived.body["archivedByName"], "Ada Lovelace");
  // The date for automatic archiving applies to a board still in use, so it is empty once the
  // board is archived and comes back on restore.
  EXPECT_TRUE(archived.body["archivesAt"].is_null());

  EXPECT_EQ(ada.get("items/?boardId=" + board).status, 200);
  bool listed = false;
  for (const auto& b : ada.get("boards/").body) listed |= b["boardId"] == board;
  EXPECT_FALSE(listed) << "only includeArchived lists archived boards";

  // The ids are real and belong to the board's owner, so a 403 points to the archived state and
  // not to a missing item or a lack of rights. Even keepActive is refused: the way back is the
  // restore call.
  struct Write {
    std::string method, path;
    json body;
  } writes[] = {
      {"POST", "items/", {{"boardId", board}, {"categoryId", cat}, {"titleMarkdown", "New"}}},
      {"PATCH", "items/" + item + "/", {{"changes", {{"titleMarkdown", "Renamed"}}}}},
      {"DELETE", "items/" + item + "/", nullptr},
      {"POST", "categories/", {{"boardId", board}, {"name", "More"}}},
      {"PATCH", "categories/" + cat + "/", {{"name", "Renamed"}}},
      {"PATCH", "boards/" + board + "/", {{"title", "Renamed"}}},
      {"PATCH", "boards/" + board + "/", {{"keepActive", true}}},
      {"POST", "boards/" + board + "/categories/order/", {{"categoryIds", {cat}}}},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.method + " " + w.path);
    auto a = ada.send(w.method, w.path, w.body, {});
    EXPECT_EQ(a.status, 403) << a.text;
    EXPECT_EQ(a.body["error"]["code"], "boardArchived");
  }
  // Shows that the refused rename and delete left the task as it was, and that an archived board
  // can still be read.
  EXPECT_EQ(ada.find(board, item)["titleMarkdown"], "Leftover");

  auto restored = ada.post("boards/" + board + "/restore/");
  ASSERT_EQ(restored.status, 200);
  EXPECT_TRUE(restored.body["archivedAt"].is_null());
  EXPECT_FALSE(restored.body["archivesAt"].is_null());
  // The very change refused above goes through now, so restoring lifts the block.
  EXPECT_EQ(ada.patch("items/" + item + "/", {{"changes", {{"titleMarkdown", "Renamed"}}}}).status, 200);
}

TEST_F(Boards, TheCurrentBoardIsNeverArchived) {
  auto a = ada.post("boards/" + current_board(ada) + "/archive/");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body["error"]["code"], "systemBoard");
}

TEST_F(Boards, KeepActiveStopsTheArchiveDate) {
  const std::string board = ada.board("Evergreen");
  auto a = ada.patch("boards/" + board + "/", {{"keepActive", true}});
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["keepActive"], true);
  EXPECT_TRUE(a.body["archivesAt"].is_null());
  // Switching archiving off for the account has the same effect on its boards.
  ada.patch("boards/" + board + "/", {{"keepActive", false}});
  // keepActive was switched off again just before, so an empty archive date can now come from the
  // account setting alone.
  ASSERT_EQ(ada.patch("settings/", {{"autoArchiveBoards", false}}).body["autoArchiveBoards"], false);
  for (const auto& b : ada.get("boards/").body)
    if (b["boardId"] == board) {
      EXPECT_TRUE(b["archivesAt"].is_null());
    }
}

TEST_F(Boards, OnlyModeratorsManageABoardAndOthersCannotSeeIt) {
  const std::string board = ada.board("Private");
  Api ben = Api::device(server, "ben");
  // Outsiders get 404 instead of 403, for reading and writing alike, so the answer does not reveal
  // that the board exists.
  EXPECT_EQ(ben.get("items/?boardId=" + board).status, 404);
  EXPECT_EQ(ben.patch("boards/" + board + "/", {{"title", "Mine"}}).status, 404);
  EXPECT_EQ(ada.get("boards/").body[1]["memberRole"], "moderator");
}

TEST_F(Boards, RequestsWithoutAValidTokenAreRefused) {
  EXPECT_EQ(server.request("GET", "/api/pellam/boards/", {}).status, 401);
  // A made-up token is treated like no token at all.
  EXPECT_EQ(server.request("GET", "/api/pellam/boards/", {{"Authorization", "Bearer nonsense"}}).status, 401);
}

}  // namespace
