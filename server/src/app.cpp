#include "server/src/app.h"

#include "server/src/compression.h"
#include "server/src/util.h"

#include <exception>

namespace suite {

namespace {
constexpr const char* TOO_LARGE = "That is too large to send.";
constexpr const char* NOT_SAVED =
    "The server could not save that just now, so nothing was changed. Try again.";
}  // namespace

ApiError coded(int status, const std::string& code, const std::string& detail, json extra) {
  json err = {{"code", code}, {"detail", detail}};
  json body = json::object();
  if (extra.is_object())
    for (auto& [k, v] : extra.items()) {
      err[k] = v;
      body[k] = v;  // the client reads these beside the error record as well
    }
  body["error"] = err;
  return ApiError(status, body);
}

ApiError field_error(const std::string& field, const std::string& message) {
  return ApiError(400, json{{field, json::array({message})}});
}

ApiError not_found(const std::string& detail) { return ApiError(404, json{{"detail", detail}}); }

ApiError forbidden(const std::string& detail) { return ApiError(403, json{{"detail", detail}}); }

App::App(Options options) : opt(std::move(options)), db(opt.db_path) {
  create_schema(db);
  revisions.install(db);
}

Stamp App::board_stamp(std::int64_t board_id) {
  revisions.notice_outside_writes(db);
  return {revisions.epoch(), revisions.board(board_id)};
}

Stamp App::lists_stamp() {
  revisions.notice_outside_writes(db);
  return {revisions.epoch(), revisions.lists()};
}

void Call::done_with_db() {
  if (!db_lock || !db_lock->owns_lock()) return;
  if (app.db.in_transaction()) {
    app.db.roll_back_open();
    throw std::logic_error("a route left its transaction open");
  }
  db_lock->unlock();
}

void App::install(httplib::Server& s) {
  install_account_site(s, *this);
  install_web_session(s, *this);
  install_settings(s, *this);
  install_boards(s, *this);
  install_categories(s, *this);
  install_evrin_list(s, *this);  // before the item routes, whose id pattern would take it
  install_items(s, *this);
  install_activity(s, *this);
  install_reports(s, *this);
  install_icons(s, *this);
  install_static_files(s, *this);
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // No route matched: nothing is set yet. A route's own answer may be on its way as a stream.
    if (res.status == 404 && res.body.empty() && !res.has_header("Content-Type")) html_not_found(res);
  });
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const NotSaved&) {
      not_saved(res);
    } catch (...) {
      res.status = 500;
      res.set_content(json{{"detail", "The server failed. Try again."}}.dump(), "application/json");
    }
  });
}

void not_saved(httplib::Response& res) {
  res.status = 503;
  res.set_header("Retry-After", "1");
  res.set_content(json{{"detail", NOT_SAVED}}.dump(), "application/json");
}

void html_not_found(httplib::Response& res) {
  res.status = 404;
  res.set_content(
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Not found</title></head>"
      "<body><h1>Not found</h1><p>The requested resource was not found on this server.</p>"
      "</body></html>",
      "text/html; charset=utf-8");
}

void reply(Call& call, const json& body, int status) {
  call.res.status = status;
  call.res.set_content(body.dump(), "application/json");
}

void reply_cached(Call& call, const CachedAnswer& answer) {
  if (!call.app.opt.older) {
    call.res.set_header("ETag", answer.tag);
    call.res.set_header("Cache-Control", "private, no-cache");
    if (tag_matches(call.req.get_header_value("If-None-Match"), answer.tag)) {
      call.res.status = 304;
      return;
    }
  }
  call.res.status = 200;
  send_shared(call.req, call.res, answer.body, "application/json",
              [&answer](const std::string& coding) { return answer.packed(coding); });
}

std::string cookie_value(const httplib::Request& req, const std::string& name) {
  const std::string all = req.get_header_value("Cookie");
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find(';', at);
    if (end == std::string::npos) end = all.size();
    const std::string piece = trim(std::string_view(all).substr(at, end - at));
    const auto eq = piece.find('=');
    if (eq != std::string::npos && piece.substr(0, eq) == name) return piece.substr(eq + 1);
    at = end + 1;
  }
  return {};
}

namespace {

Account read_account(Stmt& s) {
  Account a;
  a.id = s.i64(0);
  a.username = s.text(1);
  a.name = s.text(2);
  a.email = s.text(3);
  a.auto_archive = s.i64(4) != 0;
  return a;
}

bool unsafe_method(const std::string& m) { return m != "GET" && m != "HEAD" && m != "OPTIONS"; }

bool json_text(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

}  // namespace

std::optional<Account> account_by_id(App& app, std::int64_t id) {
  auto s = app.db.prepare("SELECT id, username, name, email, auto_archive FROM accounts WHERE id = ?");
  s.args(id);
  if (!s.step()) return std::nullopt;
  return read_account(s);
}

std::optional<Account> account_by_username(App& app, const std::string& username) {
  auto s = app.db.prepare(
      "SELECT id, username, name, email, auto_archive FROM accounts WHERE username = ?");
  s.args(username);
  if (!s.step()) return std::nullopt;
  return read_account(s);
}

std::optional<Caller> authenticate(App& app, const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  if (auth.rfind("Bearer ", 0) == 0) {
    const std::string token = trim(auth.substr(7));
    if (token.empty()) return std::nullopt;
    auto id = app.db.scalar("SELECT account_id FROM device_tokens WHERE token_hash = ?",
                            sha256_hex(token));
    if (!id) return std::nullopt;
    auto acct = account_by_id(app, *id);
    if (!acct) return std::nullopt;
    return Caller{*acct, {}, false, {}};
  }
  const std::string session = cookie_value(req, "sessionid");
  if (session.empty()) return std::nullopt;
  auto s = app.db.prepare("SELECT account_id, csrf FROM sessions WHERE token_hash = ?");
  s.args(sha256_hex(session));
  if (!s.step()) return std::nullopt;
  auto acct = account_by_id(app, s.i64(0));
  if (!acct) return std::nullopt;
  return Caller{*acct, {}, true, s.text(1)};
}

void api_route(httplib::Server& server, App& app, const std::string& method,
               const std::string& pattern, const std::string& feature, ApiHandler handler) {
  auto wrapped = [&app, feature, handler](const httplib::Request& req, httplib::Response& res) {
    if (app.opt.older && !feature.empty()) {
      html_not_found(res);
      return;
    }
    // Read before the lock is taken; refused only after the caller is known, as ever.
    json parsed;
    if (!req.body.empty()) parsed = json::parse(req.body, nullptr, false);
    std::unique_lock<std::mutex> lock(app.mu);
    try {
      auto who = authenticate(app, req);
      if (!who)
        throw ApiError(401, json{{"detail", "Authentication credentials were not provided."}});
      if (who->by_session && unsafe_method(req.method)) {
        const std::string header = req.get_header_value("X-CSRFToken");
        if (header.empty() || who->csrf != header)
          throw forbidden("CSRF Failed: CSRF token missing or incorrect.");
      }
      const std::string actor = trim(req.get_header_value("X-Pellam-Actor"));
      // A name stored in bytes that JSON cannot carry would break every later answer naming it.
      if (!json_text(actor)) throw field_error("actor", "A display name must be UTF-8 text.");
      if (code_points(actor) > 120)
        throw field_error("actor", "A display name can be at most 120 characters.");
      who->override_name = actor;
      if (parsed.is_discarded())
        throw ApiError(400, json{{"detail", "The request body is not valid JSON."}});
      Call call{app, req, res, *who, std::move(parsed), &lock};
      handler(call);
      // A route that left its transaction open would hold every later write hostage to it.
      call.done_with_db();
    } catch (const ApiError& e) {
      res.status = e.status;
      res.set_content(e.body.dump(), "application/json");
    } catch (const NotSaved&) {
      if (!lock.owns_lock()) lock.lock();
      app.db.roll_back_open();
      not_saved(res);
    }
  };
  const std::string full = pattern.rfind("/", 0) == 0 ? pattern : "/api/pellam/" + pattern;
  if (method == "GET") get_route(server, full, wrapped);
  else body_route(server, method, full, wrapped);
}

void get_route(httplib::Server& server, const std::string& pattern, httplib::Server::Handler handler) {
  server.Get(pattern, [handler](const httplib::Request& req, httplib::Response& res) {
    handler(req, res);
    finish_answer(req, res);
  });
}

DeclaredLength declared_length(const httplib::Request& req) {
  DeclaredLength out;
  const auto [first, last] = req.headers.equal_range("Content-Length");
  for (auto h = first; h != last; ++h) {
    const std::string text = trim(h->second);
    std::uint64_t v = 0;
    bool number = !text.empty();
    for (char c : text) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (c < '0' || c > '9' || v > (UINT64_MAX - digit) / 10) {
        number = false;
        break;
      }
      v = v * 10 + digit;
    }
    if (!number || (out.given && out.bytes != v)) out.readable = false;
    out.given = true;
    out.bytes = v;
  }
  return out;
}

void body_route(httplib::Server& server, const std::string& method, const std::string& pattern,
                httplib::Server::Handler handler) {
  auto reading = [handler](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& read) {
    auto refuse = [&](int status, const char* detail) {
      res.status = status;
      // The body is left unread, so nothing more can be read from this connection.
      res.set_header("Connection", "close");
      res.set_content(json{{"detail", detail}}.dump(), "application/json");
      finish_answer(req, res);
    };
    const auto length = declared_length(req);
    const std::string coding = lower(trim(req.get_header_value("Transfer-Encoding")));
    const bool chunked = coding == "chunked";
    if (!length.readable || (!coding.empty() && !chunked))
      return refuse(400, "The request could not be read.");
    httplib::Request full = req;
    bool too_large = false;
    // Over the limit, cpp-httplib reads the body only to drop it (so the connection stays in
    // step with the client) and reports 413; the handler is not run.
    if (chunked || length.bytes > 0) {
      const bool whole = read([&](const char* data, std::size_t n) {
        if (full.body.size() + n > MAX_BODY_BYTES) {
          too_large = true;
          return false;
        }
        full.body.append(data, n);
        return true;
      });
      if (too_large || res.status == 413) return refuse(413, TOO_LARGE);
      if (res.status == 415) return refuse(415, "The request body is sent in an encoding this server does not read.");
      if (!whole) return refuse(400, "The request could not be read.");
    }
    handler(full, res);
    finish_answer(full, res);
  };
  if (method == "POST") server.Post(pattern, reading);
  else if (method == "PATCH") server.Patch(pattern, reading);
  else if (method == "DELETE") server.Delete(pattern, reading);
  else if (method == "PUT") server.Put(pattern, reading);
  else throw std::logic_error("unknown method " + method);
}

}  // namespace suite
