#pragma once
// The server's own small HTML pages (consent, sign-in, account): no script at all.
#include <httplib.h>

#include <string>

namespace suite {

class App;

// Sends a whole page; `body` is markup whose data texts are already escaped.
void send_page(httplib::Response& res, int status, const std::string& title, const std::string& body);
// A <select name="username"> of every account, the given one chosen.
std::string account_select(App& app, const std::string& chosen);
// Decodes an application/x-www-form-urlencoded body.
httplib::Params form_fields(const httplib::Request& req);
std::string form_value(const httplib::Params& fields, const std::string& name);

}  // namespace suite
