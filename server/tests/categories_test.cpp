// Categories over HTTP: names, order and deleting with or without a destination.
#include "server/tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace suite_test;

namespace {

// Exercises category names, order and deletion on one board of a fresh server. The fixture's
// members are built in the order they are declared, and each needs the one before: the server, the
// sign-in, the board, then its first category. That first category counts in the totals, so a test
// that adds two expects three. Most checks read the board back through on_board after a call.
class Categories : public ::testing::Test {
 protected:
  TestServer server;
  Api ada = Api::device(server, "ada");
  std::string board = ada.board("Studio");
  std::string general = ada.first_category(board);

  // The call lists categories of all the account's boards, so those of other boards are filtered
  // out before anything is counted.
  json on_board() {
    json out = json::array();
    for (const auto& c : ada.get("categories/").body)
      if (c["boardId"] == board) out.push_back(c);
    return out;
  }
};

TEST_F(Categories, NamesAreUniquePerBoardWhateverTheCase) {
  const std::string ideas = ada.category(board, "Ideas");
  // Spaces around the name and its case are ignored in the comparison, and the message quotes the
  // name as stored, "Ideas", not as typed.
  auto dup = ada.post("categories/", {{"boardId", board}, {"name", "  IDEAS "}});
  EXPECT_EQ(dup.status, 400);
  EXPECT_EQ(dup.body["name"][0], "This board already has a category named \xE2\x80\x9CIdeas\xE2\x80\x9D.");
  // Renaming meets the same rule as creating.
  EXPECT_EQ(ada.patch("categories/" + general + "/", {{"name", "ideas"}}).status, 400);
  ada.category(board, "\xC3\x89quipe");  // Équipe
  EXPECT_EQ(ada.post("categories/", {{"boardId", board}, {"name", "\xC3\xA9QUIPE"}}).status, 400)
      << "letters beyond ASCII match whatever their case too";
  // Renaming a category to itself in another case is fine, and other boards are separate.
  EXPECT_EQ(ada.patch("categories/" + ideas + "/", {{"name", "IDEAS"}}).body["name"], "IDEAS");
  const std::string other = ada.board("Other");
  EXPECT_EQ(ada.post("categories/", {{"boardId", other}, {"name", "Ideas"}}).status, 201);
}

TEST_F(Categories, ReorderNeedsEveryCategoryOfTheBoardOnce) {
  const std::string b = ada.category(board, "B"), c = ada.category(board, "C");
  const std::string elsewhere = ada.first_category(ada.board("Elsewhere"));
  // The board has three categories here. Each list differs from that set, and 409 tells the client
  // that its view of the board is out of date.
  const json stale[] = {
      json::array({c, b}),                         // one missing
      json::array({c, b, general, general}),       // one twice
      json::array({c, b, elsewhere}),              // one from another board
      json::array({c, b, general, "999"}),         // one that does not exist
      json::array({c, b, "not-an-id"}),            // one that names nothing at all
  };
  for (const auto& ids : stale) {
    SCOPED_TRACE(ids.dump());
    EXPECT_EQ(ada.post("boards/" + board + "/categories/order/", {{"categoryIds", ids}}).status, 409);
  }
  ASSERT_EQ(ada.post("boards/" + board + "/categories/order/", {{"categoryIds", {c, general, b}}}).status, 204);
  auto now = on_board();
  ASSERT_EQ(now.size(), 3u);
  std::map<std::string, int> pos;
  // Looks positions up by id and compares them without expecting particular numbers, so gaps or
  // another starting value do not matter.
  for (const auto& cat : now) pos[cat["categoryId"]] = cat["position"];
  EXPECT_LT(pos[c], pos[general]);
  EXPECT_LT(pos[general], pos[b]);
}

TEST_F(Categories, DeletingACategoryThatHoldsWork) {
  const std::string spare = ada.category(board, "Spare");
  const std::string target = ada.category(board, "Target");
  const auto task = ada.item(board, {{"categoryId", spare}, {"titleMarkdown", "T"}});
  // The subtask is given no category, yet it is counted with its parent's below.
  ada.item(board, {{"parentId", task["itemId"]}, {"titleMarkdown", "Sub"}});
  ada.item(board, {{"categoryId", spare}, {"kind", "note"}, {"titleMarkdown", "N"}});

  // Without a destination, a category that holds items stays, and the refusal counts them by kind:
  // the task and its subtask make 2, the note 1.
  auto refused = ada.del("categories/" + spare + "/");
  ASSERT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["error"]["code"], "categoryNotEmpty");
  EXPECT_EQ(refused.body["error"]["taskCount"], 2);
  EXPECT_EQ(refused.body["error"]["noteCount"], 1);
  EXPECT_EQ(on_board().size(), 3u);

  EXPECT_EQ(ada.del("categories/" + spare + "/?moveTo=" + spare).status, 400) << "not into itself";
  auto moved = ada.del("categories/" + spare + "/?moveTo=" + target);
  ASSERT_EQ(moved.status, 200) << moved.text;
  EXPECT_EQ(moved.body["deletedCategoryId"], spare);
  // Two tasks and one note were moved, and the first category and Target are left.
  EXPECT_EQ(moved.body["movedItems"], 3);
  EXPECT_EQ(moved.body["categories"].size(), 2u);
  // Covers the subtask as well, which must not stay behind in a category that is gone.
  for (const auto& it : ada.items(board)) EXPECT_EQ(it["categoryId"], target);

  // An empty category goes without a destination.
  const std::string empty = ada.category(board, "Empty");
  EXPECT_EQ(ada.del("categories/" + empty + "/").status, 200);
  // Two were left after the move and Empty made three, so this shows that the deletion took
  // effect.
  EXPECT_EQ(on_board().size(), 2u);
}

}  // namespace
