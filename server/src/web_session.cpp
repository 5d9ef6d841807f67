// The web session of the browser build: sign-in form, session and CSRF cookies, the session
// record, the account page and the sign-out form post.
#include "server/src/pages.h"
#include "server/src/store.h"
#include "server/src/util.h"

namespace suite {
namespace {

// Signs a browser in to a chosen account and out again, and reports who is signed in. login stores
// the hash of a random session token with a CSRF token in the sessions table and sends both tokens
// as cookies; logout hashes the cookie to find that row, compares the form's CSRF token with it
// and deletes it. session_record and account_page leave recognising the caller to authenticate.
// The handlers that use the App hold app.mu from start to finish, so their database steps do not
// interleave. A return address taken from a request goes through safe_next before it is used.
constexpr const char* SIGN_IN_URL = "/login/?next=%2Fpellam%2F";
constexpr const char* ACCOUNT_URL = "/account/";
constexpr const char* SIGN_OUT_URL = "/logout/";

// Only a path on this site; anything else (another host, "//host") goes to the page instead.
std::string safe_next(const std::string& next) {
  // Browsers read "/\host" like "//host", so the second character may be neither slash.
  // "/account/" passes, a lone "/" passes through the size test, and "" or "//host/x" becomes
  // "/pellam/".
  if (next.empty() || next[0] != '/' || (next.size() > 1 && (next[1] == '/' || next[1] == '\\')))
    return "/pellam/";
  // Browsers drop tabs and line breaks from an address, so "/<tab>/host" would end up as "//host".
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // count as a control character.
  for (char c : next)
    if (static_cast<unsigned char>(c) < ' ' || c == '\\') return "/pellam/";
  return next;
}

void login_page(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  const std::string next = safe_next(req.has_param("next") ? req.get_param_value("next") : "");
  send_page(res, 200, "Sign in to EvrinOffice",
            "<h1>Sign in to EvrinOffice</h1><p>This local site has no passwords: choose an account.</p>"
            "<form method=\"post\" action=\"/login/\"><input type=\"hidden\" name=\"next\" value=\"" +
                html_escape(next) + "\"><label for=\"username\">Account</label>" +
                account_select(app, "") +
                "<div class=\"actions\"><button class=\"primary\" type=\"submit\">Sign in</button></div></form>");
}

void login(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  const auto f = form_fields(req);
  // The hidden field comes back from the browser, so the check made when the form was drawn does
  // not cover it.
  const std::string next = safe_next(form_value(f, "next"));
  const auto account = account_by_username(app, form_value(f, "username"));
  // An unknown name gets the form again with the same next. Returning here leaves no session row
  // and sets no cookie.
  if (!account) {
    send_page(res, 400, "Sign in to EvrinOffice",
              "<h1>Sign in to EvrinOffice</h1><p class=\"error\">There is no such account.</p>"
              "<form method=\"post\" action=\"/login/\"><input type=\"hidden\" name=\"next\" value=\"" +
                  html_escape(next) + "\"><label for=\"username\">Account</label>" +
                  account_select(app, "") +
                  "<div class=\"actions\"><button class=\"primary\" type=\"submit\">Sign in</button></div></form>");
    return;
  }
  // The session token is stored as a hash and its plain text goes to the browser alone. The CSRF
  // token is stored as it is, because logout compares it with the form's copy.
  const std::string session = random_token(32), csrf = random_token(24);
  app.db.run("INSERT INTO sessions (token_hash, account_id, csrf, created_at) VALUES (?, ?, ?, ?)",
             sha256_hex(session), account->id, csrf, now_ms());
  // set_header adds a header instead of replacing one of the same name, so both cookies are sent.
  res.set_header("Set-Cookie", "sessionid=" + session + "; Path=/; HttpOnly; SameSite=Lax");
  // The page reads this one to send it back in X-CSRFToken, so it cannot be HttpOnly.
  res.set_header("Set-Cookie", "csrftoken=" + csrf + "; Path=/; SameSite=Lax");
  res.set_redirect(next, 302);
}

void logout(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  const auto f = form_fields(req);
  const std::string hash = sha256_hex(cookie_value(req, "sessionid"));
  auto s = app.db.prepare("SELECT csrf FROM sessions WHERE token_hash = ?");
  s.args(hash);
  const bool known = s.step();
  // A live session needs a form token that is not empty and equals the stored one. With no
  // matching row there is nothing to protect, so the request goes on and just clears the cookies.
  if (known && (form_value(f, "csrfmiddlewaretoken").empty() || s.text(0) != form_value(f, "csrfmiddlewaretoken"))) {
    send_page(res, 403, "Sign-out stopped",
              "<h1>Sign-out stopped</h1><p>The form has expired. Reload the page and try again.</p>");
    return;
  }
  if (known) app.db.run("DELETE FROM sessions WHERE token_hash = ?", hash);
  // Name and Path must match those used in login, or the browser would keep the old cookie.
  // Max-Age=0 makes it expire at once.
  res.set_header("Set-Cookie", "sessionid=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
  res.set_header("Set-Cookie", "csrftoken=; Path=/; SameSite=Lax; Max-Age=0");
  res.set_redirect(safe_next(form_value(f, "next")), 302);
}

void session_record(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  // Starts as the answer for a signed-out visitor; signing in changes just signedIn and account.
  json body = {{"signedIn", false},
               {"account", nullptr},
               {"signInUrl", SIGN_IN_URL},
               {"accountUrl", ACCOUNT_URL},
               {"signOutUrl", SIGN_OUT_URL},
               {"signOutCsrfCookie", "csrftoken"}};
  // rfind with position 0 is a "starts with" test, and it is case-sensitive: "bearer x" does not
  // count.
  const bool bearer = req.get_header_value("Authorization").rfind("Bearer ", 0) == 0;
  auto who = authenticate(app, req);
  // A visitor without a token is a normal case and gets 200 with signedIn false. A caller that
  // sent a token expects to be signed in, so it gets 401.
  if (bearer && !who) {
    // A device token the site no longer knows: the desktop signs out.
    res.status = 401;
    res.set_content(json{{"detail", "This device is not signed in."}}.dump(), "application/json");
    return;
  }
  if (who) {
    body["signedIn"] = true;
    const auto& a = who->account;
    body["account"] = {{"accountId", id_text(a.id)}, {"id", id_text(a.id)}, {"username", a.username},
                       {"name", a.name}, {"email", a.email}};
  }
  // The answer depends on who asks, so a stored copy could still say "signed in" after a sign-out.
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json");
}

void account_page(App& app, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(app.mu);
  auto who = authenticate(app, req);
  // The sign-out form below needs the CSRF token of a session, so a caller recognised in another
  // way is sent to sign in as well.
  if (!who || !who->by_session) {
    res.set_redirect("/login/?next=%2Faccount%2F", 302);
    return;
  }
  send_page(res, 200, "Your EvrinOffice account",
            "<h1>Your EvrinOffice account</h1><p>Signed in as <strong>" + html_escape(who->account.name) +
                "</strong> (" + html_escape(who->account.username) + ")</p><p>" +
                html_escape(who->account.email) +
                "</p><form method=\"post\" action=\"/logout/\"><input type=\"hidden\" "
                "name=\"csrfmiddlewaretoken\" value=\"" + html_escape(who->csrf) +
                "\"><input type=\"hidden\" name=\"next\" value=\"/pellam/\"><div class=\"actions\">"
                "<a href=\"/pellam/\">Open Pellam</a><button type=\"submit\">Sign out</button></div></form>");
}

}  // namespace

// The route handlers keep a reference to app, so it must outlive the server they are installed on.
void install_web_session(httplib::Server& s, App& app) {
  get_route(s, "/login/", [&app](const auto& q, auto& r) { login_page(app, q, r); });
  body_route(s, "POST", "/login/", [&app](const auto& q, auto& r) { login(app, q, r); });
  body_route(s, "POST", "/logout/", [&app](const auto& q, auto& r) { logout(app, q, r); });
  get_route(s, "/account/", [&app](const auto& q, auto& r) { account_page(app, q, r); });
  get_route(s, "/api/pellam/session/", [&app](const auto& q, auto& r) { session_record(app, q, r); });
  get_route(s, "/", [](const auto&, auto& r) { r.set_redirect("/pellam/", 302); });
}

}  // namespace suite
