#include "server/src/pages.h"

#include "server/src/app.h"
#include "server/src/util.h"

namespace suite {

void send_page(httplib::Response& res, int status, const std::string& title, const std::string& body) {
  res.status = status;
  // Forms may post here and be redirected to the loopback address of a desktop sign-in. An
  // IPv6 literal is no valid source in a policy (browsers log an error and drop it), so [::1]
  // cannot be listed; the redirect address itself is checked before any redirect is sent.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; "
                 "form-action 'self' http://127.0.0.1:* http://localhost:*; "
                 "frame-ancestors 'none'; base-uri 'none'");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Cache-Control", "no-store");
  res.set_content(
      "<!doctype html><html lang=\"en-GB\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      // An empty icon of its own, so the browser does not ask for /favicon.ico and log its 404.
      "<link rel=\"icon\" href=\"data:,\"><title>" +
          html_escape(title) +
          "</title><style>body{font-family:system-ui,sans-serif;background:#f5f7fb;color:#0e1b3d;"
          "display:flex;justify-content:center;margin:0;padding:48px 16px}main{background:#fff;"
          "border:1px solid #d9e0ec;border-radius:12px;padding:28px;max-width:420px;width:100%}"
          "h1{font-size:20px;margin:0 0 12px}p{color:#364567}label{display:block;font-weight:600;"
          "margin:16px 0 6px}select,input{font:inherit;min-height:40px;width:100%;box-sizing:border-box}"
          ".actions{display:flex;gap:10px;justify-content:flex-end;margin-top:20px}button{font:inherit;"
          "font-weight:600;min-height:40px;padding:0 16px;border-radius:9px;border:1px solid #d9e0ec;"
          "background:#fff}button.primary{background:#1565e6;border-color:#1565e6;color:#fff}"
          ".error{color:#b01620}</style></head><body><main>" +
          body + "</main></body></html>",
      "text/html; charset=utf-8");
}

std::string account_select(App& app, const std::string& chosen) {
  std::string out = "<select id=\"username\" name=\"username\">";
  auto s = app.db.prepare("SELECT username, name FROM accounts ORDER BY name");
  while (s.step()) {
    const std::string user = s.text(0);
    out += "<option value=\"" + html_escape(user) + "\"" + (user == chosen ? " selected" : "") + ">" +
           html_escape(s.text(1)) + " (" + html_escape(user) + ")</option>";
  }
  return out + "</select>";
}

httplib::Params form_fields(const httplib::Request& req) {
  httplib::Params out;
  const std::string& body = req.body;
  std::size_t at = 0;
  while (at <= body.size()) {
    auto end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    const std::string piece = body.substr(at, end - at);
    const auto eq = piece.find('=');
    if (!piece.empty())
      out.emplace(url_decode(piece.substr(0, eq)),
                  eq == std::string::npos ? std::string() : url_decode(piece.substr(eq + 1)));
    at = end + 1;
  }
  return out;
}

std::string form_value(const httplib::Params& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace suite
