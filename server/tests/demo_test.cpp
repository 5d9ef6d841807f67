// The demo data, and the rules between its accounts on shared boards.
#include "server/tests/support/test_server.h"

#include "server/src/util.h"

#include <gtest/gtest.h>

#include <set>

using namespace suite_test;

namespace {

// Runs the server on its demo data and checks over the API that the data shows many kinds of work
// and that the board rules hold for Ada and Ben. The fixture is built anew for each test, so a
// task deleted in one is still there in the next. A test finds a board by its title and uses the
// board's id in later requests. Dates are compared with the clock during the test, because the
// demo data is dated relative to now.
class Demo : public ::testing::Test {
 protected:
  TestServer server{{"--demo"}};
  Api ada = Api::web(server, "ada");
  Api ben = Api::device(server, "ben");

  // Archived boards are searched too, because the book club is already archived when it is asked
  // for. Without a match the answer is JSON null, which a test can catch with is_object() before
  // it reads a field.
  json board_titled(Api& api, const std::string& title) {
    for (const auto& b : api.get("boards/?includeArchived=1").body)
      if (b["title"] == title) return b;
    return nullptr;
  }
};

TEST_F(Demo, ShowsEveryKindOfWork) {
  const auto boards = ada.get("boards/?includeArchived=1").body;
  // Times are compared as text, which gives the order in time only while both sides use the same
  // ISO layout.
  const std::string now = suite::iso_time(suite::now_ms());
  std::set<std::string> statuses, roles;
  bool subtask = false, note = false, overdue = false, linked = false, archived = false, override_seen = false;
  for (const auto& b : boards) {
    roles.insert(b["memberRole"].get<std::string>());
    archived |= !b["archivedAt"].is_null();
    for (const auto& it : ada.items(b["boardId"])) {
      // A note adds no status, so the nine statuses counted below must all come from other items.
      if (it["kind"] == "note") note = true;
      else statuses.insert(it["status"].get<std::string>());
      subtask |= !it["parentId"].is_null() && it["kind"] == "task";
      linked |= it["evrinListLinked"] == true;
      // The creator may be something other than an object, so that is tested before its override
      // is read.
      override_seen |= it["creator"].is_object() && !it["creator"]["override"].get<std::string>().empty();
      overdue |= !it["dueAt"].is_null() && it["dueAt"].get<std::string>() < now && it["status"] != "done";
    }
  }
  EXPECT_EQ(statuses.size(), 9u);
  EXPECT_EQ(roles, (std::set<std::string>{"moderator", "member"}));
  EXPECT_TRUE(subtask);
  EXPECT_TRUE(note);
  EXPECT_TRUE(overdue);
  EXPECT_TRUE(linked);
  EXPECT_TRUE(archived);
  EXPECT_TRUE(override_seen);
  EXPECT_FALSE(ada.get("items/evrin-list/").body.empty());

  const auto web = board_titled(ada, "Website relaunch");
  auto report = ada.get("boards/" + web["boardId"].get<std::string>() + "/report/?weeks=12").body;
  // Lower bounds rather than exact counts: 61 samples and 6 completions are enough.
  EXPECT_GT(report["samples"].size(), 60u);
  EXPECT_GT(report["completions"].size(), 5u);
}

TEST_F(Demo, MembersMayWorkButOnlyCreatorsAndModeratorsMoveOrDelete) {
  const auto web = board_titled(ben, "Website relaunch");
  ASSERT_EQ(web["memberRole"], "member");
  const std::string board = web["boardId"];
  std::string adas, bens;
  // Only top-level tasks are taken, and the last match of each creator wins.
  for (const auto& it : ben.items(board)) {
    if (it["parentId"].is_null() && it["creator"]["account"] == "Ada Lovelace") adas = it["itemId"];
    if (it["parentId"].is_null() && it["creator"]["account"] == "Ben Okafor") bens = it["itemId"];
  }
  ASSERT_FALSE(adas.empty());
  ASSERT_FALSE(bens.empty());
  EXPECT_EQ(ben.patch("items/" + adas + "/", {{"changes", {{"flagged", true}}}}).status, 200);
  EXPECT_EQ(ben.del("items/" + adas + "/").status, 403);
  // The target is the board the task is already on, with one of its own categories, so the refusal
  // concerns the task and not the destination.
  EXPECT_EQ(ben.post("items/" + adas + "/move/", {{"boardId", board}, {"categoryId", ben.first_category(board)}}).status, 403);
  EXPECT_EQ(ben.del("items/" + bens + "/").status, 204);
  // This has to come after Ben's refused attempts. The 204 also shows that they left the task in
  // place.
  EXPECT_EQ(ada.del("items/" + adas + "/").status, 204) << "a moderator may delete anyone's task";

  // Renaming, archiving, the team and the reports are for moderators.
  EXPECT_EQ(ben.patch("boards/" + board + "/", {{"title", "Mine now"}}).status, 403);
  EXPECT_EQ(ben.post("boards/" + board + "/archive/").status, 403);
  EXPECT_EQ(ben.get("boards/" + board + "/people/").status, 403);
  EXPECT_EQ(ben.get("boards/" + board + "/report/?weeks=4").status, 403);
}

TEST_F(Demo, AnIdleBoardIsArchivedAutomatically) {
  const auto books = board_titled(ada, "Book club");
  ASSERT_TRUE(books.is_object());
  EXPECT_EQ(books["archiveSource"], "auto");
  EXPECT_FALSE(books["archivedAt"].is_null());
  EXPECT_LT(books["archivedAt"].get<std::string>(), suite::iso_time(suite::now_ms()));
  const auto garden = board_titled(ada, "Garden club");
  EXPECT_TRUE(garden["archivedAt"].is_null()) << "idle, but not for long enough yet";
  EXPECT_FALSE(garden["archivesAt"].is_null());
}

TEST_F(Demo, IdleBoardsArchiveAfterTheSevenDaysSettingsPromises) {
  const auto garden = board_titled(ada, "Garden club");
  ASSERT_TRUE(garden.is_object());
  const std::int64_t now = suite::now_ms();
  // Gives the days from now until a time, negative once it has passed. A time that cannot be
  // parsed counts as 0, the start of 1970, so the result falls far below zero and the checks fail.
  const auto in_days = [&](const json& at) {
    return static_cast<double>(suite::parse_iso_time(at.get<std::string>()).value_or(0) - now) / suite::DAY;
  };
  // Its last change was five days ago: two days are left of the seven.
  EXPECT_NEAR(in_days(garden["archivesAt"]), 2.0, 0.1);
  const auto web = board_titled(ada, "Website relaunch");
  // The change was 0.3 days ago, about seven hours, so 6.7 days are left; anything from 6.6 to 6.8
  // passes.
  EXPECT_NEAR(in_days(web["archivesAt"]), 7.0 - 0.3, 0.1) << "a board changed hours ago has nearly a week";
}

TEST_F(Demo, AFreshDemoReadsLikeATeamAtWork) {
  // Only the board left idle on purpose is archived on the first read, and open work was
  // mostly changed in the last three days (after which a task counts as stale).
  const std::int64_t now = suite::now_ms();
  int open = 0, stale = 0;
  std::set<std::string> archived_automatically;
  for (const auto& b : ada.get("boards/?includeArchived=1").body) {
    if (b["archiveSource"] == "auto") archived_automatically.insert(b["title"].get<std::string>());
    if (!b["archivedAt"].is_null()) continue;
    for (const auto& it : ada.items(b["boardId"])) {
      // Anything but a task gets an empty status and is skipped by the next line.
      const std::string status = it["kind"] == "task" ? it["status"].get<std::string>() : "";
      if (status != "todo" && status != "inprogress" && status != "paused") continue;
      ++open;
      const auto updated = suite::parse_iso_time(it["updatedAt"].get<std::string>()).value_or(0);
      if (now - updated >= 3 * suite::DAY) ++stale;
    }
  }
  EXPECT_EQ(archived_automatically, (std::set<std::string>{"Book club"}));
  // Without this, no open tasks at all would pass the next check, as 0 <= 0.
  ASSERT_GT(open, 10);
  // At most a fifth may be stale, reckoned without division: of 20 open tasks 4 pass (20 <= 20)
  // and 5 fail (25 > 20).
  EXPECT_LE(stale * 5, open) << stale << " of " << open << " open tasks are stale";
}

TEST_F(Demo, PeopleIncludeThoseWhoLeftButStillHaveWork) {
  Api ben_web = Api::web(server, "ben");
  const auto kitchen = board_titled(ben_web, "Kitchen renovation");
  auto people = ben_web.get("boards/" + kitchen["boardId"].get<std::string>() + "/people/").body["people"];
  // Stays false both when she is missing from the list and when she is listed as still a member.
  bool chloe_left = false;
  for (const auto& p : people)
    if (p["account"] == "Chlo\xC3\xA9 Martin") chloe_left = p["member"] == false;
  EXPECT_TRUE(chloe_left);
}

}  // namespace
