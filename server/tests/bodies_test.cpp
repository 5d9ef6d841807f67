// Request bodies: a route runs only with its whole body, and every field has one size limit.
#include "server/tests/support/test_server.h"

#include "server/src/app.h"

#include <gtest/gtest.h>

using namespace suite_test;

namespace {

// Checks that a request whose body is malformed, too large or cut short is refused before its
// route acts, and that text fields keep the same limits on each route tried. The first test writes
// raw requests, since a normal client would not send such headers, and reads the status line back
// through status_of. It targets the archive call, whose effect can be seen from outside. The last
// test sends ordinary JSON on both sides of each limit.
int status_of(const std::string& status_line) {
  const auto space = status_line.find(' ');
  // "HTTP/1.1 413 Too Large" has its first space at 8, so atoi starts at 9 and stops after 413. A
  // line without a space gives 0, which matches no expected status.
  return space == std::string::npos ? 0 : std::atoi(status_line.c_str() + space + 1);
}

TEST(Bodies, ARouteNeverRunsWithoutItsWholeBody) {
  TestServer server;
  Api ada = Api::device(server, "ada");
  const std::string board = ada.board("Keep me");
  // Asks the server afresh on each call. includeArchived is needed, as an archived board would be
  // absent from the plain list and look like one not archived.
  auto archived = [&] {
    for (const auto& b : ada.get("boards/?includeArchived=1").body)
      if (b["boardId"] == board) return !b["archivedAt"].is_null();
    return false;
  };
  // Archiving needs no body, so a route that ran anyway would show.
  const std::string head = "POST /api/pellam/boards/" + board + "/archive/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           "Authorization: " + ada.auth.find("Authorization")->second + "\r\n";
  // Each text continues the shared head, and its blank line ends the headers. A length that cannot
  // be read gives 400 and one that is readable but too large gives 413: 18446744073709551615 still
  // fits in 64 bits, one more does not. 8388609 is 8 MiB plus one byte.
  struct Case {
    const char* what;
    std::string headers_and_body;
    int status;
  } cases[] = {
      {"a negative length", "Content-Length: -1\r\n\r\n", 400},
      {"a length beyond 64 bits", "Content-Length: 18446744073709551616\r\n\r\n", 400},
      {"a length that is not a number", "Content-Length: lots\r\n\r\n", 400},
      {"a length with a sign", "Content-Length: +2\r\n\r\n{}", 400},
      {"two lengths that disagree", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
      {"a length over the limit", "Content-Length: 8388609\r\n\r\n{}", 413},
      {"the largest length of all", "Content-Length: 18446744073709551615\r\n\r\n", 413},
      {"a broken chunk", "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", 400},
      {"a transfer coding the server does not read", "Transfer-Encoding: gzip\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(status_of(server.raw_status(head + c.headers_and_body)), c.status);
    // Checked after each row, so a route that ran despite its refusal is pinned to the case that
    // caused it.
    EXPECT_FALSE(archived());
  }
  // The same head with a correct body succeeds, which shows that the refusals above came from the
  // bodies and not from the address or token.
  EXPECT_EQ(status_of(server.raw_status(head + "Content-Length: 2\r\n\r\n{}")), 200);
  EXPECT_TRUE(archived());
}

TEST(Bodies, ARefusalNamesWhatWentWrong) {
  TestServer server;
  // The token is made up, yet the answer is 413 and not 401: size is judged before the caller is.
  auto big = server.request("POST", "/api/pellam/boards/", {{"Authorization", "Bearer x"}},
                            std::string(suite::MAX_BODY_BYTES + 1, ' '));
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body["detail"], "That is too large to send.");
}

TEST(Bodies, EachFieldHasOneLimitOnEveryRoute) {
  TestServer server;
  Api ada = Api::device(server, "ada");
  const std::string board = ada.board("Limits");
  const std::string category = ada.first_category(board);
  const std::string task = ada.item(board, {})["itemId"];
  const std::string longest(80000, 'n'), too_long(80001, 'n');
  std::string title_ok, title_long;
  // Two-byte letters show that the title limit counts characters: 500 of them pass as 1000 bytes,
  // and one more letter fails.
  for (int i = 0; i < 500; ++i) title_ok += "\xC3\xA9";  // 500 characters in 1000 bytes
  title_long = title_ok + "x";
  // Starts from a valid task and replaces or adds one field, so a refusal can be traced to that
  // field.
  auto new_task = [&](const char* field, const std::string& value) {
    json body = {{"boardId", board}, {"categoryId", category}, {"titleMarkdown", "T"}};
    body[field] = value;
    return body;
  };
  // Rows share one board and one task, and the accepted ones change them. The final check relies
  // on this: one patch of the notes is accepted, and the patches around it are refused.
  struct Case {
    const char* what;
    std::string method, path;
    json body;
    int status;
    const char* field;  // named in the refusal
  } cases[] = {
      {"notes on create", "POST", "items/", new_task("descriptionMarkdown", too_long), 400, "descriptionMarkdown"},
      {"notes on patch", "PATCH", "items/" + task + "/", {{"changes", {{"descriptionMarkdown", too_long}}}}, 400, "descriptionMarkdown"},
      {"the longest notes on create", "POST", "items/", new_task("descriptionMarkdown", longest), 201, ""},
      {"the longest notes on patch", "PATCH", "items/" + task + "/", {{"changes", {{"descriptionMarkdown", longest}}}}, 200, ""},
      {"notes that are not text", "POST", "items/", {{"boardId", board}, {"categoryId", category}, {"titleMarkdown", "T"}, {"descriptionMarkdown", 5}}, 400, "descriptionMarkdown"},
      {"a board description", "POST", "boards/", {{"title", "Long"}, {"description", too_long}}, 400, "description"},
      {"the longest board description", "POST", "boards/", {{"title", "Long enough"}, {"description", longest}}, 201, ""},
      {"a title on create", "POST", "items/", new_task("titleMarkdown", title_long), 400, "titleMarkdown"},
      {"a title on patch", "PATCH", "items/" + task + "/", {{"changes", {{"titleMarkdown", title_long}}}}, 400, "titleMarkdown"},
      {"the longest title", "POST", "items/", new_task("titleMarkdown", title_ok), 201, ""},
      {"a list item that would become a task's title", "POST", "/api/evrin-list/todos/", {{"title", title_long}}, 400, "title"},
      {"the longest list item", "POST", "/api/evrin-list/todos/", {{"title", title_ok}}, 201, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Paths that begin with "/" are complete; the others are short for the board API, so "items/"
    // becomes "/api/pellam/items/".
    const std::string path = c.path.rfind("/", 0) == 0 ? c.path : "/api/pellam/" + c.path;
    auto a = server.request(c.method, path, ada.auth, c.body.dump());
    // The answer may repeat a text of 80000 characters, so the failure message is cut to 200.
    EXPECT_EQ(a.status, c.status) << a.text.substr(0, 200);
    if (*c.field) {
      EXPECT_TRUE(a.body.contains(c.field)) << a.text.substr(0, 200);
    }
  }
  // The longest notes must come back whole, not shortened, and the refused title patch must not
  // have touched them.
  EXPECT_EQ(ada.find(board, task)["descriptionMarkdown"], longest);
}

}  // namespace
