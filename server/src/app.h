#pragma once
// The suite server's shared state and the plumbing every route goes through: one lock around
// the database, authentication, the CSRF check of the web session, JSON bodies and errors.
#include "server/src/answer_cache.h"
#include "server/src/db.h"
#include "server/src/item_node.h"
#include "server/src/revisions.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace suite {

using json = nlohmann::json;

struct Options {
  int port = 0;
  std::string db_path;
  std::string page_dir;
  bool demo = false;
  // Answer as a server older than the client (no current board keys, no entity tags, and an
  // HTML 404 for the features that came later).
  bool older = false;
};

struct Account {
  std::int64_t id = 0;
  std::string username, name, email;
  bool auto_archive = true;
};

struct Caller {
  Account account;
  std::string override_name;  // the display name an agent works under, from X-Pellam-Actor
  bool by_session = false;
  std::string csrf;  // the web session's token, read with the session; empty for a device
};

// A refusal with its status and JSON body; thrown anywhere below a route and answered as is.
struct ApiError : std::runtime_error {
  int status;
  json body;
  ApiError(int s, json b) : std::runtime_error("api error"), status(s), body(std::move(b)) {}
};

// { error: { code, detail } }
ApiError coded(int status, const std::string& code, const std::string& detail, json extra = {});
// Plain field errors: { field: [message] }
ApiError field_error(const std::string& field, const std::string& message);
ApiError not_found(const std::string& detail = "Not found.");
ApiError forbidden(const std::string& detail = "You do not have permission to do that.");

class App {
 public:
  explicit App(Options options);
  Options opt;
  Db db;
  // Held around database work only: a request lets it go once it has what it needs, and turns
  // it into text and compresses it beside the others.
  std::mutex mu;
  Revisions revisions;
  AnswerCache answers;

  // The revisions a board's item list and an account's board list are built at. Read with the
  // lock held, before the rows they describe.
  Stamp board_stamp(std::int64_t board_id);
  Stamp lists_stamp();

  // Each board's items as nodes at a revision (see board_nodes); used with the lock held.
  struct KeptNodes {
    Stamp stamp;
    std::shared_ptr<const std::vector<ItemNode>> nodes;
    std::shared_ptr<const Progress> all_progress, live_progress;  // made on first demand
  };
  std::unordered_map<std::int64_t, KeptNodes> kept_nodes;

  // Registers every route of the server.
  void install(httplib::Server& server);
};

struct Call {
  App& app;
  const httplib::Request& req;
  httplib::Response& res;
  Caller who;
  json body;  // the parsed JSON body, or null
  std::unique_lock<std::mutex>* db_lock = nullptr;

  // Lets the database go to other requests; nothing may touch app.db after this. A transaction
  // still open is a fault of the route.
  void done_with_db();

  std::string path_part(std::size_t i) const { return req.matches[i].str(); }
  std::string query(const char* name) const {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
  }
};

using ApiHandler = std::function<void(Call&)>;

// An API route under /api/pellam/ (or at a path of its own when the pattern starts with "/"). `feature` names a feature that an older server lacks (its
// route then answers an HTML 404), or is empty.
void api_route(httplib::Server& server, App& app, const std::string& method,
               const std::string& pattern, const std::string& feature, ApiHandler handler);

// The largest request body taken; the server's own limit and body_route's must agree.
constexpr std::size_t MAX_BODY_BYTES = 8 * 1024 * 1024;

// Registers a handler for a method that may carry a body. A request with neither a length nor
// chunks has no body (HTTP/1.1), which cpp-httplib would otherwise refuse with 400. A body that
// cannot be read whole (a length that is not a number, a broken chunk) is answered with 400 and
// one over MAX_BODY_BYTES with 413; the handler never runs for either.
void body_route(httplib::Server& server, const std::string& method, const std::string& pattern,
                httplib::Server::Handler handler);
// Registers a GET handler. Every route goes through this or body_route, which compress answers.
void get_route(httplib::Server& server, const std::string& pattern, httplib::Server::Handler handler);

// What a request's Content-Length headers say. Unreadable: not a plain decimal number, beyond
// 64 bits, or several that disagree.
struct DeclaredLength {
  bool given = false;
  bool readable = true;
  std::uint64_t bytes = 0;
};
DeclaredLength declared_length(const httplib::Request& req);

void reply(Call& call, const json& body, int status = 200);
// A list answer with its entity tag, sent without copying it; a matching If-None-Match gets
// 304 and no body.
void reply_cached(Call& call, const CachedAnswer& answer);
void html_not_found(httplib::Response& res);
// 503 with a sentence: the database could not take the change, and nothing of it was kept.
void not_saved(httplib::Response& res);

// Finds the account a request belongs to: a device token, or the web session's cookie.
std::optional<Caller> authenticate(App& app, const httplib::Request& req);
std::optional<Account> account_by_id(App& app, std::int64_t id);
std::optional<Account> account_by_username(App& app, const std::string& username);
std::string cookie_value(const httplib::Request& req, const std::string& name);

// The routes of each area.
void install_boards(httplib::Server& s, App& app);
void install_categories(httplib::Server& s, App& app);
void install_items(httplib::Server& s, App& app);
void install_activity(httplib::Server& s, App& app);
void install_reports(httplib::Server& s, App& app);
void install_icons(httplib::Server& s, App& app);
void install_evrin_list(httplib::Server& s, App& app);
void install_settings(httplib::Server& s, App& app);
void install_account_site(httplib::Server& s, App& app);
void install_web_session(httplib::Server& s, App& app);
void install_static_files(httplib::Server& s, App& app);

}  // namespace suite
