/*
 * Exercises the account calls against throwaway servers on the loopback interface and a settings
 * file in a fresh folder. A typical test writes settings that point at its server, makes the call
 * by file path, then checks the reply, the requests the server recorded and what the file holds
 * afterwards. Site answers from its own thread and keeps a locked list of requests, while
 * SilentSite takes connections and never replies, for the time limits. The file is compared whole
 * in many places, so a member that is wrongly kept, lost or added shows up.
 */
#include "components/signin/src/account.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "components/signin/src/atomic_write.h"
#include "components/signin/src/destination.h"
#include "components/signin/src/settings.h"
#include "components/signin/tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using signin::Failure;
using signin::Reply;

// The account site, played by a server on 127.0.0.1 that records what it was sent.
class Site {
 public:
  struct Seen {
    std::string method, path, authorization, user_agent, content_type, body;
  };

  Site() {
    // One request per connection, so no server thread sits waiting on an idle client connection
    // when the test ends.
    server_.set_keep_alive_max_count(1);
    // Binding happens before the thread starts, so address() is valid once the constructor
    // returns, and a request that comes before the accept loop runs waits in the backlog.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Site() {
    server_.stop();
    // The thread uses server_ and must be joined before the members go; destroying a std::thread
    // that is still joinable ends the process.
    thread_.join();
  }

  // Answers every request on `route` with the status, body and content type.
  void answer(const std::string& route, int status, std::string body,
              std::string type = "application/json") {
    // The handler outlives this call, so it holds its own copies of the status, body and type. It
    // is registered for GET and POST alike: a call with the wrong method is still recorded, and
    // the test's method check names the mistake instead of a 404.
    auto handler = [=, this](const httplib::Request& request, httplib::Response& response) {
      {
        // Handlers run on the server's threads while the test reads seen(). The record is made
        // before the answer is filled in, so once a call has its reply, its request is in the
        // list.
        std::lock_guard<std::mutex> hold(mutex_);
        seen_.push_back({request.method, request.path, request.get_header_value("Authorization"),
                         request.get_header_value("User-Agent"), request.get_header_value("Content-Type"),
                         request.body});
      }
      response.status = status;
      // An empty body sets no content type either, which plays a site that answers with a bare
      // status.
      if (!body.empty()) response.set_content(body, type);
    };
    server_.Get(route, handler);
    server_.Post(route, handler);
  }

  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> hold(mutex_);
    return seen_;
  }
  std::string address() const { return "http://localhost:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// A settings file in a fresh folder.
struct Settings {
  explicit Settings(const json& contents) {
    // Null leaves the folder without a settings file, which read_at() gives back as {}.
    if (!contents.is_null()) signin_test::write_bytes(file, contents.dump());
  }
  json read() const { return signin::read_at(file); }
  // Must stay above file: members are initialised in the order they are declared, and file takes
  // its path from folder.
  signin_test::TempFolder folder;
  std::filesystem::path file = folder.path() / "settings.json";
};

// How many writes this process has attempted so far (the probe itself counts as one).
std::uint64_t writes_so_far() {
  const std::string name = signin::next_temporary_path("s").string();
  // The counter stands between the last dash and ".part", so a name ending in "-7.part" gives 7.
  const std::size_t dash = name.rfind('-');
  return std::stoull(name.substr(dash + 1, name.size() - dash - 1 - std::string(".part").size()));
}

// Holds the four members that forgetting removes and two that it must leave, accountSite and
// ui.theme. The address ends in a slash, so the check on the path "/api/whoami/" also shows that
// joining the two does not double it.
json signed_in_settings(const Site& site, const std::string& token = "tok-1") {
  return {{"accountToken", token},
          {"accountSite", site.address() + "/"},
          {"accountState", {{"name", "Ada"}, {"username", "ada@example.org"}, {"at", 1}}},
          {"accountCache", {{"name", "Ada"}}},
          {"accountName", "Ada"},
          {"ui.theme", "dark"}};
}

TEST(AccountCalls, WhoAmISendsTheTokenToTheConfiguredSite) {
  Site site;
  // The site sends username first and the expected text has name first. The test compares dumped
  // text because comparing json objects would ignore the order of their members.
  site.answer("/api/whoami/", 200, R"({"username": "ada@example.org", "name": "Ada"})");
  Settings settings(signed_in_settings(site));
  auto reply = signin::whoami_at(settings.file);
  ASSERT_FALSE(signin::failed(reply)) << std::get<Failure>(reply).sentence;
  // The record crosses the bridge with its members in this order.
  EXPECT_EQ(signin::to_json(std::get<Reply>(reply)).dump(),
            R"({"status":200,"body":{"name":"Ada","username":"ada@example.org"}})");
  auto seen = site.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/api/whoami/");
  EXPECT_EQ(seen[0].authorization, "Bearer tok-1");
  EXPECT_EQ(seen[0].user_agent, "EvrinOffice/0.1.0");
  EXPECT_EQ(settings.read(), signed_in_settings(site));  // a good answer writes nothing
}

TEST(AccountCalls, WhoAmIAnswered401ForgetsTheTokenAndTheRememberedAccount) {
  Site site;
  site.answer("/api/whoami/", 401, R"({"detail": "unknown device"})");
  Settings settings(signed_in_settings(site));
  // With the counter at n here, a single write takes n+1 and the second probe n+2, so a difference
  // of 2 means one attempted write. Removing the four members one by one would give 5.
  const std::uint64_t before = writes_so_far();
  auto reply = signin::whoami_at(settings.file);
  ASSERT_FALSE(signin::failed(reply));
  EXPECT_EQ(std::get<Reply>(reply).status, 401);
  // One write: no moment where the token is gone but the account is still remembered.
  EXPECT_EQ(writes_so_far() - before, 2u);
  EXPECT_EQ(settings.read(), (json{{"accountSite", site.address() + "/"}, {"ui.theme", "dark"}}));
  EXPECT_FALSE(signin::signed_in_at(settings.file));
}

// The 401 is handed back like any other status. The same answer to whoami drops the token, but
// here the whole file must come through unchanged.
TEST(AccountCalls, Destinations401ChangesNothing) {
  Site site;
  site.answer("/api/destinations/", 401, "");
  Settings settings(signed_in_settings(site));
  auto reply = signin::destinations_at(settings.file);
  ASSERT_FALSE(signin::failed(reply));
  EXPECT_EQ(signin::to_json(std::get<Reply>(reply)).dump(), R"({"status":401,"body":null})");
  EXPECT_EQ(settings.read(), signed_in_settings(site));
}

// A 500 still comes back as a Reply. In these tests a Failure means that no answer arrived or that
// the call was refused before it was sent.
TEST(AccountCalls, AnyStatusIsAnAnswerAndABodyThatIsNotJsonIsNull) {
  Site site;
  site.answer("/api/whoami/", 500, "<html><body>Server error</body></html>", "text/html");
  site.answer("/api/destinations/", 200, R"({"destinations": [{"id": "d1"}]})");
  Settings settings(signed_in_settings(site));
  auto whoami = signin::whoami_at(settings.file);
  ASSERT_FALSE(signin::failed(whoami));
  EXPECT_EQ(signin::to_json(std::get<Reply>(whoami)).dump(), R"({"status":500,"body":null})");
  auto destinations = signin::destinations_at(settings.file);
  ASSERT_FALSE(signin::failed(destinations));
  // The extra pair of braces matters: {{"id", "d1"}} is an object, and one more pair around it
  // makes the array of one that the site sent.
  EXPECT_EQ(std::get<Reply>(destinations).body, (json{{"destinations", {{{"id", "d1"}}}}}));
}

TEST(AccountCalls, WithoutATokenNothingIsSent) {
  Site site;
  site.answer("/api/whoami/", 200, "{}");
  site.answer("/api/destinations/", 200, "{}");
  site.answer("/api/sign-out/", 200, "");
  // Four ways to have no token: no file, no member, an empty text and a value that is not text.
  // The last two would slip past a check that the member merely exists.
  const json cases[] = {
      nullptr,  // no settings file at all
      {{"accountSite", site.address()}},
      {{"accountSite", site.address()}, {"accountToken", ""}},
      {{"accountSite", site.address()}, {"accountToken", 42}},
  };
  for (const json& contents : cases) {
    Settings settings(contents);
    for (auto call : {signin::whoami_at, signin::destinations_at}) {
      // A default argument cannot be used through a function pointer, so the time limit is spelled
      // out.
      auto reply = call(settings.file, 30s);
      ASSERT_FALSE(signin::failed(reply)) << contents;
      // No HTTP answer has status 0, so a call that was not sent cannot be mistaken for a 401 from
      // the site.
      EXPECT_EQ(signin::to_json(std::get<Reply>(reply)).dump(), R"({"status":0,"body":null})");
    }
    EXPECT_FALSE(signin::signed_in_at(settings.file)) << contents;
    EXPECT_EQ(signin::sign_out_at(settings.file), std::nullopt);
  }
  // One check after the loop is enough: all three routes are registered, so a request from any of
  // the cases would have been recorded.
  EXPECT_TRUE(site.seen().empty());
}

TEST(AccountCalls, ATokenIsNeverSentOverPlainHttpToAnotherMachine) {
  const std::string refused = "The account site is not a secure address, so nothing was sent.";
  // Private network addresses are refused just like a public name. Plain http does pass for the
  // loopback addresses that the other tests use.
  for (const char* site : {"http://10.0.0.5:8000", "http://192.168.1.20", "http://office.example"}) {
    Settings settings(json{{"accountToken", "tok"}, {"accountSite", site}, {"accountState", {{"name", "A"}}}});
    auto reply = signin::whoami_at(settings.file);
    ASSERT_TRUE(signin::failed(reply)) << site;
    EXPECT_EQ(std::get<Failure>(reply).sentence, refused);
    auto destinations = signin::destinations_at(settings.file);
    ASSERT_TRUE(signin::failed(destinations));
    EXPECT_EQ(std::get<Failure>(destinations).sentence, refused);
    // The exchange carries a code and a verifier instead of a token, and the same refusal covers
    // it.
    EXPECT_EQ(signin::exchange_at(settings.file, "code", "verifier"), refused);
    EXPECT_TRUE(signin::signed_in_at(settings.file));
    // Signing out skips the request but still forgets.
    EXPECT_EQ(signin::sign_out_at(settings.file), std::nullopt);
    EXPECT_EQ(settings.read(), (json{{"accountSite", site}}));
  }
}

// One answer to the token exchange and its outcome. An empty `stored` means that accountToken must
// be absent afterwards, not that it is an empty text.
struct ExchangeCase {
  int status;
  std::string body;
  std::optional<std::string> error;     // nullopt: success
  std::optional<std::string> stored;    // the token afterwards
};

// After a 200 or 201 the token decides: it must be a text, not empty, with no space or line break.
// After a 400 or 500 the site's own "error" is passed on if it is a text, and a fixed sentence
// stands in otherwise. An "error" of "" therefore gives an empty sentence, which is still a
// failure: callers must test the optional, not the text.
TEST(AccountCalls, TheExchangeStoresOnlyAGoodToken) {
  const ExchangeCase cases[] = {
      {200, R"({"token": "new-token", "other": 1})", std::nullopt, "new-token"},
      {201, R"({"token": "t2"})", std::nullopt, "t2"},
      {200, R"({"token": ""})", "The site did not send a token.", std::nullopt},
      {200, R"({"token": 7})", "The site did not send a token.", std::nullopt},
      // A line break in the token would become a forged header on every later call.
      {200, R"({"token": "abc\r\nX-Injected: 1"})", "The site did not send a token.", std::nullopt},
      {200, R"({"token": "has space"})", "The site did not send a token.", std::nullopt},
      {200, "not json", "The site did not send a token.", std::nullopt},
      {400, R"({"error": "That code has expired."})", "That code has expired.", std::nullopt},
      {400, R"({"error": ""})", "", std::nullopt},
      {400, R"({"error": {"text": "x"}})", "The site would not issue a token.", std::nullopt},
      {400, "", "The site would not issue a token.", std::nullopt},
      {500, "<html></html>", "The site would not issue a token.", std::nullopt},
  };
  for (const ExchangeCase& c : cases) {
    Site site;
    site.answer("/api/token/", c.status, c.body);
    // ui.theme is a bystander: it shows that the token is merged into the file and does not
    // replace the other settings.
    Settings settings(json{{"accountSite", site.address()}, {"ui.theme", 1}});
    EXPECT_EQ(signin::exchange_at(settings.file, "the code", "the verifier"), c.error) << c.body;
    json after = settings.read();
    // The member is looked for first because [] on a json that is not const would add it as null,
    // and get<std::string>() would then throw.
    EXPECT_EQ(after.contains("accountToken") ? std::optional(after["accountToken"].get<std::string>())
                                            : std::nullopt,
              c.stored)
        << c.body;
    EXPECT_EQ(after["ui.theme"], 1);
    auto seen = site.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/token/");
    // A header that was not sent is recorded as an empty text.
    EXPECT_EQ(seen[0].authorization, "");
    EXPECT_EQ(json::parse(seen[0].body), (json{{"code", "the code"}, {"verifier", "the verifier"}}));
  }
}

// The site answers 500 on purpose: whatever it says, the token and the remembered account go, and
// no error is returned.
TEST(AccountCalls, SignOutTellsTheSiteThenForgets) {
  Site site;
  site.answer("/api/sign-out/", 500, "");
  Settings settings(signed_in_settings(site, "tok-9"));
  EXPECT_EQ(signin::sign_out_at(settings.file), std::nullopt);
  auto seen = site.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/sign-out/");
  EXPECT_EQ(seen[0].authorization, "Bearer tok-9");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(settings.read(), (json{{"accountSite", site.address() + "/"}, {"ui.theme", "dark"}}));
}

// A port that accepts connections (the system's backlog does) and never answers.
class SilentSite {
 public:
  SilentSite() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname()
    // then tells which it gave, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentSite() { ::close(fd_); }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

TEST(AccountCalls, SignOutWithASiteThatNeverAnswersStillForgetsInAboutFourSeconds) {
  SilentSite site;
  Settings settings(json{{"accountToken", "tok"}, {"accountSite", site.address()},
                         {"accountState", {{"name", "A"}}}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(signin::sign_out_at(settings.file), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - start;
  // Twelve seconds leaves a slow machine room above the four and still lies far below thirty, so
  // the two limits cannot be confused.
  EXPECT_LT(took, 12s);  // four seconds, not the thirty of the other calls
  EXPECT_EQ(settings.read(), (json{{"accountSite", site.address()}}));
}

TEST(AccountCalls, ASiteThatTakesTooLongIsNamedAsTheSuiteHost) {
  SilentSite site;
  Settings settings(json{{"accountToken", "tok"}, {"accountSite", site.address()}});
  // The expected sentence is built from suite_host(), not from the address in the settings file.
  const std::string slow = signin::suite_host() + " took too long to answer.";
  auto whoami = signin::whoami_at(settings.file, 300ms);
  ASSERT_TRUE(signin::failed(whoami));
  EXPECT_EQ(std::get<Failure>(whoami).sentence, slow);
  EXPECT_EQ(signin::exchange_at(settings.file, "c", "v", 300ms), slow);
  EXPECT_TRUE(signin::signed_in_at(settings.file));
}

TEST(AccountCalls, AFailureBeforeAnyAnswerNamesTheSuiteHost) {
  // A port nobody listens on: taken from a listener that is closed at once.
  std::string address;
  { SilentSite gone; address = gone.address(); }
  // The listener is closed by now, so the connection is refused at once. A socket that was still
  // open would lead to the "took too long" sentence instead.
  Settings settings(json{{"accountToken", "tok"}, {"accountSite", address}});
  auto reply = signin::whoami_at(settings.file);
  ASSERT_TRUE(signin::failed(reply));
  EXPECT_EQ(std::get<Failure>(reply).sentence, "Could not reach " + signin::suite_host() + ".");
  EXPECT_EQ(signin::exchange_at(settings.file, "c", "v"), "Could not reach " + signin::suite_host() + ".");
  EXPECT_TRUE(signin::signed_in_at(settings.file));  // a failed call forgets nothing
}

}  // namespace
