// Items over HTTP: field versions and conflicts, rolled-up progress, moves and subtasks.
#include "server/tests/support/sqlite_file.h"
#include "server/tests/support/test_server.h"

#include <gtest/gtest.h>

#include <thread>

using namespace suite_test;

namespace {

// GoogleTest builds this fixture anew for each test, so no test sees another's items. The members
// depend on their order: the device is made against the running server, and the board is made
// through the device.
class Items : public ::testing::Test {
 protected:
  TestServer server;
  Api ada = Api::device(server, "ada");
  std::string board = ada.board("Workshop");
};

TEST_F(Items, RecordsCarryTheTypesTheClientCompares) {
  // The spaces around the title are sent on purpose; the record read back must have lost them.
  const auto made = ada.item(board, {{"titleMarkdown", "  Sand the table  "}});
  auto it = ada.find(board, made["itemId"]);
  ASSERT_TRUE(it.is_object());
  EXPECT_FALSE(it.contains("boardId")) << "list answers leave the board out";
  EXPECT_EQ(it["titleMarkdown"], "Sand the table");
  EXPECT_EQ(it["descriptionMarkdown"], "");
  EXPECT_EQ(it["statusReason"], "");
  EXPECT_EQ(it["status"], "todo");
  EXPECT_EQ(it["priority"], 2);
  EXPECT_EQ(it["flagged"], false);
  // Null here means that no percentage was set, which differs from 0. The same goes for the
  // parent: null marks a top-level task.
  EXPECT_TRUE(it["percentComplete"].is_null());
  EXPECT_TRUE(it["parentId"].is_null());
  EXPECT_EQ(it["creator"]["account"], "Ada Lovelace");
  EXPECT_EQ(it["creator"]["accountId"], "1");
  // These are the groups in which conflicts are detected. A client sends the versions back with an
  // edit, so a group missing here could not be checked for a change made meanwhile.
  for (const char* g : {"title", "description", "state", "flag", "priority", "dueDate", "icon", "lifecycle"})
    EXPECT_TRUE(it["fieldVersions"].contains(g)) << g;
}

TEST_F(Items, AConflictNamesOnlyTheGroupsThatMovedOn) {
  const auto made = ada.item(board, {{"titleMarkdown", "Varnish"}});
  const std::string path = "items/" + made["itemId"].get<std::string>() + "/";
  // This copy of the versions stays as it was at creation and plays the part of a client that has
  // not reloaded since. Both later patches by the device send it unchanged.
  const json began = made["fieldVersions"];
  // Someone else changes the title and the flag meanwhile.
  Api web = Api::web(server, "ada");
  // This edit sends the same starting versions and succeeds, because nothing has moved yet. From
  // here on the title and flag groups are ahead of the copy.
  ASSERT_EQ(web.patch(path, {{"expectedVersions", began}, {"changes", {{"titleMarkdown", "Oil"}, {"flagged", true}}}}).status, 200);

  // An edit begun earlier that touches the title, the priority and the notes.
  auto refused = ada.patch(path, {{"expectedVersions", began},
                                  {"changes", {{"titleMarkdown", "Wax"}, {"priority", 4}, {"descriptionMarkdown", "x"}}}});
  // A conflict needs a group that is both changed by this patch and moved since the copy was
  // taken. The flag moved but is not in the patch, and priority and description are in the patch
  // but did not move, which leaves the title alone.
  ASSERT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["error"]["code"], "fieldConflict");
  EXPECT_EQ(refused.body["conflictingGroups"], json::array({"title"}));
  // The item is read again both to show that the whole patch was dropped, the harmless priority
  // included, and to have the current versions for the comparisons below.
  auto now = ada.find(board, made["itemId"]);
  EXPECT_EQ(now["titleMarkdown"], "Oil");
  EXPECT_EQ(now["priority"], 2) << "a refused save changes nothing";

  // The same old versions are fine for fields nobody else touched.
  auto saved = ada.patch(path, {{"expectedVersions", began}, {"changes", {{"priority", 4}}}});
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.body["item"]["priority"], 4);
  EXPECT_EQ(saved.body["item"]["titleMarkdown"], "Oil");
  // A save gives the item a new revision but moves the version of the changed group only. The
  // title's version stays where the other client's edit left it, so someone editing the title now
  // would not be stopped by this priority change.
  EXPECT_NE(saved.body["item"]["entityRevision"], now["entityRevision"]);
  EXPECT_NE(saved.body["item"]["fieldVersions"]["priority"], began["priority"]);
  EXPECT_EQ(saved.body["item"]["fieldVersions"]["title"], now["fieldVersions"]["title"]);
}

TEST_F(Items, PatchValuesAreChecked) {
  const auto made = ada.item(board, {});
  const std::string path = "items/" + made["itemId"].get<std::string>() + "/";
  // Each entry breaks one rule: a blank title, an unknown status, a number just past the range,
  // text that is not a timestamp, a string in place of a boolean, and a field that a patch may not
  // set. The last one matters because changing boards goes through the move route.
  const json bad[] = {
      {{"titleMarkdown", "   "}}, {{"status", "finished"}}, {{"percentComplete", 101}},
      {{"priority", 5}},           {{"dueAt", "tomorrow"}},  {{"flagged", "yes"}},
      {{"boardId", "2"}},
  };
  for (const auto& change : bad) {
    SCOPED_TRACE(change.dump());
    EXPECT_EQ(ada.patch(path, {{"changes", change}}).status, 400);
  }
  // The time is given with an offset and comes back in UTC with milliseconds: 17:00 at +01:00 is
  // 16:00Z. Clients can therefore compare due dates without handling offsets.
  auto ok = ada.patch(path, {{"changes", {{"dueAt", "2026-10-28T17:00:00+01:00"}, {"percentComplete", 40}}}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["item"]["dueAt"], "2026-10-28T16:00:00.000Z");
  EXPECT_EQ(ok.body["item"]["percentComplete"], 40);
}

TEST_F(Items, ProgressRollsUpOverSubtasks) {
  struct Child {
    const char* status;
    json percent;
  };
  // For the mean, the three subtasks give (100 + 0 + 50) / 3 = 50. A blocked subtask without a
  // figure makes the parent's result unknown instead of counting as 0, while a cancelled one
  // leaves the sum and the divisor, so 100 / 1 = 100. A parent that is itself cancelled has no
  // progress, whatever its subtasks say.
  struct Case {
    const char* what;
    const char* parent_status;
    std::vector<Child> children;
    json expected;
  } cases[] = {
      {"a leaf to do", "todo", {}, 0},
      {"mean of the subtasks", "inprogress", {{"done", nullptr}, {"todo", nullptr}, {"inprogress", 50}}, 50},
      {"a subtask of unknown progress", "inprogress", {{"done", nullptr}, {"blocked", nullptr}}, nullptr},
      {"dropped subtasks do not count", "inprogress", {{"done", nullptr}, {"cancelled", nullptr}}, 100},
      {"a cancelled task", "cancelled", {{"done", nullptr}}, nullptr},
      {"a skipped leaf", "skipped", {}, nullptr},
      {"an abandoned leaf", "abandoned", {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parent = ada.item(board, {{"titleMarkdown", c.what}});
    const std::string pid = parent["itemId"];
    // The subtasks are added while the parent is still to do, and the parent gets its status only
    // afterwards. The order matters because a closed task can refuse new subtasks, as the test on
    // categories below shows for a done one.
    for (const auto& ch : c.children) {
      const auto kid = ada.item(board, {{"parentId", pid}, {"titleMarkdown", "part"}});
      ada.patch("items/" + kid["itemId"].get<std::string>() + "/",
                {{"changes", {{"status", ch.status}, {"percentComplete", ch.percent}}}});
    }
    ada.patch("items/" + pid + "/", {{"changes", {{"status", c.parent_status}}}});
    // The values are compared as JSON, where 50 and 50.0 are equal but null equals neither of them
    // nor 0. An unknown result therefore cannot pass for an empty one.
    EXPECT_EQ(ada.find(board, pid)["effectiveProgressPercent"], c.expected);
  }
}

TEST_F(Items, ASubtaskLivesInItsParentsCategory) {
  const std::string other = ada.category(board, "Elsewhere");
  const auto parent = ada.item(board, {{"titleMarkdown", "Parent"}});
  // A category that differs from the parent's is refused rather than quietly replaced, and the
  // error is filed under parentId, the field that rules the category out.
  auto refused = ada.post("items/", {{"boardId", board}, {"categoryId", other},
                                     {"parentId", parent["itemId"]}, {"titleMarkdown", "Kid"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(refused.body.contains("parentId")) << refused.text;
  // This request names no category, and the new subtask still has to end up in its parent's.
  const auto kid = ada.item(board, {{"parentId", parent["itemId"]}, {"titleMarkdown", "Kid"}});
  EXPECT_EQ(kid["categoryId"], parent["categoryId"]);

  const auto note = ada.item(board, {{"kind", "note"}, {"titleMarkdown", "A note"}});
  // A parent must be a task that is still open. A note is refused here, and a finished task just
  // below.
  EXPECT_EQ(ada.post("items/", {{"boardId", board}, {"parentId", note["itemId"]}, {"titleMarkdown", "x"}}).status, 400);
  const auto done = ada.item(board, {{"titleMarkdown", "Finished"}});
  ada.patch("items/" + done["itemId"].get<std::string>() + "/", {{"changes", {{"status", "done"}}}});
  EXPECT_EQ(ada.post("items/", {{"boardId", board}, {"parentId", done["itemId"]}, {"titleMarkdown", "x"}}).status, 400);
}

TEST_F(Items, AMoveTakesTheSubtreeAlongAndMakesTheTaskTopLevel) {
  const std::string target = ada.board("Garage");
  const std::string target_cat = ada.category(target, "Shelves");
  // Three levels are needed: moving the middle one shows at once that the link above it is cut and
  // that the link below it is kept.
  const auto top = ada.item(board, {{"titleMarkdown", "Top"}});
  const auto mid = ada.item(board, {{"parentId", top["itemId"]}, {"titleMarkdown", "Mid"}});
  const auto low = ada.item(board, {{"parentId", mid["itemId"]}, {"titleMarkdown", "Low"}});
  const auto stay = ada.item(board, {{"titleMarkdown", "Stays"}});

  // Only the middle task is named in the request. Its subtask has to follow by itself, or it would
  // be left on the old board with a parent on another.
  auto moved = ada.post("items/" + mid["itemId"].get<std::string>() + "/move/",
                        {{"boardId", target}, {"categoryId", target_cat}});
  ASSERT_EQ(moved.status, 204) << moved.text;

  auto m = ada.find(target, mid["itemId"]), l = ada.find(target, low["itemId"]);
  ASSERT_TRUE(m.is_object());
  ASSERT_TRUE(l.is_object());
  EXPECT_TRUE(m["parentId"].is_null());
  EXPECT_EQ(m["categoryId"], target_cat);
  // The subtask keeps its parent but takes the new category too, so the rule that a subtask shares
  // its parent's category still holds after the move.
  EXPECT_EQ(l["parentId"], mid["itemId"]);
  EXPECT_EQ(l["categoryId"], target_cat);
  // The move counts as a change to the lifecycle group, so an edit to that group that was begun
  // before the move can be recognised as out of date.
  EXPECT_NE(m["fieldVersions"]["lifecycle"], mid["fieldVersions"]["lifecycle"]);
  EXPECT_TRUE(ada.find(board, mid["itemId"]).is_null());
  EXPECT_TRUE(ada.find(board, low["itemId"]).is_null());
  EXPECT_TRUE(ada.find(board, top["itemId"]).is_object());
  EXPECT_TRUE(ada.find(board, stay["itemId"]).is_object());

  // The request pairs the target board with a category of the old one. Accepting it would leave a
  // task whose board and category disagree.
  auto bad = ada.post("items/" + top["itemId"].get<std::string>() + "/move/",
                      {{"boardId", target}, {"categoryId", ada.first_category(board)}});
  EXPECT_EQ(bad.status, 400) << "the category must be on the target board";
}

TEST_F(Items, DeletingATaskTakesItsSubtasks) {
  const auto top = ada.item(board, {{"titleMarkdown", "Top"}});
  const auto kid = ada.item(board, {{"parentId", top["itemId"]}, {"titleMarkdown", "Kid"}});
  // Only the parent is deleted by name; the empty list afterwards shows that the subtask went with
  // it. The second delete answers 404, so repeating a delete is reported and not taken as a
  // success.
  ASSERT_EQ(ada.del("items/" + top["itemId"].get<std::string>() + "/").status, 204);
  EXPECT_TRUE(ada.items(board).empty());
  EXPECT_EQ(ada.del("items/" + top["itemId"].get<std::string>() + "/").status, 404);
}

TEST_F(Items, ALinkedTaskIsALeafAndCompletesWithItsListItem) {
  auto made_todo = server.request("POST", "/api/evrin-list/todos/", ada.auth, json{{"title", "Buy oil"}}.dump());
  ASSERT_EQ(made_todo.status, 201) << made_todo.text;
  // The list's ids are JSON numbers, whereas item ids are strings, hence the different types in
  // the comparisons and paths below.
  const std::int64_t todo_id = made_todo.body["todoId"];
  const auto task = ada.item(board, {{"titleMarkdown", "Oil the hinges"}});
  const std::string path = "items/" + task["itemId"].get<std::string>() + "/";

  // A list item is offered for linking only while it is free: it has to be among the candidates
  // before the link and gone from them after it.
  bool offered = false;
  for (const auto& c : ada.get("items/evrin-list/").body) offered |= c["todoId"] == todo_id;
  EXPECT_TRUE(offered);
  ASSERT_EQ(ada.post(path + "link-evrin-list/", {{"todoId", todo_id}}).status, 204);
  for (const auto& c : ada.get("items/evrin-list/").body) EXPECT_NE(c["todoId"], todo_id);
  EXPECT_EQ(ada.find(board, task["itemId"])["evrinListLinked"], true);
  // A linked task takes no subtasks, so its completion depends on the list item and not on
  // children.
  EXPECT_EQ(ada.post("items/", {{"boardId", board}, {"parentId", task["itemId"]}, {"titleMarkdown", "x"}}).status, 400);

  // The list side completes it: the task follows, with no person as its actor.
  auto done = server.request("PATCH", "/api/evrin-list/todos/" + std::to_string(todo_id) + "/", ada.auth,
                             json{{"completed", true}}.dump());
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(ada.find(board, task["itemId"])["status"], "done");
  // Events come newest first, so the first one is the status change that the list item caused.
  auto events = ada.get(path + "activity/").body["events"];
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0]["action"], "status");
  EXPECT_EQ(events[0]["source"], "evrinList");
  EXPECT_TRUE(events[0]["actor"].is_null());

  // Reopening one side leaves the other completed, on either side.
  auto todo_done = [&] {
    for (const auto& t : server.request("GET", "/api/evrin-list/todos/", ada.auth).body)
      if (t["todoId"] == todo_id) return t["completed"].get<bool>();
    return false;
  };
  // Completion is passed on, reopening is not. Both sides are done at this point; reopening the
  // task leaves the list item done, and reopening the list item then leaves the task in progress.
  // With both open, completing the task completes the list item again.
  ada.patch(path, {{"changes", {{"status", "inprogress"}}}});
  EXPECT_TRUE(todo_done());
  server.request("PATCH", "/api/evrin-list/todos/" + std::to_string(todo_id) + "/", ada.auth,
                 json{{"completed", false}}.dump());
  EXPECT_EQ(ada.find(board, task["itemId"])["status"], "inprogress");
  ada.patch(path, {{"changes", {{"status", "done"}}}});
  EXPECT_TRUE(todo_done()) << "completing the task completes the list item";

  ASSERT_EQ(ada.post(path + "unlink-evrin-list/").status, 204);
  EXPECT_EQ(ada.find(board, task["itemId"])["evrinListLinked"], false);
}

// However a change reaches a task, it is for the members of the task's board alone: someone who
// left the board keeps their list items, but completing one no longer completes the task.
TEST_F(Items, NoRouteChangesATaskForSomeoneWhoLeftItsBoard) {
  Api ben = Api::device(server, "ben");
  // Membership is changed directly in the server's database file, while the server is running, so
  // the requests that follow must go by the rows as they are now.
  SqliteFile db(server.db_path());
  const std::string ben_id = db.text("SELECT id FROM accounts WHERE username = 'ben'");
  db.exec("INSERT INTO board_members (board_id, account_id, role) VALUES (" + board + ", " + ben_id + ", 'member')");
  // The helper throws because GoogleTest's ASSERT macros return without a value and so cannot be
  // used in a function that returns one.
  auto todo_of = [&](Api& who, const std::string& title) {
    auto made = server.request("POST", "/api/evrin-list/todos/", who.auth, json{{"title", title}}.dump());
    if (made.status != 201) throw std::runtime_error("no list item: " + made.text);
    return made.body["todoId"].get<std::int64_t>();
  };
  const std::int64_t linked = todo_of(ben, "Sand the door"), spare = todo_of(ben, "Spare");
  const std::string task = ada.item(board, {{"titleMarkdown", "Sand the door"}})["itemId"];
  const std::string path = "items/" + task + "/";
  // The link has to be made while he is still a member. It outlives his membership, and that is
  // what gives the list item a way to reach the task later.
  ASSERT_EQ(ben.post(path + "link-evrin-list/", {{"todoId", linked}}).status, 204);
  // He has full use of this board, so when the move to it is refused, the reason must lie with the
  // board the task is on.
  const std::string bens_board = ben.board("Ben's own");
  // The membership row stays and is only marked inactive. A check that merely looked for a row
  // would still let him in.
  db.exec("UPDATE board_members SET active = 0 WHERE account_id = " + ben_id + " AND board_id = " + board);

  // The routes run one after another against the same task, and none may have an effect. A single
  // success would change what the later ones meet: after a delete, for instance, the rest would be
  // refused merely because the task is gone.
  struct Route {
    const char* what;
    std::string method, path;
    json body;
  } routes[] = {
      {"completing the linked list item", "PATCH", "/api/evrin-list/todos/" + std::to_string(linked) + "/", {{"completed", true}}},
      {"a patch", "PATCH", "/api/pellam/" + path, {{"changes", {{"status", "done"}}}}},
      {"a move to his own board", "POST", "/api/pellam/" + path + "move/", {{"boardId", bens_board}, {"categoryId", ben.first_category(bens_board)}}},
      {"unlinking", "POST", "/api/pellam/" + path + "unlink-evrin-list/", nullptr},
      {"deleting", "DELETE", "/api/pellam/" + path, nullptr},
      {"a new task from a list item on the board", "POST", "/api/pellam/items/", {{"boardId", board}, {"categoryId", ada.first_category(board)}, {"evrinListTodoId", spare}}},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.what);
    // A null body means that the request is sent with an empty one, as for unlinking and deleting.
    auto a = server.request(r.method, r.path, ben.auth, r.body.is_null() ? "" : r.body.dump());
    // Any client error will do, since routes may differ in whether they deny access or deny that
    // the task exists. A server error does not count as a refusal.
    EXPECT_GE(a.status, 400) << a.text;
    EXPECT_LT(a.status, 500) << a.text;
  }
  // One look after all the attempts covers them together: the task still exists on this board, is
  // neither completed nor unlinked, and no second task was made from the spare list item.
  const json now = ada.find(board, task);
  ASSERT_FALSE(now.is_null());
  EXPECT_EQ(now["status"], "todo");
  EXPECT_EQ(now["evrinListLinked"], true);
  EXPECT_EQ(ada.items(board).size(), 1u);
  // Completing the linked list item changes two records. When the task's half is refused, the
  // list's half has to be undone with it, or the two would disagree.
  for (const auto& t : server.request("GET", "/api/evrin-list/todos/", ben.auth).body)
    EXPECT_FALSE(t["completed"].get<bool>()) << "a refused completion keeps nothing of itself";

  // Back on the board, he completes it from the list; once the board is archived, not even that.
  db.exec("UPDATE board_members SET active = 1 WHERE account_id = " + ben_id + " AND board_id = " + board);
  const auto again = ada.item(board, {{"titleMarkdown", "Varnish"}});
  ASSERT_EQ(ben.post("items/" + again["itemId"].get<std::string>() + "/link-evrin-list/", {{"todoId", spare}}).status, 204);
  // He is a member again here, so the refusal that follows can only come from the board's being
  // archived, which the error code confirms.
  ASSERT_EQ(ada.post("boards/" + board + "/archive/").status, 200);
  auto archived = server.request("PATCH", "/api/evrin-list/todos/" + std::to_string(spare) + "/", ben.auth,
                                 json{{"completed", true}}.dump());
  EXPECT_EQ(archived.status, 403);
  EXPECT_EQ(archived.body["error"]["code"], "boardArchived");
  ASSERT_EQ(ada.post("boards/" + board + "/restore/").status, 200);
  // The first link is still in place after everything that was refused, and with the board
  // restored the completion reaches the task as usual.
  auto done = server.request("PATCH", "/api/evrin-list/todos/" + std::to_string(linked) + "/", ben.auth,
                             json{{"completed", true}}.dump());
  EXPECT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(ada.find(board, task)["status"], "done");
}

TEST_F(Items, ActivityRecordsTheActorAndADisplayName) {
  const auto task = ada.item(board, {{"titleMarkdown", "Paint"}});
  const std::string path = "items/" + task["itemId"].get<std::string>() + "/";
  // The header puts a display name beside the account and does not replace it, so the events below
  // show both who was signed in and the name they acted under.
  ada.patch(path, {{"changes", {{"status", "blocked"}}}}, {{"X-Pellam-Actor", "Helper bot"}});
  auto events = ada.get(path + "activity/").body["events"];
  // Creation and the status change make one event each, listed newest first.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["action"], "status");
  EXPECT_EQ(events[0]["detail"]["to"], "blocked");
  EXPECT_EQ(events[0]["actor"], json({{"account", "Ada Lovelace"}, {"override", "Helper bot"}}));
  EXPECT_EQ(events[1]["action"], "created");
  EXPECT_EQ(ada.find(board, task["itemId"])["updatedBy"]["override"], "Helper bot");

  // A display name does not become a person of its own: the board still has one member, with the
  // name listed under her account.
  auto people = ada.get("boards/" + board + "/people/").body["people"];
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0]["account"], "Ada Lovelace");
  EXPECT_EQ(people[0]["role"], "moderator");
  ASSERT_EQ(people[0]["overrides"].size(), 1u);
  EXPECT_EQ(people[0]["overrides"][0]["name"], "Helper bot");
  // With a limit of 1 only the newest event comes back. Across a whole board, events also need the
  // item's title to show what they are about.
  auto board_events = ada.get("boards/" + board + "/activity/?limit=1").body["events"];
  ASSERT_EQ(board_events.size(), 1u);
  EXPECT_EQ(board_events[0]["itemTitle"], "Paint");
}

TEST_F(Items, SimultaneousWritesAllLand) {
  // Every worker of the server shares one database connection; writes from many connections
  // at once must each land whole, none refused or lost.
  const std::string category = ada.first_category(board);
  // Eight writers with six tasks each make 48 tasks, and each task takes two writes, a creation
  // and a patch.
  constexpr int WRITERS = 8, EACH = 6;
  std::vector<std::thread> writers;
  // Each thread counts in its own element, so no lock is needed, and the counts are read only
  // after the join. The elements must stay separate objects: in a vector of bool, neighbours would
  // share storage and the threads would race.
  std::vector<int> failures(WRITERS, 0);
  for (int w = 0; w < WRITERS; ++w)
    writers.emplace_back([&, w] {
      Api own = ada;  // a connection of its own per request
      for (int i = 0; i < EACH; ++i) {
        const std::string title = "w" + std::to_string(w) + "-" + std::to_string(i);
        auto made = own.post("items/", {{"boardId", board}, {"categoryId", category}, {"titleMarkdown", title}});
        if (made.status != 201) ++failures[w];
        else if (own.patch("items/" + made.body["itemId"].get<std::string>() + "/",
                           {{"changes", {{"status", "done"}}}}).status != 200)
          ++failures[w];
      }
    });
  for (auto& t : writers) t.join();
  for (int w = 0; w < WRITERS; ++w) EXPECT_EQ(failures[w], 0) << "writer " << w;
  const auto items = ada.items(board);
  EXPECT_EQ(items.size(), static_cast<std::size_t>(WRITERS * EACH));
  // The count shows that each creation landed; the status shows that the patch after it did too.
  for (const auto& it : items) EXPECT_EQ(it["status"], "done") << it["titleMarkdown"];
}

TEST_F(Items, ADisplayNameIsCheckedBeforeItIsStored) {
  const auto task = ada.item(board, {{"titleMarkdown", "Sweep"}});
  const std::string path = "items/" + task["itemId"].get<std::string>() + "/";
  std::string e_acutes;
  // These two bytes encode one character, so 120 repeats are 120 characters but 240 bytes. The
  // first case passes only if the limit counts characters, and one more letter then goes over it.
  for (int i = 0; i < 120; ++i) e_acutes += "\xC3\xA9";
  // The accepted name comes first so that the refused ones have something they could wrongly
  // replace. The bytes FF and FE never occur in valid UTF-8, so the last name is short enough but
  // cannot be decoded.
  struct Case {
    const char* what;
    std::string name;
    int status;
  } cases[] = {
      {"120 characters in two bytes each", e_acutes, 204},
      {"121 characters", e_acutes + "x", 400},
      {"bytes that are not UTF-8", "Bot \xFF\xFE", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A move answers with no body, so nothing would fail before the name was stored.
    auto a = ada.post(path + "move/", {{"boardId", board}, {"categoryId", ada.category(board, c.what)}},
                      {{"X-Pellam-Actor", c.name}});
    EXPECT_EQ(a.status, c.status) << a.text;
    // A refused name leaves nothing behind that could spoil the board's answers.
    auto list = ada.get("items/?boardId=" + board);
    // Both the item list and the activity carry display names, so both are read after each case. A
    // badly encoded name, once stored, would show up here and not in the move's own answer.
    ASSERT_EQ(list.status, 200) << list.text;
    EXPECT_EQ(ada.get("boards/" + board + "/activity/?limit=100").status, 200);
  }
  // The two refused moves left the name from the accepted one in place.
  EXPECT_EQ(ada.find(board, task["itemId"])["updatedBy"]["override"], e_acutes);
}

}  // namespace
