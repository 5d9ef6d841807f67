// Who did what: a board's and an item's activity, and the people of a board with the display
// names used under each account.
#include "server/src/item_access.h"
#include "server/src/util.h"

namespace suite {
namespace {

constexpr const char* EVENT_COLUMNS =
    "SELECT id, at, action, detail, actor_id, actor_override, source, item_title, item_id FROM events";

void board_activity(Call& call) {
  const Board b = board_for(call, parse_id(call.path_part(1)));
  require_moderator(call, b);
  std::int64_t limit = 100;
  if (const std::string l = call.query("limit"); !l.empty()) {
    try {
      limit = std::clamp<std::int64_t>(std::stoll(l), 1, 500);
    } catch (const std::exception&) {
      throw field_error("limit", "The limit is a number.");
    }
  }
  auto s = call.app.db.prepare(
      (std::string(EVENT_COLUMNS) + " WHERE board_id = ? ORDER BY at DESC, id DESC LIMIT ?").c_str());
  s.args(b.id, limit);
  reply(call, json{{"events", events_json(call.app, s, true)}});
}

void item_activity(Call& call) {
  const ItemRow item = item_for(call, call.path_part(1));
  auto s = call.app.db.prepare(
      (std::string(EVENT_COLUMNS) + " WHERE item_id = ? ORDER BY at DESC, id DESC LIMIT 200").c_str());
  s.args(item.id);
  reply(call, json{{"events", events_json(call.app, s, false)}});
}

struct Person {
  std::int64_t id;
  std::string name, role;
  bool member;
  std::optional<std::int64_t> last;
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> overrides;
};

void later(std::optional<std::int64_t>& slot, std::int64_t t) {
  if (!slot || t > *slot) slot = t;
}

void people(Call& call) {
  const Board b = board_for(call, parse_id(call.path_part(1)));
  require_moderator(call, b);
  auto& db = call.app.db;
  std::vector<Person> out;
  auto find = [&](std::int64_t id) -> Person* {
    for (auto& p : out)
      if (p.id == id) return &p;
    return nullptr;
  };
  {
    auto s = db.prepare(
        "SELECT a.id, a.name, m.role, m.active FROM board_members m JOIN accounts a "
        "ON a.id = m.account_id WHERE m.board_id = ? ORDER BY m.active DESC, a.name");
    s.args(b.id);
    while (s.step()) out.push_back({s.i64(0), s.text(1), s.text(2), s.i64(3) != 0, {}, {}});
  }
  {
    // People who left the board (or never joined it) but still have work on it.
    auto s = db.prepare(
        "SELECT DISTINCT a.id, a.name FROM items i JOIN accounts a ON a.id = i.creator_id "
        "WHERE i.board_id = ? ORDER BY a.name");
    s.args(b.id);
    while (s.step())
      if (!find(s.i64(0))) out.push_back({s.i64(0), s.text(1), "member", false, {}, {}});
  }
  {
    auto s = db.prepare(
        "SELECT actor_id, actor_override, at FROM events WHERE board_id = ? AND actor_id IS NOT NULL "
        "ORDER BY at, id");
    s.args(b.id);
    while (s.step()) {
      Person* p = find(s.i64(0));
      if (!p) continue;
      const std::string name = trim(s.text(1));
      const auto at = s.i64(2);
      if (name.empty()) {
        later(p->last, at);
        continue;
      }
      auto o = std::find_if(p->overrides.begin(), p->overrides.end(),
                            [&](const auto& e) { return fold_case(e.first) == fold_case(name); });
      if (o == p->overrides.end()) p->overrides.push_back({name, at});
      else later(o->second, at);
    }
  }
  json list = json::array();
  for (const auto& p : out) {
    json overrides = json::array();
    for (const auto& [name, at] : p.overrides)
      overrides.push_back({{"name", name}, {"lastActivityAt", at ? json(iso_time(*at)) : json(nullptr)}});
    list.push_back({{"accountId", id_text(p.id)},
                    {"account", p.name},
                    {"role", p.role},
                    {"member", p.member},
                    {"lastActivityAt", p.last ? json(iso_time(*p.last)) : json(nullptr)},
                    {"overrides", overrides}});
  }
  reply(call, json{{"people", list}});
}

}  // namespace

void install_activity(httplib::Server& s, App& app) {
  api_route(s, app, "GET", R"(boards/([^/]+)/activity/)", "activity", board_activity);
  api_route(s, app, "GET", R"(items/([^/]+)/activity/)", "activity", item_activity);
  api_route(s, app, "GET", R"(boards/([^/]+)/people/)", "people", people);
}

}  // namespace suite
