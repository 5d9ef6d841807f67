// The browser build's web session: sign-in form, cookies, CSRF, the session record, sign-out.
#include "server/tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace suite_test;

namespace {

// The request carries no cookie, and the answer is still a 200 with a record, not a 401. The
// sign-in address holds /pellam/ in encoded form as the place to return to.
TEST(WebSession, SignedOutSessionRecordSaysWhereToSignIn) {
  TestServer s;
  auto a = s.request("GET", "/api/pellam/session/", {});
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["signedIn"], false);
  EXPECT_EQ(a.body["signInUrl"], "/login/?next=%2Fpellam%2F");
  EXPECT_EQ(a.body["signOutCsrfCookie"], "csrftoken");
}

// Each next value is already encoded for the form. The third decodes to //evil.example/, which
// begins with a slash like a local path but which a browser reads as another host. It must end at
// /pellam/, just as the full https address does.
TEST(WebSession, SigningInSetsTheCookiesAndFollowsOnlyLocalAddresses) {
  TestServer s;
  struct Case {
    std::string next, location;
  } cases[] = {{"%2Fpellam%2Fb%2F3%2Fwork", "/pellam/b/3/work"},
               {"https%3A%2F%2Fevil.example%2F", "/pellam/"},
               {"%2F%2Fevil.example%2F", "/pellam/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    auto a = s.request("POST", "/login/", {}, "username=chloe&next=" + c.next, "application/x-www-form-urlencoded");
    EXPECT_EQ(a.status, 302);
    EXPECT_EQ(a.header("Location"), c.location);
    // Each cookie has its own Set-Cookie header and Answer::header would return only the first, so
    // all of them are joined before searching.
    std::string cookies;
    for (const auto& [k, v] : a.headers)
      if (k == "Set-Cookie") cookies += v + "\n";
    EXPECT_NE(cookies.find("sessionid="), std::string::npos);
    EXPECT_NE(cookies.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookies.find("csrftoken="), std::string::npos);
  }
  EXPECT_EQ(s.request("POST", "/login/", {}, "username=nobody&next=%2F", "application/x-www-form-urlencoded").status, 400);
}

TEST(WebSession, WritesNeedTheCsrfToken) {
  TestServer s;
  Api web = Api::web(s, "ada");
  EXPECT_EQ(web.get("session/").body["account"]["name"], "Ada Lovelace");
  // An empty value makes Api::send leave the header out, so this read goes with the session cookie
  // alone.
  EXPECT_EQ(web.get("boards/", {{"X-CSRFToken", ""}}).status, 200) << "reads need no token";
  // The empty string tests a missing token and the other a wrong one; both must be refused alike.
  for (const std::string& token : {std::string(), std::string("not-the-token")}) {
    SCOPED_TRACE(token);
    auto refused = web.post("boards/", {{"title", "Refused"}}, {{"X-CSRFToken", token}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body["detail"].get<std::string>().rfind("CSRF", 0), 0u);
  }
  EXPECT_EQ(web.post("boards/", {{"title", "Taken"}}).status, 201);
  int titled = 0;
  // Each matching title adds 1. Had a refused post created its board after all, the sum would be
  // above 1.
  for (const auto& b : web.get("boards/").body) titled += b["title"] == "Taken" || b["title"] == "Refused";
  EXPECT_EQ(titled, 1);
}

TEST(WebSession, SignOutIsAFormPostWithTheToken) {
  TestServer s;
  Api web = Api::web(s, "ada");
  // Leaves out the X-CSRFToken header that web normally sends, so the form field is the only place
  // the token can come from.
  httplib::Headers cookie_only = {{"Cookie", web.auth.find("Cookie")->second}};
  auto refused = s.request("POST", "/logout/", cookie_only, "csrfmiddlewaretoken=wrong&next=%2Fpellam%2F",
                           "application/x-www-form-urlencoded");
  EXPECT_EQ(refused.status, 403);
  // The refused attempt must not have ended the session.
  EXPECT_EQ(web.get("session/").body["signedIn"], true);
  auto out = s.request("POST", "/logout/", cookie_only, "csrfmiddlewaretoken=" + web.csrf + "&next=%2Fpellam%2F",
                       "application/x-www-form-urlencoded");
  EXPECT_EQ(out.status, 302);
  EXPECT_EQ(out.header("Location"), "/pellam/");
  // web still sends its old cookie here, so this shows that the session ended on the server and
  // not merely in the browser.
  EXPECT_EQ(web.get("session/").body["signedIn"], false);
  EXPECT_EQ(web.get("boards/").status, 401);
}

// Serves a small page folder of its own through --page-dir. The server lives in an inner block, so
// it has stopped before the folder is removed at the end.
TEST(WebSession, ThePageIsServedWithAPolicyThatAllowsNoInlineScript) {
  char tmpl[] = "/tmp/suite-page-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string dir = tmpl;
  std::filesystem::create_directories(dir + "/data");
  std::ofstream(dir + "/index.html") << "<!doctype html><title>Pellam</title>";
  std::ofstream(dir + "/data/store.js") << "export const x = 1;";
  {
    TestServer s({"--page-dir", dir});
    struct Case {
      std::string path;
      int status;
      std::string type;
    } cases[] = {{"/pellam/", 200, "text/html"},          {"/pellam/b/4/t/9", 200, "text/html"},
                 {"/pellam/settings", 200, "text/html"},  {"/pellam/data/store.js", 200, "text/javascript"},
                 {"/pellam/data/missing.js", 404, ""},    {"/pellam/../CMakeLists.txt", 404, ""}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      auto a = s.request("GET", c.path, {});
      EXPECT_EQ(a.status, c.status);
      if (c.status != 200) continue;
      // Only the start is compared, since a charset may follow the type.
      EXPECT_EQ(a.header("Content-Type").rfind(c.type, 0), 0u);
      if (c.type == "text/html") {
        const std::string csp = a.header("Content-Security-Policy");
        const auto at = csp.find("script-src ");
        ASSERT_NE(at, std::string::npos) << csp;
        // Cuts the directive out up to its semicolon and compares it whole, so an added source
        // such as 'unsafe-inline' would fail the test.
        EXPECT_EQ(csp.substr(at, csp.find(';', at) - at), "script-src 'self'");
      }
    }
    auto first = s.request("GET", "/pellam/data/store.js", {});
    // Sending the ETag of the first answer back must give 304, which lets a browser keep its copy
    // while the file is unchanged.
    EXPECT_EQ(s.request("GET", "/pellam/data/store.js", {{"If-None-Match", first.header("ETag")}}).status, 304);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
