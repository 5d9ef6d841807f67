// The relay against a real HTTP server on loopback: what goes out, what comes back, and
// every refusal that must stop the call before anything is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "app/host/src/commands/command_table.h"
#include "app/host/src/relay/api_base.h"
#include "app/host/src/relay/pellam_request.h"
#include "app/host/tests/support/loopback_http_server.h"
#include "app/host/tests/support/scratch_config_home.h"
#include "components/signin/src/settings.h"

namespace host::relay {
namespace {

using host_test::HttpReply;
using host_test::HttpRequestSeen;
using host_test::LoopbackHttpServer;
using nlohmann::json;
using namespace std::chrono_literals;

class RelayHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { sign_in("device-token-1"); }

  void sign_in(const json& token) {
    home_.write_settings(json{{"accountToken", token}, {"pellamApiBase", server_.origin() + "/api"}}.dump());
  }
  void set_setting(const char* key, const json& value) { ASSERT_FALSE(signin::set(key, value)); }

  RelayOutcome call(std::string method, std::string path, json body = nullptr,
                    std::optional<std::string> if_none_match = std::nullopt,
                    RelayLimits limits = {}) {
    return pellam_request(RelayCall{std::move(method), std::move(path), std::move(body),
                                    std::move(if_none_match)},
                          limits);
  }

  // The handler answers by the request's path; unknown paths get an empty 200.
  static HttpReply route(const HttpRequestSeen& request) {
    if (request.target == "/api/pellam/boards/") {
      return {200, {{"ETag", "\"v2\""}, {"Content-Type", "application/json"}}, "[{\"id\":\"b1\"}]"};
    }
    if (request.target == "/api/pellam/unchanged/") return {304, {{"ETag", "W/\"v1\""}}, ""};
    if (request.target == "/api/pellam/missing/") {
      return {404, {{"Content-Type", "text/html"}}, "<html><body>Not Found</body></html>"};
    }
    if (request.target == "/api/pellam/latin1/") return {200, {}, "caf\xe9 cr\xe8me"};
    if (request.target == "/api/pellam/odd-etag/") return {200, {{"ETag", "\"caf\xc3\xa9\""}}, "{}"};
    if (request.target == "/api/pellam/cut/") return {200, {}, std::string(4000, 'x'), {}, false, true};
    if (request.target == "/api/pellam/echo/") return {201, {}, request.body};
    return {200, {}, ""};
  }

  host_test::ScratchConfigHome home_;
  LoopbackHttpServer server_{route};
};

TEST_F(RelayHttpTest, SendsTheTokenAndTheEntityTagAndAnswersTheRecord) {
  const RelayOutcome outcome = call("GET", "pellam/boards/", nullptr, "\"v1\"");
  ASSERT_TRUE(outcome.answer) << outcome.refusal;
  EXPECT_EQ(json(*outcome.answer),
            (json{{"status", 200}, {"body", json::array({{{"id", "b1"}}})}, {"etag", "\"v2\""}}));

  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/pellam/boards/");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer device-token-1");
  EXPECT_EQ(seen[0].header("if-none-match"), "\"v1\"");
  EXPECT_FALSE(seen[0].has("content-type"));
  EXPECT_TRUE(seen[0].body.empty());
}

TEST_F(RelayHttpTest, TheTokenIsSentExactlyAsStored) {
  sign_in("  spaced token  ");
  ASSERT_TRUE(call("GET", "pellam/boards/").answer);
  // The server trims the header's surrounding white space when reading it, so compare the
  // inner part: the relay must not have trimmed or altered the token itself.
  EXPECT_EQ(server_.requests().at(0).header("authorization"), "Bearer   spaced token");
}

TEST_F(RelayHttpTest, AnswerShapes) {
  const struct {
    const char* path;
    json expected;
  } cases[] = {
      {"pellam/unchanged/", {{"status", 304}, {"body", nullptr}, {"etag", "W/\"v1\""}}},
      {"pellam/missing/",
       {{"status", 404}, {"body", {{"detail", "<html><body>Not Found</body></html>"}}}, {"etag", nullptr}}},
      {"pellam/latin1/",
       {{"status", 200}, {"body", {{"detail", "caf\xef\xbf\xbd cr\xef\xbf\xbdme"}}}, {"etag", nullptr}}},
      {"pellam/odd-etag/", {{"status", 200}, {"body", json::object()}, {"etag", nullptr}}},
      {"pellam/empty/", {{"status", 200}, {"body", nullptr}, {"etag", nullptr}}},
  };
  for (const auto& c : cases) {
    const RelayOutcome outcome = call("GET", c.path);
    ASSERT_TRUE(outcome.answer) << c.path << ": " << outcome.refusal;
    EXPECT_EQ(json(*outcome.answer), c.expected) << c.path;
  }
}

TEST_F(RelayHttpTest, BodiesGoOutAsJsonWithEveryMethod) {
  const json item = {{"title", "Write the report"}, {"icon", nullptr}};
  for (const char* method : {"POST", "PATCH", "DELETE", "GET"}) {
    const RelayOutcome outcome = call(method, "pellam/echo/", item);
    ASSERT_TRUE(outcome.answer) << method << ": " << outcome.refusal;
    EXPECT_EQ(outcome.answer->at("status"), 201);
    EXPECT_EQ(outcome.answer->at("body"), item) << method;
  }
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& request : seen) {
    EXPECT_EQ(request.header("content-type"), "application/json") << request.method;
    EXPECT_EQ(json::parse(request.body), item) << request.method;
  }
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[1].method, "PATCH");
  EXPECT_EQ(seen[2].method, "DELETE");
}

TEST_F(RelayHttpTest, WithoutABodyNothingIsSentAndNoContentTypeClaimed) {
  for (const char* method : {"POST", "PATCH", "DELETE"}) {
    ASSERT_TRUE(call(method, "pellam/echo/").answer) << method;
  }
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& request : seen) {
    EXPECT_FALSE(request.has("content-type")) << request.method;
    EXPECT_TRUE(request.body.empty()) << request.method;
  }
}

TEST_F(RelayHttpTest, RefusalsBeforeAnythingIsSent) {
  const struct {
    const char* method;
    const char* path;
    std::optional<std::string> etag;
    std::string_view refusal;
  } cases[] = {
      {"PUT", "pellam/boards/", {}, kMethodNotSent},
      {"get", "pellam/boards/", {}, kMethodNotSent},
      {"OPTIONS", "pellam/boards/", {}, kMethodNotSent},
      {"", "pellam/boards/", {}, kInvalidMethod},
      {"GE T", "pellam/boards/", {}, kInvalidMethod},
      {"GET", "pellam/../admin", {}, kPathRefusal},
      {"GET", "/pellam/boards/", {}, kPathRefusal},
      {"GET", "pellam/boards/", "v1", kInvalidEtag},
      {"GET", "pellam/boards/", "\"v1", kInvalidEtag},
      {"GET", "pellam/boards/", "W/\"", kInvalidEtag},
      {"GET", "pellam/boards/", "\"" + std::string(199, 'x') + "\"", kInvalidEtag},
  };
  for (const auto& c : cases) {
    const RelayOutcome outcome = call(c.method, c.path, nullptr, c.etag);
    EXPECT_FALSE(outcome.answer) << c.method << " " << c.path;
    EXPECT_EQ(outcome.refusal, c.refusal) << c.method << " " << c.path;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RelayHttpTest, TheCommandSendsNoBodyWhenNoneIsGivenAndIgnoresExtraMembers) {
  CommandTable table;
  add_relay_commands(table);
  const Command* command = table.find("pellam_request");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->runs, Runs::runtime);
  HostState state;
  for (const json& args : {json{{"method", "POST"}, {"path", "pellam/echo/"}},
                           json{{"method", "POST"}, {"path", "pellam/echo/"}, {"body", nullptr},
                                {"ifNoneMatch", nullptr}, {"headers", {{"X-Pellam-Actor", "someone"}}}}}) {
    const Outcome outcome = command->handler(std::get<Args>(CommandTable::convert(*command, args)), state);
    ASSERT_TRUE(outcome.ok()) << outcome.refusal();
    EXPECT_EQ(outcome.value().at("body"), nullptr);
  }
  for (const auto& request : server_.requests()) {
    EXPECT_TRUE(request.body.empty());
    EXPECT_FALSE(request.has("x-pellam-actor"));
    EXPECT_FALSE(request.has("if-none-match"));
  }
}

TEST_F(RelayHttpTest, MembersKeepTheirOrderBothWays) {
  CommandTable table;
  add_relay_commands(table);
  const Command* command = table.find("pellam_request");
  ASSERT_NE(command, nullptr);
  const std::string item = R"({"title":"T","categoryId":"c1","after":null})";
  const host::json args = host::json::parse(R"({"method":"POST","path":"pellam/echo/","body":)" + item + "}");
  HostState state;
  const Outcome outcome = command->handler(std::get<Args>(CommandTable::convert(*command, args)), state);
  ASSERT_TRUE(outcome.ok()) << outcome.refusal();
  EXPECT_EQ(server_.requests().at(0).body, item);
  EXPECT_EQ(outcome.value().dump(), R"({"status":201,"body":)" + item + R"(,"etag":null})");
}

TEST_F(RelayHttpTest, AnEmptyEntityTagAddsNothing) {
  ASSERT_TRUE(call("GET", "pellam/boards/", nullptr, std::string()).answer);
  EXPECT_FALSE(server_.requests().at(0).has("if-none-match"));
}

TEST_F(RelayHttpTest, NobodySignedInWhateverTheMethod) {
  for (const json& token : {json(nullptr), json(""), json(42)}) {
    if (token.is_null()) {
      set_setting("accountToken", nullptr);
    } else {
      sign_in(token);
    }
    for (const char* method : {"GET", "DELETE", "PUT", "get", "GE T", ""}) {
      for (const char* path : {"pellam/boards/", "pellam/items/?board=b1", "pellam/%2525252e%2525252e/"}) {
        const RelayOutcome outcome = call(method, path);
        EXPECT_EQ(outcome.refusal, kSignInFirst) << token.dump() << " " << method << " " << path;
      }
    }
    // The path check still comes first.
    EXPECT_EQ(call("GET", "admin/").refusal, kPathRefusal);
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RelayHttpTest, TheAddressMustBeSecureOrLocal) {
  for (const char* base : {"http://tracker.example/api", "http://localhost/api", "http://127.0.0.1/api"}) {
    set_setting("pellamApiBase", base);
    EXPECT_EQ(call("GET", "pellam/boards/").refusal, kApiBaseRefusal) << base;
    // The method is judged before the address, the entity tag after it.
    EXPECT_EQ(call("PUT", "pellam/boards/").refusal, kMethodNotSent) << base;
    EXPECT_EQ(call("GET", "pellam/boards/", nullptr, "v1").refusal, kApiBaseRefusal) << base;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RelayHttpTest, TokenAndAddressAreReadAgainForEveryCall) {
  ASSERT_TRUE(call("GET", "pellam/boards/").answer);
  sign_in("device-token-2");
  ASSERT_TRUE(call("GET", "pellam/boards/").answer);
  set_setting("pellamApiBase", server_.origin() + "/other/");
  ASSERT_TRUE(call("GET", "pellam/boards/").answer);
  set_setting("accountToken", nullptr);
  EXPECT_EQ(call("GET", "pellam/boards/").refusal, kSignInFirst);

  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer device-token-1");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer device-token-2");
  EXPECT_EQ(seen[2].target, "/other/pellam/boards/");
}

TEST_F(RelayHttpTest, DeeplyEncodedDotsArriveAsAnOrdinarySegment) {
  ASSERT_TRUE(call("GET", "pellam/%2525252e%2525252e/admin").answer);
  EXPECT_EQ(server_.requests().at(0).target, "/api/pellam/%2525252e%2525252e/admin");
}

TEST_F(RelayHttpTest, AQueryIsKept) {
  ASSERT_TRUE(call("GET", "pellam/items/?board=b1&archived=true").answer);
  EXPECT_EQ(server_.requests().at(0).target, "/api/pellam/items/?board=b1&archived=true");
}

TEST_F(RelayHttpTest, AServerThatNeverAnswersEndsInTheOfflineRefusal) {
  LoopbackHttpServer silent([](const HttpRequestSeen&) { return HttpReply{200, {}, "", {}, true}; });
  set_setting("pellamApiBase", silent.origin() + "/api");
  const RelayOutcome outcome = call("GET", "pellam/boards/", nullptr, std::nullopt, RelayLimits{500ms});
  ASSERT_FALSE(outcome.answer);
  EXPECT_TRUE(outcome.refusal.starts_with(kUnreachablePrefix)) << outcome.refusal;
  EXPECT_NE(outcome.refusal.find(silent.origin() + "/api/pellam/boards/"), std::string::npos)
      << outcome.refusal;
  EXPECT_EQ(silent.requests().size(), 1u);
}

TEST_F(RelayHttpTest, NobodyListeningEndsInTheOfflineRefusal) {
  int closed_port;
  {
    LoopbackHttpServer gone(route);
    closed_port = gone.port();
  }
  set_setting("pellamApiBase", "http://127.0.0.1:" + std::to_string(closed_port) + "/api");
  const RelayOutcome outcome = call("GET", "pellam/boards/");
  EXPECT_TRUE(outcome.refusal.starts_with(kUnreachablePrefix)) << outcome.refusal;
}

TEST_F(RelayHttpTest, ABodyCutShortIsRefusedWithoutTheOfflinePrefix) {
  const RelayOutcome outcome = call("GET", "pellam/cut/");
  ASSERT_FALSE(outcome.answer);
  EXPECT_FALSE(outcome.refusal.empty());
  EXPECT_FALSE(outcome.refusal.starts_with("Could not reach EvrinPellam")) << outcome.refusal;
  EXPECT_NE(outcome.refusal.find("/api/pellam/cut/"), std::string::npos) << outcome.refusal;
}

TEST(RelayConnections, AreReusedWhileTokenAndAddressAreReadForEveryCall) {
  host_test::ScratchConfigHome home;
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpReply{200, {}, "{}"}; },
                            /*keep_alive=*/true);
  auto settings = [&](const json& token) {
    home.write_settings(json{{"accountToken", token}, {"pellamApiBase", server.origin() + "/api"}}.dump());
  };
  const RelayCall read_boards{"GET", "pellam/boards/", nullptr, std::nullopt};
  settings("token-1");
  ASSERT_TRUE(pellam_request(read_boards).answer);
  settings("token-2");
  ASSERT_TRUE(pellam_request(read_boards).answer);
  settings("");
  EXPECT_EQ(pellam_request(read_boards).refusal, kSignInFirst);
  settings("token-3");
  ASSERT_TRUE(pellam_request(read_boards).answer);

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer token-1");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer token-2");
  EXPECT_EQ(seen[2].header("authorization"), "Bearer token-3");
  EXPECT_EQ(seen[1].connection, seen[0].connection);
  EXPECT_EQ(seen[2].connection, seen[0].connection);
}

TEST(RelayRedirects, TheTokenGoesOnlyToTheApiOrigin) {
  host_test::ScratchConfigHome home;
  LoopbackHttpServer elsewhere([](const HttpRequestSeen&) { return HttpReply{200, {}, "{\"landed\":true}"}; });
  LoopbackHttpServer api([&](const HttpRequestSeen& request) -> HttpReply {
    if (request.target == "/api/pellam/away/") {
      return {302, {{"Location", elsewhere.origin() + "/landing"}}, ""};
    }
    if (request.target == "/api/pellam/moved/") return {307, {{"Location", "/api/pellam/here/"}}, ""};
    if (request.target == "/api/pellam/post-away/") {
      return {303, {{"Location", elsewhere.origin() + "/after-post"}}, ""};
    }
    return {200, {{"ETag", "\"here\""}}, "{\"here\":true}"};
  });
  home.write_settings(json{{"accountToken", "secret-token"}, {"pellamApiBase", api.origin() + "/api"}}.dump());

  RelayOutcome outcome = pellam_request(RelayCall{"GET", "pellam/away/", nullptr, "\"v1\""});
  ASSERT_TRUE(outcome.answer) << outcome.refusal;
  EXPECT_EQ(outcome.answer->at("body"), (json{{"landed", true}}));
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_FALSE(elsewhere.requests()[0].has("authorization"));

  outcome = pellam_request(RelayCall{"PATCH", "pellam/moved/", json{{"x", 1}}, std::nullopt});
  ASSERT_TRUE(outcome.answer) << outcome.refusal;
  EXPECT_EQ(outcome.answer->at("etag"), "\"here\"");
  const auto seen = api.requests();
  ASSERT_EQ(seen.size(), 3u);
  // A redirect within the API's origin keeps the token, the method and the body.
  EXPECT_EQ(seen[2].target, "/api/pellam/here/");
  EXPECT_EQ(seen[2].method, "PATCH");
  EXPECT_EQ(seen[2].header("authorization"), "Bearer secret-token");
  EXPECT_EQ(seen[2].body, "{\"x\":1}");

  outcome = pellam_request(RelayCall{"POST", "pellam/post-away/", json{{"x", 1}}, std::nullopt});
  ASSERT_TRUE(outcome.answer) << outcome.refusal;
  ASSERT_EQ(elsewhere.requests().size(), 2u);
  EXPECT_EQ(elsewhere.requests()[1].method, "GET");
  EXPECT_FALSE(elsewhere.requests()[1].has("authorization"));
  EXPECT_TRUE(elsewhere.requests()[1].body.empty());
}

// Two hosts on loopback: the API on 127.0.0.1 and another on 127.0.0.2. Each location is
// written with {api} and {other} for their host:port. libcurl and a WHATWG reader disagree on
// some of them, so which host a request reaches must be what the relay decided, not what a
// second reader makes of the server's text.
TEST(RelayRedirects, ALocationTwoReadersCouldDisagreeOnIsRefused) {
  enum class Lands { api, other, refused };
  struct Case {
    const char* location;
    Lands lands;
  };
  const Case cases[] = {
      {"http://{api}\\@{other}/x", Lands::refused},  // libcurl: user "{api}\" at {other}
      {"http://{api}/api/pellam/\\..\\x", Lands::refused},
      {"\\\\{other}/x", Lands::refused},
      {"http:/\\{other}/x", Lands::refused},
      {"http://user:pw@{api}/api/pellam/landed/", Lands::refused},
      {"http://{other}@{api}/api/pellam/landed/", Lands::refused},
      {"//x@{other}/x", Lands::refused},
      {"http://{api}/api/pellam/a\x01" "b/", Lands::refused},
      {"http://{api}/api/pellam/a\x7f" "b/", Lands::refused},
      {"http://{api}/api/pellam/landed/", Lands::api},
      {"/api/pellam/landed/", Lands::api},
      {"http://{other}/x", Lands::other},
      {"//{other}/x", Lands::other},
      {"http://{other}/x?back=http://{api}/", Lands::other},
  };

  host_test::ScratchConfigHome home;
  LoopbackHttpServer other([](const HttpRequestSeen&) { return HttpReply{200, {}, "{\"at\":\"other\"}"}; },
                           false, "127.0.0.2");
  std::string location;  // the case under way; the API answers the first request with it
  LoopbackHttpServer api([&](const HttpRequestSeen& request) -> HttpReply {
    if (request.target == "/api/pellam/go/") return {302, {{"Location", location}}, ""};
    return {200, {}, "{\"at\":\"api\"}"};
  });
  home.write_settings(json{{"accountToken", "secret-token"}, {"pellamApiBase", api.origin() + "/api"}}.dump());

  auto fill = [&](std::string text) {
    for (auto [name, value] : {std::pair{"{api}", api.authority()}, std::pair{"{other}", other.authority()}}) {
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, std::strlen(name), value);
    }
    return text;
  };

  std::size_t api_seen = 0, other_seen = 0;
  for (const Case& c : cases) {
    location = fill(c.location);
    SCOPED_TRACE(location);
    const RelayOutcome outcome = pellam_request(RelayCall{"GET", "pellam/go/", nullptr, std::nullopt});
    const auto api_requests = api.requests();
    const auto other_requests = other.requests();
    ASSERT_GE(api_requests.size(), api_seen + 1);
    const std::size_t api_new = api_requests.size() - api_seen - 1;  // beyond the first
    const std::size_t other_new = other_requests.size() - other_seen;
    api_seen = api_requests.size();
    other_seen = other_requests.size();
    // Whatever happens, the token never reaches the other host.
    for (const HttpRequestSeen& seen : other_requests) EXPECT_FALSE(seen.has("authorization"));

    switch (c.lands) {
      case Lands::refused:
        EXPECT_TRUE(outcome.refusal.starts_with(kUnreachablePrefix)) << outcome.refusal;
        EXPECT_EQ(api_new, 0u);
        EXPECT_EQ(other_new, 0u);
        break;
      case Lands::api:
        ASSERT_TRUE(outcome.answer) << outcome.refusal;
        EXPECT_EQ(outcome.answer->at("body"), (json{{"at", "api"}}));
        ASSERT_EQ(api_new, 1u);
        EXPECT_EQ(api_requests.back().header("authorization"), "Bearer secret-token");
        EXPECT_EQ(other_new, 0u);
        break;
      case Lands::other:
        ASSERT_TRUE(outcome.answer) << outcome.refusal;
        EXPECT_EQ(outcome.answer->at("body"), (json{{"at", "other"}}));
        EXPECT_EQ(api_new, 0u);
        EXPECT_EQ(other_new, 1u);
        break;
    }
  }
}

TEST(RelayRedirects, AnEndlessChainIsAFailureNotAHang) {
  host_test::ScratchConfigHome home;
  LoopbackHttpServer loop([](const HttpRequestSeen& request) {
    return HttpReply{302, {{"Location", request.target + "x/"}}, ""};
  });
  home.write_settings(json{{"accountToken", "t"}, {"pellamApiBase", loop.origin() + "/api"}}.dump());
  const RelayOutcome outcome = pellam_request(RelayCall{"GET", "pellam/a/", nullptr, std::nullopt});
  EXPECT_TRUE(outcome.refusal.starts_with(kUnreachablePrefix)) << outcome.refusal;
  EXPECT_EQ(loop.requests().size(), 11u);
}

}  // namespace
}  // namespace host::relay
