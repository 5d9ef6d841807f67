// A board's report: the daily progress samples and the tasks completed per week.
#include "server/src/store.h"
#include "server/src/util.h"

namespace suite {
namespace {

void report(Call& call) {
  const Board b = board_for(call, parse_id(call.path_part(1)));
  // This check stands before the weeks are read and before record_sample writes, so a refused
  // caller changes nothing.
  require_moderator(call, b);
  const std::string w = call.query("weeks");
  int weeks = 4;
  if (!w.empty()) {
    // Only these exact texts pass, so the stoi below cannot throw or accept trailing characters; a
    // missing or empty value keeps 4.
    if (w != "2" && w != "4" && w != "8" && w != "12")
      throw field_error("weeks", "Choose 2, 4, 8 or 12 weeks.");
    weeks = std::stoi(w);
  }
  // Today's sample always reflects the board as it is now.
  if (!b.archived_at) record_sample(call.app, b.id);
  const auto today = day_start(now_ms());
  // Today counts as one of the days: 4 weeks go back 27 days, which gives 28 in all.
  const auto from = today - (static_cast<std::int64_t>(weeks) * 7 - 1) * DAY;
  json samples = json::array();
  {
    auto s = call.app.db.prepare(
        "SELECT day, progress, total, done FROM progress_samples WHERE board_id = ? AND day >= ? "
        "AND day <= ? ORDER BY day");
    s.args(b.id, iso_date(from), iso_date(today));
    while (s.step()) {
      json p = s.null(1) ? json(nullptr) : json(s.real(1));
      // A whole number is sent as an integer, 50 rather than 50.0; null stays null.
      if (p.is_number() && p.get<double>() == static_cast<double>(static_cast<std::int64_t>(p.get<double>())))
        p = static_cast<std::int64_t>(p.get<double>());
      samples.push_back({{"date", s.text(0)}, {"progressPercent", p}, {"total", s.i64(2)}, {"done", s.i64(3)}});
    }
  }
  // Weeks start on Monday; 1 January 1970 was a Thursday.
  auto monday = [](std::int64_t t) {
    const auto d = day_start(t);
    // Day 0 gives (0 + 7 + 3) % 7 = 3, Thursday; adding 7 keeps days before 1970 from going
    // negative.
    const auto weekday = ((d / DAY) % 7 + 7 + 3) % 7;  // 0 = Monday
    return d - weekday * DAY;
  };
  // Ordered by week start, so the oldest week comes first; a week without completions has no
  // entry. The range seldom begins on a Monday, so the first week may start before it and be
  // counted only in part.
  std::map<std::int64_t, std::int64_t> counts;
  {
    auto s = call.app.db.prepare(
        "SELECT completed_at FROM items WHERE board_id = ? AND kind = 'task' AND status = 'done' "
        "AND completed_at IS NOT NULL AND completed_at >= ? AND archived_at IS NULL");
    s.args(b.id, from);
    while (s.step()) ++counts[monday(s.i64(0))];
  }
  json completions = json::array();
  for (auto [week, count] : counts) completions.push_back({{"weekStart", iso_date(week)}, {"count", count}});
  reply(call, json{{"from", iso_date(from)},
                   {"to", iso_date(today)},
                   {"weeks", weeks},
                   {"samples", samples},
                   {"completions", completions}});
}

void read_settings(Call& call) {
  reply(call, json{{"autoArchiveBoards", call.who.account.auto_archive}});
}

void write_settings(Call& call) {
  // The order matters: contains guards the lookup, and the type check guards get<bool>.
  if (!call.body.is_object() || !call.body.contains("autoArchiveBoards") ||
      !call.body["autoArchiveBoards"].is_boolean())
    throw field_error("autoArchiveBoards", "Archiving idle boards is on or off.");
  const bool on = call.body["autoArchiveBoards"].get<bool>();
  call.app.db.run("UPDATE accounts SET auto_archive = ? WHERE id = ?", on, call.who.account.id);
  // Answers with the new value, as call.who.account is not updated here.
  reply(call, json{{"autoArchiveBoards", on}});
}

}  // namespace

void install_reports(httplib::Server& s, App& app) {
  // The pattern's one group is the board id that report reads as path_part(1).
  api_route(s, app, "GET", R"(boards/([^/]+)/report/)", "report", report);
}

void install_settings(httplib::Server& s, App& app) {
  api_route(s, app, "GET", "settings/", "settings", read_settings);
  api_route(s, app, "PATCH", "settings/", "settings", write_settings);
}

}  // namespace suite
