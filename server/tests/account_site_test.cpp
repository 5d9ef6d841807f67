// The account site: consent page, PKCE code exchange and the calls that carry the token.
#include "server/tests/support/test_server.h"

#include "server/src/util.h"

#include <gtest/gtest.h>

using namespace suite_test;

namespace {

// Tests the account site over HTTP: consent page, refused redirects, the exchange of a code for a
// token, and the calls made with that token until sign-out. Each test starts its own TestServer,
// so codes and tokens do not carry over. The challenge here is the hash of a 51-character
// verifier, "v" and fifty "x"; consent_query sends the hash, and the verifier itself appears later
// at the token call.
const std::string CHALLENGE = suite::sha256_base64url("v" + std::string(50, 'x'));

// Builds one string that serves both as the query of the GET and as the start of the POST form, to
// which tests append username and decision. The device name holds angle brackets so that missing
// HTML escaping would show. The challenge needs no URL encoding, as base64url avoids "+" and "/".
std::string consent_query(const std::string& redirect) {
  return "redirect=" + suite::url_encode(redirect) + "&device=" + suite::url_encode("Pellam on <Linux>") +
         "&app=pellam&challenge=" + CHALLENGE + "&state=xyz";
}

TEST(AccountSite, TheConsentPageShowsTheDeviceAndBothChoices) {
  TestServer s;
  auto page = s.request("GET", "/account/authorize/?" + consent_query("http://127.0.0.1:4567/callback"), {});
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("Pellam on &lt;Linux&gt;"), std::string::npos) << "escaped device name";
  EXPECT_NE(page.text.find("value=\"approve\""), std::string::npos);
  EXPECT_NE(page.text.find("value=\"deny\""), std::string::npos);
  // The page must work without scripts, and its policy must block whatever it does not explicitly
  // allow.
  EXPECT_EQ(page.text.find("<script"), std::string::npos);
  EXPECT_NE(page.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
}

TEST(AccountSite, OnlyLoopbackRedirectsAreAccepted) {
  TestServer s;
  // In order: another host, a host that merely begins with the loopback address, the loopback
  // address placed as user name before "@", and the right address without a port.
  for (const char* bad : {"https://evil.example/cb", "http://127.0.0.1.evil.example/cb",
                                "http://127.0.0.1:80@evil.example/", "http://127.0.0.1/cb"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(s.request("GET", "/account/authorize/?" + consent_query(bad), {}).status, 400);
    // The POST must check the redirect itself, since it can be sent without the page ever being
    // opened.
    auto post = s.request("POST", "/account/authorize/", {},
                          consent_query(bad) + "&username=ada&decision=approve",
                          "application/x-www-form-urlencoded");
    EXPECT_EQ(post.status, 400);
    // A refused address must not turn up as a redirect target, not even beside an error status.
    EXPECT_TRUE(post.header("Location").empty());
  }
}

TEST(AccountSite, DenyRedirectsWithAccessDenied) {
  TestServer s;
  auto a = s.request("POST", "/account/authorize/", {},
                     consent_query("http://127.0.0.1:4567/callback") + "&username=ada&decision=deny",
                     "application/x-www-form-urlencoded");
  EXPECT_EQ(a.status, 302);
  // The state comes back unchanged, which lets the client match the answer to its own request.
  EXPECT_EQ(a.header("Location"), "http://127.0.0.1:4567/callback?error=access_denied&state=xyz");
}

TEST(AccountSite, ACodeNeedsItsVerifierAndWorksOnce) {
  TestServer s;
  EXPECT_EQ(exchange(s, "ada", "a-wrong-verifier-of-some-length-000000000000").status, 400);
  std::string code;
  auto first = exchange(s, "ada", "", &code);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_FALSE(first.body["token"].get<std::string>().empty());
  // Sends the code that was just exchanged, with the verifier that hashes to CHALLENGE, so what is
  // left to refuse is the second use.
  auto again = s.request("POST", "/api/token/", {},
                         json{{"code", code}, {"verifier", "v" + std::string(50, 'x')}}.dump());
  EXPECT_EQ(again.status, 400);
  EXPECT_TRUE(again.body["error"].is_string()) << "the client shows this text as it is";
  EXPECT_EQ(s.request("POST", "/api/token/", {}, json{{"code", "made-up"}, {"verifier", "x"}}.dump()).status, 400);
}

TEST(AccountSite, TheTokenCallsAndSignOut) {
  TestServer s;
  auto ok = exchange(s, "ben", "");
  const httplib::Headers bearer = {{"Authorization", "Bearer " + ok.body["token"].get<std::string>()}};
  auto who = s.request("GET", "/api/whoami/", bearer);
  ASSERT_EQ(who.status, 200);
  EXPECT_EQ(who.body["username"], "ben");
  EXPECT_EQ(who.body["name"], "Ben Okafor");
  EXPECT_EQ(s.request("GET", "/api/destinations/", bearer).status, 404);
  EXPECT_EQ(s.request("GET", "/api/pellam/session/", bearer).body["account"]["name"], "Ben Okafor");
  // The desktop's sign-out is a POST with no body, which may come without any length at all.
  EXPECT_EQ(s.raw_status("POST /api/sign-out/ HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                         bearer.find("Authorization")->second + "\r\nConnection: close\r\n\r\n"),
            "HTTP/1.1 204 No Content");
  // The same token worked before the sign-out, so these refusals show that the server has
  // forgotten it, for the account calls and the board calls alike.
  EXPECT_EQ(s.request("GET", "/api/whoami/", bearer).status, 401);
  EXPECT_EQ(s.request("GET", "/api/pellam/boards/", bearer).status, 401);
}

}  // namespace
