// The account site: the consent page of a desktop sign-in, the PKCE code exchange, and the
// calls that carry the device token.
#include "server/src/pages.h"
#include "server/src/store.h"
#include "server/src/util.h"

namespace suite {
namespace {

// Serves a desktop sign-in from consent to sign-out. The consent page carries the request's values
// through hidden fields to its POST, which checks them again and, on approval, stores a hashed
// one-time code and redirects to the loopback listener with the plain one. The token call swaps
// that code and its proof key for a device token, again stored only as a hash, which the remaining
// calls expect as a Bearer header. Handlers hold app.mu throughout, so their database steps do not
// interleave with one another.
constexpr std::int64_t CODE_LIFETIME = 120 * 1000;  // two minutes

// A desktop sign-in may only be redirected to a loopback listener.
bool loopback_redirect(const std::string& url) {
  // The colon ends each prefix, so a port is required and a longer host name such as
  // "localhost.example" cannot match.
  for (const char* prefix : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"}) {
    const std::string p = prefix;
    if (url.rfind(p, 0) != 0) continue;
    std::size_t i = p.size(), digits = 0;
    while (i < url.size() && url[i] >= '0' && url[i] <= '9') ++i, ++digits;
    if (digits == 0 || digits > 5) return false;
    if (i != url.size() && url[i] != '/') return false;
    // A "#" would put the query appended later inside the fragment, and a line break must not
    // reach the Location header.
    for (char c : url)
      if (c == '#' || c == '@' || c == '\\' || static_cast<unsigned char>(c) <= ' ') return false;
    return true;
  }
  return false;
}

bool base64url_text(const std::string& s) {
  // A SHA-256 digest is 32 bytes, which take 43 Base64url characters without padding; "=" is
  // refused below.
  if (s.size() < 43 || s.size() > 128) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

std::string app_label(const std::string& app) {
  if (app == "pellam") return "Pellam";
  return app.empty() ? "An application" : app;
}

// The query must arrive already encoded. "/cb" gains "?code=...", while "/cb?x=1" gains
// "&code=...".
std::string with_query(const std::string& redirect, const std::string& query) {
  return redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + query;
}

// Filled from the query string on GET and from the form on POST, so both handlers run the same
// checks on it.
struct Request {
  std::string redirect, device, app, challenge, state;
};

// Checks the members a consent request carries; an empty text when they will do.
std::string request_problem(const Request& r) {
  if (!loopback_redirect(r.redirect)) return "The sign-in did not name a loopback address to return to.";
  if (!base64url_text(r.challenge)) return "The sign-in did not carry a valid proof key challenge.";
  if (r.state.empty() || r.state.size() > 256) return "The sign-in did not carry a state value.";
  return {};
}

void consent_page(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  // A missing parameter reads as empty text, so request_problem treats absent and empty alike.
  auto get = [&](const char* n) { return req.has_param(n) ? req.get_param_value(n) : std::string(); };
  const Request r{get("redirect"), get("device"), get("app"), get("challenge"), get("state")};
  // The refusal is shown as a page, not redirected, because the redirect address may itself be
  // what failed.
  if (const auto why = request_problem(r); !why.empty()) {
    send_page(res, 400, "Sign-in stopped", "<h1>Sign-in stopped</h1><p>" + html_escape(why) + "</p>");
    return;
  }
  std::string chosen;
  if (auto who = authenticate(app, req)) chosen = who->account.username;
  // The fallback is for display only; the hidden field keeps the empty device name, and that is
  // what gets stored.
  const std::string device = r.device.empty() ? "a computer" : r.device;
  std::string hidden;
  // The pairs hold references to r's members, so r must outlive this loop. Escaping keeps a value
  // inside its quoted attribute.
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"redirect", r.redirect},
                                    {"device", r.device}, {"app", r.app},
                                    {"challenge", r.challenge}, {"state", r.state}})
    hidden += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
              html_escape(value) + "\">";
  send_page(res, 200, "Allow " + app_label(r.app) + "?",
            "<h1>Allow " + html_escape(app_label(r.app)) + " to use your EvrinOffice account?</h1>"
            "<p>Device: <strong>" + html_escape(device) + "</strong></p>"
            "<p>Application: <strong>" + html_escape(app_label(r.app)) + "</strong></p>"
            "<p>It will see your boards and can change them for you until you sign out on that device.</p>"
            "<form method=\"post\" action=\"/account/authorize/\">" + hidden +
            "<label for=\"username\">Account</label>" + account_select(app, chosen) +
            "<div class=\"actions\"><button type=\"submit\" name=\"decision\" value=\"deny\">Deny</button>"
            "<button class=\"primary\" type=\"submit\" name=\"decision\" value=\"approve\">Approve</button>"
            "</div></form>");
}

void consent_answer(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  const auto f = form_fields(req);
  const Request r{form_value(f, "redirect"), form_value(f, "device"), form_value(f, "app"),
                  form_value(f, "challenge"), form_value(f, "state")};
  // Hidden fields come back from the browser and may have changed, so the checks made when the
  // page was shown are not relied on.
  if (const auto why = request_problem(r); !why.empty()) {
    send_page(res, 400, "Sign-in stopped", "<h1>Sign-in stopped</h1><p>" + html_escape(why) + "</p>");
    return;
  }
  const std::string decision = form_value(f, "decision");
  // Anything but an exact "approve", including a missing decision, counts as a denial. The state
  // goes back with it so the application can match the answer to its request.
  if (decision != "approve") {
    res.set_redirect(with_query(r.redirect, "error=access_denied&state=" + url_encode(r.state)), 302);
    return;
  }
  const auto account = account_by_username(app, form_value(f, "username"));
  if (!account) {
    send_page(res, 400, "Sign-in stopped",
              "<h1>Sign-in stopped</h1><p>There is no such account on this site.</p>");
    return;
  }
  const std::string code = random_token(32);
  // Only the code's hash is stored. The expiry is in milliseconds: a code issued at 1,000,000
  // lapses after 1,120,000.
  app.db.run(
      "INSERT INTO auth_codes (code_hash, account_id, challenge, redirect, device, app, expires_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      sha256_hex(code), account->id, r.challenge, r.redirect, r.device, r.app,
      now_ms() + CODE_LIFETIME);
  res.set_redirect(
      with_query(r.redirect, "code=" + url_encode(code) + "&state=" + url_encode(r.state)), 302);
}

// Replies can carry a device token, so caches are told not to keep them.
void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json");
}

json account_json(const Account& a) {
  return {{"accountId", id_text(a.id)}, {"id", id_text(a.id)}, {"username", a.username},
          {"name", a.name}, {"email", a.email}};
}

void token(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // so gets the 400 below.
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("code") || !body["code"].is_string() ||
      !body.contains("verifier") || !body["verifier"].is_string())
    return send_json(res, 400, {{"error", "The sign-in did not send a code and its proof key."}});
  const std::string code_hash = sha256_hex(body["code"].get<std::string>());
  auto s = app.db.prepare(
      "SELECT account_id, challenge, expires_at, used, device, app FROM auth_codes WHERE code_hash = ?");
  s.args(code_hash);
  // The step must succeed before columns are read; 3 is used and 2 is expires_at, in SELECT order.
  // Unknown, spent and expired codes get the same answer.
  if (!s.step() || s.i64(3) != 0 || s.i64(2) < now_ms())
    return send_json(res, 400, {{"error", "That sign-in code is not valid any more. Sign in again."}});
  const auto account_id = s.i64(0);
  const std::string challenge = s.text(1), device = s.text(4), app_name = s.text(5);
  // A code is spent by its first exchange, right or wrong, so a guessed verifier gets one try.
  app.db.run("UPDATE auth_codes SET used = 1 WHERE code_hash = ?", code_hash);
  // The stored challenge must equal the verifier's SHA-256 in Base64url, which ties the exchange
  // to whoever began the sign-in.
  if (sha256_base64url(body["verifier"].get<std::string>()) != challenge)
    return send_json(res, 400, {{"error", "The sign-in could not be verified. Sign in again."}});
  // The plain token appears only in this reply; afterwards the table can only match its hash.
  const std::string t = random_token(32);
  app.db.run("INSERT INTO device_tokens (token_hash, account_id, device, app, created_at) VALUES (?, ?, ?, ?, ?)",
             sha256_hex(t), account_id, device, app_name, now_ms());
  send_json(res, 200, {{"token", t}, {"tokenType", "Bearer"}, {"account", account_json(*account_by_id(app, account_id))}});
}

// Requires the Bearer prefix before asking authenticate, so a request without that header is
// refused however else it might be recognised. The caller must already hold app.mu.
std::optional<Account> bearer(App& app, const httplib::Request& req) {
  if (req.get_header_value("Authorization").rfind("Bearer ", 0) != 0) return std::nullopt;
  auto who = authenticate(app, req);
  if (!who) return std::nullopt;
  return who->account;
}

void whoami(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  auto a = bearer(app, req);
  if (!a) return send_json(res, 401, {{"detail", "This device is not signed in."}});
  send_json(res, 200, account_json(*a));
}

void destinations(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  // Sign-in is checked first, so a device that is not signed in gets 401 rather than the 404.
  if (!bearer(app, req)) return send_json(res, 401, {{"detail", "This device is not signed in."}});
  send_json(res, 404, {{"detail", "This site does not serve streaming."}});
}

void sign_out(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  if (!bearer(app, req)) return send_json(res, 401, {{"detail", "This device is not signed in."}});
  // Dropping 7 characters removes "Bearer ", which the check above has proved present. The rest
  // must hash to the stored value, and only that token's row is deleted.
  const std::string t = trim(req.get_header_value("Authorization").substr(7));
  app.db.run("DELETE FROM device_tokens WHERE token_hash = ?", sha256_hex(t));
  res.status = 204;
}

}  // namespace

// The handlers capture app by reference, so it must outlive the server's use of them.
void install_account_site(httplib::Server& s, App& app) {
  get_route(s, "/account/authorize/", [&app](const auto& q, auto& r) { consent_page(app, q, r); });
  body_route(s, "POST", "/account/authorize/", [&app](const auto& q, auto& r) { consent_answer(app, q, r); });
  body_route(s, "POST", "/api/token/", [&app](const auto& q, auto& r) { token(app, q, r); });
  get_route(s, "/api/whoami/", [&app](const auto& q, auto& r) { whoami(app, q, r); });
  get_route(s, "/api/destinations/", [&app](const auto& q, auto& r) { destinations(app, q, r); });
  body_route(s, "POST", "/api/sign-out/", [&app](const auto& q, auto& r) { sign_out(app, q, r); });
}

}  // namespace suite
