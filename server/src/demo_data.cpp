/*
 * Fills a database with demo boards, tasks, notes, activity, list entries and progress samples,
 * all dated relative to one moment. seed_demo_work drives it: Demo holds the App and that moment,
 * its board() makes a board, add() stores an item together with its activity, and history() writes
 * past samples. A closing loop derives the last change of the boards it names from their items, so
 * it has to come after every add(). Accounts 1 to 3 and boards 1 to 3, each board with a category,
 * must exist beforehand.
 */
#include "server/src/demo_data.h"

#include "server/src/item_model.h"
#include "server/src/util.h"

#include <cmath>

// g++ 12 warns about members left to their default initialisers in a designated initialiser
// (GCC bug 96868); the demo tasks rely on those defaults. Drop this with g++ 13.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace suite {
namespace {

// These are account ids, and creators, members and actors refer to the accounts table, so a
// missing account makes the inserts fail on the foreign key.
constexpr std::int64_t ADA = 1, BEN = 2, CHLOE = 3;
constexpr std::int64_t HOUR = 3600000;

// `now` is read once, when the Demo is made, so every age and due date counts from the same
// instant however long seeding takes.
struct Demo {
  App& app;
  std::int64_t now = now_ms();

  // Fractions work too: ago(0.5) lies half a DAY back. The product is cut to a whole number before
  // it is subtracted.
  std::int64_t ago(double days) const { return now - static_cast<std::int64_t>(days * static_cast<double>(DAY)); }

  // A board made some days ago, its first category renamed to `first`.
  std::int64_t board(const std::string& title, const std::string& description, std::int64_t moderator,
                     double age_days, const std::string& first) {
    const auto id = create_board(app, title, description, moderator, false);
    // All three times are set back to the board's age. For boards named in the closing loop of
    // seed_demo_work, last_change_at is only provisional and is worked out again there.
    app.db.run("UPDATE boards SET created_at = ?, updated_at = ?, last_change_at = ? WHERE id = ?",
               ago(age_days), ago(age_days), ago(age_days), id);
    // This names every category the board has at this point, so further categories must be created
    // after board() returns, or they would all be called `first`.
    app.db.run("UPDATE categories SET name = ? WHERE board_id = ?", first, id);
    return id;
  }
  // Gives the category with the lowest position. The result is dereferenced without a test, so the
  // board must have at least one category.
  std::int64_t category(std::int64_t board_id) {
    return *app.db.scalar("SELECT id FROM categories WHERE board_id = ? ORDER BY position LIMIT 1", board_id);
  }
  // A plain INSERT: the table's key is the pair of board and account, so adding someone who
  // already has a row there throws. With active = false the row stays but marks someone who has
  // left.
  void member(std::int64_t board_id, std::int64_t account, const char* role, bool active = true) {
    app.db.run("INSERT INTO board_members (board_id, account_id, role, active) VALUES (?, ?, ?, ?)",
               board_id, account, role, active);
  }
  // `at` is passed in so that activity can be backdated along with the item it describes. The
  // detail is stored as JSON text, and an empty object becomes "{}".
  void event(std::int64_t board_id, std::int64_t item, const std::string& title, std::int64_t at,
             const std::string& action, const json& detail, std::optional<std::int64_t> actor,
             const std::string& override_name = "", const std::string& source = "") {
    app.db.run(
        "INSERT INTO events (board_id, item_id, item_title, at, action, detail, actor_id, actor_override, "
        "source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        board_id, item, title, at, action, detail.dump(), actor, override_name, source);
  }
};

// The calls below use designated initialisers, which must follow the order of declaration, so
// moving a field here breaks them. created and updated count days backwards and due counts
// forwards, so created should be the larger of the first two.
struct Task {
  std::string title;
  std::string status = "todo";
  std::int64_t creator = ADA;
  double created = 20, updated = 2;  // days ago
  std::optional<double> due;         // days from now; negative is past
  std::optional<double> percent;
  std::int64_t priority = 2;
  bool flagged = false;
  std::string reason, notes, kind = "task", icon, override_name;
  std::optional<std::int64_t> parent;
};

// Inserts one item with the activity that would explain its state, and returns its id for children
// and links. The creator also stands as the last editor, and override_name is stored for both
// roles.
std::int64_t add(Demo& d, std::int64_t board, std::int64_t category, const Task& t) {
  const auto created = d.ago(t.created), updated = d.ago(t.updated);
  // Without a due date the column stays null. The cut to whole hours applies to the offset alone,
  // before `now` is added, so due = -3 gives exactly three days before `now`.
  std::optional<std::int64_t> due;
  if (t.due) due = d.now + static_cast<std::int64_t>(*t.due * static_cast<double>(DAY)) / HOUR * HOUR;
  // An empty icon name is stored as null, not as an empty text.
  std::optional<std::string> icon;
  if (!t.icon.empty()) icon = t.icon;
  d.app.db.run(
      "INSERT INTO items (board_id, category_id, parent_id, kind, title, description, status, status_reason, "
      "percent_complete, priority, due_at, flagged, icon_name, creator_id, creator_override, updated_by_id, "
      "updated_by_override, created_at, updated_at, completed_at, revision, v_state) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      board, category, t.parent, t.kind, t.title, t.notes, t.status, t.reason, t.percent, t.priority, due,
      t.flagged, icon, t.creator, t.override_name, t.creator, t.override_name, created, updated,
      t.status == "done" ? std::optional<std::int64_t>(updated) : std::nullopt,
      t.status == "todo" ? 1 : 2, t.status == "todo" ? 1 : 2);
  // Must be read before the event is inserted, because the last id belongs to the connection and
  // the event's row would replace it.
  const auto id = d.app.db.last_id();
  d.event(board, id, t.title, created, "created", json::object(), t.creator, t.override_name);
  if (t.status != "todo")
    d.event(board, id, t.title, updated, "status", json{{"from", "todo"}, {"to", t.status}}, t.creator,
            t.override_name);
  return id;
}

// Daily samples behind the reports: a rising line with a break where nobody looked.
void history(Demo& d, std::int64_t board, int tasks, double start, double end, int gap_from, int gap_to) {
  // Runs from the oldest day to yesterday; today is left out.
  for (int day = 84; day >= 1; --day) {
    // Both ends of the gap are skipped: 45 and 36 leave out ten days, so 74 samples are written.
    // Passing 0 and 0 skips nothing, since day never falls below 1.
    if (day <= gap_from && day >= gap_to) continue;
    // The share grows from 0 on day 84 to 83/84 on day 1, so the line stops just short of `end`.
    // From 12 to 58, the first sample is 12 and the last is 57.
    const double share = (84.0 - day) / 84.0;
    const double progress = std::round(start + (end - start) * share);
    // Finished tasks are held at 0.8 of what the progress alone would give: with 30 tasks, 12
    // percent gives 2.88, stored as 3, and 57 percent gives 13.68, stored as 14.
    const auto done = static_cast<std::int64_t>(std::round(tasks * progress / 100.0 * 0.8));
    // Board and day form the key, so a sample already stored for that day is replaced instead of
    // causing an error.
    d.app.db.run("INSERT OR REPLACE INTO progress_samples (board_id, day, progress, total, done) VALUES (?, ?, ?, ?, ?)",
                 board, iso_date(d.ago(day)), progress, static_cast<std::int64_t>(tasks), done);
  }
}

}  // namespace

// Nothing here looks for demo rows from an earlier run, so a second call would add the boards and
// tasks again.
void seed_demo_work(App& app) {
  Demo d{app};

  // Ada's Current board: her own short list.
  {
    // ADA serves as a board id here: the personal boards share their numbers with the accounts, as
    // the next two blocks and the closing loop also assume.
    const auto cat = d.category(ADA);
    add(d, ADA, cat, {.title = "Reply to the printer's quote", .status = "inprogress", .created = 3, .updated = 1, .due = 1, .percent = 30});
    add(d, ADA, cat, {.title = "Book train to the workshop", .created = 2, .updated = 2, .due = -1, .priority = 3});
    add(d, ADA, cat, {.title = "Ideas for the team day", .created = 6, .updated = 6, .notes = "Boat trip? Cooking class?", .kind = "note"});
  }
  {
    const auto cat = d.category(BEN);
    add(d, BEN, cat, {.title = "Collect the tile samples", .creator = BEN, .created = 4, .updated = 1, .due = 2});
  }
  {
    const auto cat = d.category(CHLOE);
    add(d, CHLOE, cat, {.title = "Confirm speakers' travel", .status = "paused", .creator = CHLOE, .created = 9, .updated = 2,
                        .reason = "Waiting for the budget sign-off"});
  }

  // Times are relative to the moment of seeding, so a fresh demo reads like a team at work:
  // open work changed in the last few days, with a few things stuck or late on purpose.

  // A shared board that Ada moderates, with work in every status.
  const auto web = d.board("Website relaunch", "The new public site, from sketches to launch day.", ADA, 90, "Design");
  d.member(web, BEN, "member");
  d.member(web, CHLOE, "moderator");
  const auto design = d.category(web);
  // Created after board(), whose rename would otherwise have caught these two as well.
  const auto build = create_category(app, web, "Build");
  const auto launch = create_category(app, web, "Launch");
  add(d, web, design, {.title = "Moodboard and type choices", .status = "done", .created = 80, .updated = 70, .icon = "palette"});
  add(d, web, design, {.title = "Home page layout", .status = "done", .creator = CHLOE, .created = 75, .updated = 52});
  // The id is kept because parent_id refers to a stored item, so a parent has to be added before
  // its children. The three that follow are done, in progress and not started.
  const auto nav = add(d, web, design, {.title = "Navigation and search", .status = "inprogress", .creator = CHLOE, .created = 60, .updated = 0.5, .priority = 3});
  add(d, web, design, {.title = "Menu for small screens", .status = "done", .creator = CHLOE, .created = 40, .updated = 20, .parent = nav});
  add(d, web, design, {.title = "Search results page", .status = "inprogress", .creator = CHLOE, .created = 40, .updated = 0.3, .percent = 60, .parent = nav});
  add(d, web, design, {.title = "Empty search state", .creator = BEN, .created = 12, .updated = 2, .parent = nav});
  add(d, web, design, {.title = "Accessibility review", .status = "blocked", .creator = BEN, .created = 30, .updated = 1.5, .due = -3, .priority = 4,
                       .flagged = true, .reason = "The audit firm has not confirmed a date"});
  const auto cms = add(d, web, build, {.title = "Content system set-up", .status = "inprogress", .creator = BEN, .created = 55, .updated = 2,
                                       .percent = 40, .notes = "Staging is on the small server for now."});
  // The account stays BEN while the override name is stored beside it, on the item and on its
  // events.
  add(d, web, build, {.title = "Migrate the news archive", .status = "failed", .creator = BEN, .created = 45, .updated = 4,
                      .reason = "The old export drops every image caption", .override_name = "Import bot"});
  add(d, web, build, {.title = "Contact form", .status = "done", .creator = BEN, .created = 50, .updated = 31, .override_name = "Import bot"});
  add(d, web, build, {.title = "Cookie banner", .status = "cancelled", .creator = CHLOE, .created = 44, .updated = 38, .reason = "No tracking, so no banner"});
  add(d, web, build, {.title = "Old blog theme", .status = "abandoned", .created = 70, .updated = 60});
  add(d, web, build, {.title = "Print style sheet", .status = "skipped", .creator = CHLOE, .created = 35, .updated = 29, .priority = 0});
  add(d, web, build, {.title = "Image sizes and formats", .status = "paused", .created = 28, .updated = 2.5, .percent = 25, .reason = "Until the CDN contract is signed"});
  add(d, web, build, {.title = "Decisions so far", .created = 50, .updated = 50, .notes = "Static pages, no comments, one language at launch.", .kind = "note", .parent = cms});
  const auto renew = add(d, web, launch, {.title = "Renew the domain", .created = 14, .updated = 1, .due = 6, .priority = 3});
  add(d, web, launch, {.title = "Launch announcement", .creator = CHLOE, .created = 10, .updated = 1, .due = 12, .icon = "megaphone"});
  add(d, web, launch, {.title = "Redirects from old addresses", .status = "inprogress", .creator = BEN, .created = 33, .updated = 1,
                       .due = -2, .percent = 10});
  // Week 1 is created 10 days ago and finished 5 days ago; week 10, 73 and 68 days ago. Odd weeks
  // belong to ADA and even ones to BEN, and weeks 3, 6 and 9 carry the bot's name.
  for (int week = 1; week <= 10; ++week)
    add(d, web, launch, {.title = "Weekly check " + std::to_string(week), .status = "done", .creator = week % 2 ? ADA : BEN,
                         .created = 7.0 * week + 3, .updated = 7.0 * week - 2, .override_name = week % 3 == 0 ? "Release bot" : ""});
  // The figures are given, not counted from the tasks above; days 45 to 36 form the break.
  history(d, web, 30, 12, 58, 45, 36);

  // Ada's list application items; one is linked with the domain task.
  app.db.run("INSERT INTO list_todos (account_id, title, completed, item_id) VALUES (?, 'Renew the domain', 0, ?)", ADA, renew);
  // The link is stored at both ends, item_id on the list entry and list_todo_id on the item.
  // last_id() is still the list entry here, so no insert may come between the two statements.
  app.db.run("UPDATE items SET list_todo_id = ? WHERE id = ?", app.db.last_id(), renew);
  // One day after the task was created, so the activity reads in order.
  d.event(web, renew, "Renew the domain", d.ago(13), "linked", json::object(), ADA);
  for (const char* title : {"Book the venue visit", "Order paint samples", "Send the quarterly figures"})
    app.db.run("INSERT INTO list_todos (account_id, title) VALUES (?, ?)", ADA, title);
  app.db.run("INSERT INTO list_todos (account_id, title, completed) VALUES (?, 'Return the library books', 1)", ADA);
  app.db.run("INSERT INTO list_todos (account_id, title) VALUES (?, 'Pick up the drill')", BEN);

  // Ben's board; Ada helps, and Chloé has left it but still has work on it.
  const auto kitchen = d.board("Kitchen renovation", "", BEN, 60, "Planning");
  d.member(kitchen, ADA, "member");
  // The inactive row comes with a task under her name further down, which shows work outlasting a
  // membership.
  d.member(kitchen, CHLOE, "member", false);
  const auto plan = d.category(kitchen);
  const auto works = create_category(app, kitchen, "Works");
  add(d, kitchen, plan, {.title = "Measure the room", .status = "done", .creator = BEN, .created = 58, .updated = 50});
  add(d, kitchen, plan, {.title = "Choose the worktop", .status = "inprogress", .creator = CHLOE, .created = 40, .updated = 1, .percent = 70});
  add(d, kitchen, works, {.title = "Electrics", .status = "blocked", .creator = BEN, .created = 30, .updated = 2, .due = -5,
                          .reason = "Electrician booked out until next month"});
  add(d, kitchen, works, {.title = "Tiling", .creator = ADA, .created = 20, .updated = 2.5, .due = 20});
  // 0 and 0 mean an unbroken line of 84 samples.
  history(d, kitchen, 4, 5, 40, 0, 0);

  // Chloé's board, where Ada is a member only.
  const auto conf = d.board("Conference 2026", "Speakers, venue and travel.", CHLOE, 40, "Programme");
  d.member(conf, ADA, "member");
  const auto prog = d.category(conf);
  add(d, conf, prog, {.title = "Call for talks", .status = "done", .creator = CHLOE, .created = 38, .updated = 30});
  add(d, conf, prog, {.title = "Review the talk proposals", .status = "inprogress", .creator = CHLOE, .created = 25, .updated = 0.8, .due = 3, .percent = 45});
  add(d, conf, prog, {.title = "Venue contract", .creator = ADA, .created = 15, .updated = 1.2, .due = 9, .flagged = true});

  // A board idle for longer than the archiving period: the server archives it on the first read.
  const auto books = d.board("Book club", "", BEN, 70, "Reading list");
  d.member(books, ADA, "member");
  // Its update 40 days ago becomes the board's last change in the closing loop, which is what
  // makes the board count as idle.
  add(d, books, d.category(books), {.title = "Pick the spring novel", .status = "done", .creator = BEN, .created = 60, .updated = 40});

  // A quiet board that will be archived in two days, and one archived three weeks ago.
  const auto garden = d.board("Garden club", "", ADA, 50, "Season");
  // The 5 here decides how soon the board is archived, since the closing loop takes it as the last
  // change.
  add(d, garden, d.category(garden), {.title = "Seed swap", .status = "inprogress", .created = 40, .updated = 5});
  const auto old = d.board("Old intranet", "Replaced by the new site.", ADA, 300, "Pages");
  d.member(old, BEN, "member");
  add(d, old, d.category(old), {.title = "Staff directory", .status = "done", .created = 290, .updated = 200});
  add(d, old, d.category(old), {.title = "Holiday calendar", .status = "abandoned", .creator = BEN, .created = 280, .updated = 150});
  // The last change is set by hand, one day before the archiving. This board is left out of the
  // loop below, which would move that date back to its newest item, 150 days ago.
  app.db.run("UPDATE boards SET last_change_at = ?, archived_at = ?, archive_source = 'moderator', "
             "archived_by_name = 'Ada Lovelace' WHERE id = ?",
             d.ago(22), d.ago(21), old);

  // For `web` the newest item was updated 0.3 days ago, which replaces the 90 days set by board().
  // The COALESCE matters for a board without items: SQLite's two-argument MAX gives null if either
  // side is null, and last_change_at does not accept null.
  for (auto b : {web, kitchen, conf, garden, books, ADA, BEN, CHLOE}) {
    record_sample(app, b);
    // A board's last change is its latest piece of work.
    app.db.run("UPDATE boards SET last_change_at = MAX(created_at, "
               "(SELECT COALESCE(MAX(updated_at), 0) FROM items WHERE board_id = ?)) WHERE id = ?",
               b, b);
  }
}

}  // namespace suite
