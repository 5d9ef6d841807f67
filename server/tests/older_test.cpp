// --older: the answers of a server that predates the client.
#include "server/tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace suite_test;

namespace {

// A board and an item are made first, so the later checks run against real records: a 404 further
// down then speaks of the route and not of an unknown id.
TEST(OlderServer, HasNoCurrentKeysNoTagsAndNoLaterRoutes) {
  TestServer s({"--older"});
  Api ada = Api::device(s, "ada");
  const std::string board = ada.board("Legacy");
  const std::string cat = ada.first_category(board);
  auto boards = ada.get("boards/?includeArchived=1");
  ASSERT_EQ(boards.status, 200);
  EXPECT_TRUE(boards.header("ETag").empty());
  // The list holds at least the board made above, so this loop has something to check. The status
  // is asserted before it, because an error body would otherwise be walked as if it were the list.
  for (const auto& b : boards.body)
    for (const char* key : {"lastChangeAt", "archiveSource", "keepActive"}) EXPECT_FALSE(b.contains(key)) << key;
  EXPECT_TRUE(ada.get("items/?boardId=" + board).header("ETag").empty());

  const auto task = ada.item(board, {});
  const std::string item = task["itemId"];
  struct Route {
    std::string method, path;
  } missing[] = {
      {"GET", "boards/" + board + "/people/"},     {"GET", "boards/" + board + "/activity/?limit=100"},
      {"GET", "boards/" + board + "/report/?weeks=4"}, {"GET", "settings/"},
      {"PATCH", "settings/"},                      {"GET", "icons/"},
      {"POST", "icons/"},                          {"GET", "items/" + item + "/activity/"},
      {"POST", "boards/" + board + "/categories/order/"}, {"DELETE", "categories/" + cat + "/"},
  };
  // GET requests pass through here with an object too, but TestServer::request drops the body for
  // them.
  for (const auto& r : missing) {
    SCOPED_TRACE(r.method + " " + r.path);
    auto a = ada.send(r.method, r.path, json::object(), {});
    EXPECT_EQ(a.status, 404);
    // rfind with position 0 is a prefix test. The refusal must be an HTML page and not a JSON
    // answer.
    EXPECT_EQ(a.text.rfind("<!doctype html>", 0), 0u);
  }
  // Priorities stop at 1 to 3 there.
  EXPECT_EQ(ada.patch("items/" + item + "/", {{"changes", {{"priority", 4}}}}).status, 400);
  // The same request with 3 is accepted, which shows that the 400 above was about the value and
  // not the shape of the request.
  EXPECT_EQ(ada.patch("items/" + item + "/", {{"changes", {{"priority", 3}}}}).status, 200);
}

TEST(CurrentServer, AnswersTheSameRoutes) {
  TestServer s;
  Api ada = Api::device(s, "ada");
  const std::string board = ada.board("Modern");
  for (const std::string& path : {"boards/" + board + "/people/", "boards/" + board + "/activity/?limit=100",
                                 "boards/" + board + "/report/?weeks=4", std::string("settings/"),
                                 std::string("icons/")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ada.get(path).status, 200);
  }
}

}  // namespace
