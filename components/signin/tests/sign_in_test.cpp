#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "components/signin/src/callback.h"
#include "components/signin/src/loopback.h"
#include "components/signin/src/sign_in_session.h"

namespace {

using namespace std::chrono_literals;
using signin::Callback;
using signin::Failure;

struct LineCase {
  const char* line;
  std::optional<std::string> code, state, error;
};

TEST(ParseRequestLine, ReadsTheQueryMembers) {
  const std::nullopt_t none = std::nullopt;
  const LineCase cases[] = {
      {"GET /callback?code=abc&state=xyz HTTP/1.1\r\n", "abc", "xyz", none},
      {"GET /callback?error=access_denied&state=xyz HTTP/1.1", none, "xyz", "access_denied"},
      {"GET /favicon.ico HTTP/1.1", none, none, none},
      {"GET /elsewhere?code=abc HTTP/1.1", "abc", none, none},  // the path is not checked
      {"GET /callback?code=a%20b+c HTTP/1.1", "a b c", none, none},
      {"GET /callback?code=50% HTTP/1.1", "50%", none, none},
      {"GET /callback?code=%zz HTTP/1.1", "%zz", none, none},
      {"GET /callback?code=%4 HTTP/1.1", "%4", none, none},
      {"GET /callback?code=%41%4a HTTP/1.1", "AJ", none, none},
      {"GET /callback?co%64e=abc HTTP/1.1", none, none, none},  // names are not decoded
      {"GET /callback?CODE=abc HTTP/1.1", none, none, none},
      {"GET /callback?code=1&code=2 HTTP/1.1", "2", none, none},
      {"GET /callback?code HTTP/1.1", none, none, none},  // no "=": ignored
      {"GET /callback?code=&state= HTTP/1.1", "", "", none},
      {"GET /callback?code=a=b HTTP/1.1", "a=b", none, none},
      {"GET /callback?x=1&&state=s HTTP/1.1", none, "s", none},
      {"GET   \t/cb?code=k    HTTP/1.1", "k", none, none},  // runs of whitespace
      {"GET /cb?a=1?code=2 HTTP/1.1", none, none, none},       // only the first "?" splits
      {"GET /cb?code=%FF HTTP/1.1", "\xEF\xBF\xBD", none, none},
      {"GET /cb?code=%C3%A9 HTTP/1.1", "\xC3\xA9", none, none},
      {"GET", none, none, none},
      {"", none, none, none},
  };
  for (const LineCase& c : cases) {
    Callback got = signin::parse_request_line(c.line);
    EXPECT_EQ(got.code, c.code) << c.line;
    EXPECT_EQ(got.state, c.state) << c.line;
    EXPECT_EQ(got.error, c.error) << c.line;
  }
}

TEST(BrowserAnswer, IsTheFixedPageByteForByte) {
  const std::string style =
      "<style>body{font-family:system-ui,sans-serif;display:flex;align-items:center;justify-content:"
      "center;height:100vh;margin:0;background:#f6f7f9;color:#16181d}div{text-align:center}h1{font-"
      "size:20px;margin:0 0 8px}p{color:#6b7488;margin:0}</style>";
  const std::string signed_in =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>You are signed in</title>" + style +
      "</head><body><div><h1>You are signed in</h1><p>You can close this tab and go back to where "
      "you started.</p></div></body></html>";
  const std::string stopped =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign-in stopped</title>" + style +
      "</head><body><div><h1>Sign-in stopped</h1><p>Nothing was shared. You can close this "
      "tab.</p></div></body></html>";
  const auto whole = [](const std::string& document) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(document.size()) + "\r\nConnection: close\r\n\r\n" + document;
  };
  EXPECT_EQ(signin::browser_answer(true), whole(signed_in));
  EXPECT_EQ(signin::browser_answer(false), whole(stopped));
}

// A browser stand-in: connects to the listener's port on 127.0.0.1.
class Visit {
 public:
  explicit Visit(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Visit() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
  void close_writing() { ::shutdown(fd_, SHUT_WR); }
  int fd() const { return fd_; }
  // Everything the listener answered, up to its closing the connection.
  std::string answer() {
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Opens a listener and waits on it in the background with the given limits.
struct Wait {
  explicit Wait(std::chrono::milliseconds wait = 20s, std::chrono::milliseconds read_limit = 5s,
                std::optional<std::string> state = std::nullopt) {
    auto opened = signin::open_listener();
    EXPECT_FALSE(signin::failed(opened));
    port = std::get<signin::Listener>(opened).port;
    int socket = std::get<signin::Listener>(opened).socket;
    result = std::async(std::launch::async, [=] {
      return signin::wait_for_callback(socket, wait, read_limit, state);
    });
  }
  signin::Result<Callback> get() { return result.get(); }
  int port = 0;
  std::future<signin::Result<Callback>> result;
};

bool accepts(int port) { return Visit(port).connected(); }

TEST(WaitForCallback, ARedirectWithACodeSignsIn) {
  Wait wait;
  Visit browser(wait.port);
  ASSERT_TRUE(browser.connected());
  browser.send("GET /callback?code=abc&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(browser.answer(), signin::browser_answer(true));
  auto result = wait.get();
  ASSERT_FALSE(signin::failed(result));
  EXPECT_EQ(signin::to_json(std::get<Callback>(result)).dump(),
            R"({"code":"abc","state":"xyz","error":null})");
  EXPECT_FALSE(accepts(wait.port));  // the listener is closed once the wait ends
}

TEST(WaitForCallback, ARedirectWithAnErrorStopsWithTheStoppedPage) {
  Wait wait;
  Visit browser(wait.port);
  browser.send("GET /callback?error=access_denied&state=xyz HTTP/1.1\r\n\r\n");
  EXPECT_EQ(browser.answer(), signin::browser_answer(false));
  auto result = wait.get();
  ASSERT_FALSE(signin::failed(result));
  const Callback& callback = std::get<Callback>(result);
  EXPECT_EQ(callback.error, "access_denied");
  EXPECT_EQ(callback.code, std::nullopt);
}

TEST(WaitForCallback, RequestsWithoutACodeOrErrorAreAnsweredAndTheWaitGoesOn) {
  Wait wait;
  for (const char* stray : {"GET /favicon.ico HTTP/1.1\r\n\r\n", "GET /callback?state=xyz HTTP/1.1\r\n\r\n"}) {
    Visit browser(wait.port);
    browser.send(stray);
    EXPECT_EQ(browser.answer(), signin::browser_answer(false)) << stray;
  }
  {
    Visit closed_at_once(wait.port);  // closed before any byte: an empty line
    closed_at_once.close_writing();
    EXPECT_EQ(closed_at_once.answer(), signin::browser_answer(false));
  }
  Visit browser(wait.port);
  browser.send("GET /callback?code=late HTTP/1.1\r\n\r\n");
  EXPECT_EQ(browser.answer(), signin::browser_answer(true));
  auto result = wait.get();
  ASSERT_FALSE(signin::failed(result));
  EXPECT_EQ(std::get<Callback>(result).code, "late");
}

// Sends the real redirect and checks that it, and nothing before it, ended the wait.
void expect_signed_in_by(Wait& wait, const std::string& code, const std::string& state = "good") {
  ASSERT_NE(wait.result.wait_for(0s), std::future_status::ready) << "the wait ended too early";
  Visit browser(wait.port);
  ASSERT_TRUE(browser.connected());
  browser.send("GET /callback?code=" + code + "&state=" + state + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(browser.answer(), signin::browser_answer(true));
  auto result = wait.get();
  ASSERT_FALSE(signin::failed(result)) << std::get<Failure>(result).sentence;
  EXPECT_EQ(std::get<Callback>(result).code, code);
  EXPECT_FALSE(accepts(wait.port));
}

// Connections that come before the browser's redirect and cannot end the sign-in: each is
// answered with the stopped page (or dropped when it went away) and the wait goes on.
TEST(WaitForCallback, UnreadableOrForeignRequestsAreAnsweredAndTheWaitGoesOn) {
  struct Case {
    const char* what;
    std::function<void(Visit&)> act;  // what the stray connection does
  };
  const Case cases[] = {
      {"says nothing past the read limit", [](Visit&) {}},
      {"sends part of a line, then nothing", [](Visit& v) { v.send("GET /callback?code=x"); }},
      {"sends part of a line and hangs up", [](Visit& v) { v.send("GET /callb"); v.close_writing(); }},
      {"drips a byte at a time past the limit",
       [](Visit& v) {
         const std::string line = "GET /callback?code=abc&state=good HTTP/1.1\r\n";
         for (std::size_t i = 0; i + 2 < line.size(); ++i) {
           if (::send(v.fd(), &line[i], 1, MSG_NOSIGNAL) != 1) break;  // answered meanwhile
           std::this_thread::sleep_for(25ms);
         }
       }},
      {"sends a line that is not UTF-8", [](Visit& v) { v.send("GET /callback?code=\xFF&state=good HTTP/1.1\r\n\r\n"); }},
      {"forges an error with another state",
       [](Visit& v) { v.send("GET /callback?error=Your+account+is+locked&state=WRONG HTTP/1.1\r\n\r\n"); }},
      {"forges an error without a state", [](Visit& v) { v.send("GET /callback?error=x HTTP/1.1\r\n\r\n"); }},
      {"brings a code with another state", [](Visit& v) { v.send("GET /callback?code=stolen&state=goodX HTTP/1.1\r\n\r\n"); }},
      {"brings a code without a state", [](Visit& v) { v.send("GET /callback?code=stolen HTTP/1.1\r\n\r\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wait wait(20s, 300ms, "good");
    Visit stray(wait.port);
    ASSERT_TRUE(stray.connected());
    c.act(stray);
    const std::string answer = stray.answer();
    EXPECT_TRUE(answer.empty() || answer == signin::browser_answer(false)) << answer;
    expect_signed_in_by(wait, "real");
  }
}

// A browser's speculative pre-connection is accepted first and stays idle; the redirect comes
// on a second connection and is read at once, long before the first one's limit.
TEST(WaitForCallback, AnIdleConnectionDoesNotHoldUpTheRedirect) {
  Wait wait(20s, 60s, "good");
  Visit idle(wait.port);
  ASSERT_TRUE(idle.connected());
  expect_signed_in_by(wait, "abc");
  // The idle connection is answered when the wait ends, not left hanging.
  EXPECT_EQ(idle.answer(), signin::browser_answer(false));
}

// More idle connections than are read at once: the redirect waits in the system's queue and
// is read as soon as the idle ones have run out of time.
TEST(WaitForCallback, AFloodOfIdleConnectionsOnlyDelaysTheRedirect) {
  Wait wait(20s, 300ms, "good");
  std::vector<std::unique_ptr<Visit>> idle;
  for (std::size_t i = 0; i < signin::kOpenRequests + 4; ++i) {
    idle.push_back(std::make_unique<Visit>(wait.port));
  }
  expect_signed_in_by(wait, "after-flood");
}

TEST(WaitForCallback, AnErrorWithTheRightStateEndsTheWait) {
  Wait wait(20s, 5s, "good");
  Visit browser(wait.port);
  browser.send("GET /callback?error=access_denied&state=good HTTP/1.1\r\n\r\n");
  EXPECT_EQ(browser.answer(), signin::browser_answer(false));
  auto result = wait.get();
  ASSERT_FALSE(signin::failed(result));
  EXPECT_EQ(std::get<Callback>(result).error, "access_denied");
}

TEST(EndsSignIn, Table) {
  const std::optional<std::string> any, good = "good";
  const struct {
    Callback callback;
    std::optional<std::string> expected;
    bool ends;
  } cases[] = {
      {{"c", "good", std::nullopt}, good, true},
      {{std::nullopt, "good", "denied"}, good, true},
      {{"c", "Good", std::nullopt}, good, false},  // states compare exactly
      {{"c", "", std::nullopt}, good, false},
      {{"c", std::nullopt, std::nullopt}, good, false},
      {{std::nullopt, "bad", "denied"}, good, false},
      {{std::nullopt, "good", std::nullopt}, good, false},  // nothing to end it with
      {{"c", std::nullopt, std::nullopt}, any, true},      // no state asked for
      {{std::nullopt, std::nullopt, std::nullopt}, any, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signin::ends_sign_in(c.callback, c.expected), c.ends)
        << signin::to_json(c.callback).dump() << " expecting " << c.expected.value_or("(any)");
  }
}

TEST(WaitForCallback, NoRedirectBeforeTheDeadlineTimesOut) {
  Wait wait(300ms);
  auto result = wait.get();
  ASSERT_TRUE(signin::failed(result));
  EXPECT_EQ(std::get<Failure>(result).sentence, "Sign-in timed out. Nothing was changed.");
  EXPECT_FALSE(accepts(wait.port));
}

TEST(SignInSession, AwaitWithoutBeginIsRefused) {
  signin::PendingSignIn pending;
  auto result = signin::await_sign_in(pending, 1s);
  ASSERT_TRUE(signin::failed(result));
  EXPECT_EQ(std::get<Failure>(result).sentence, "the sign-in was not started");
}

TEST(SignInSession, ASecondBeginClosesTheFirstPortAndTheWaitUsesTheSecond) {
  signin::PendingSignIn pending;
  auto first = signin::begin_sign_in(pending);
  auto second = signin::begin_sign_in(pending);
  ASSERT_FALSE(signin::failed(first));
  ASSERT_FALSE(signin::failed(second));
  const int first_port = std::get<int>(first);
  const int second_port = std::get<int>(second);
  EXPECT_NE(first_port, second_port);
  EXPECT_FALSE(accepts(first_port));

  auto waiting = std::async(std::launch::async, [&] { return signin::await_sign_in(pending, 20s); });
  // The wait has the listener now: another await finds nothing to wait on.
  const auto still_kept = [&] {
    std::lock_guard<std::mutex> hold(pending.mutex);
    return pending.listener >= 0;
  };
  for (int i = 0; i < 200 && still_kept(); ++i) std::this_thread::sleep_for(10ms);
  auto again = signin::await_sign_in(pending, 1s);
  ASSERT_TRUE(signin::failed(again));
  EXPECT_EQ(std::get<Failure>(again).sentence, "the sign-in was not started");
  // Cancelling now does not stop a wait that already took its listener.
  signin::cancel_sign_in(pending);

  Visit browser(second_port);
  browser.send("GET /callback?code=c2&state=s HTTP/1.1\r\n\r\n");
  EXPECT_EQ(browser.answer(), signin::browser_answer(true));
  auto result = waiting.get();
  ASSERT_FALSE(signin::failed(result));
  EXPECT_EQ(std::get<Callback>(result).code, "c2");
}

TEST(SignInSession, CancelClosesAKeptListener) {
  signin::PendingSignIn pending;
  auto port = signin::begin_sign_in(pending);
  ASSERT_FALSE(signin::failed(port));
  EXPECT_TRUE(accepts(std::get<int>(port)));
  signin::cancel_sign_in(pending);
  EXPECT_EQ(pending.listener, -1);
  EXPECT_FALSE(accepts(std::get<int>(port)));
  signin::cancel_sign_in(pending);  // nothing kept: still fine
}

// The session hands the page's state to the wait: forged redirects that reach the port first
// (an error to show the person, or a code of someone else's) are answered and ignored, and the
// browser's own redirect ends the wait.
TEST(SignInSession, OnlyTheRedirectWithTheExpectedStateEndsTheWait) {
  const char* forgeries[] = {
      "GET /callback?error=Your+account+is+locked&state=WRONG HTTP/1.1\r\n\r\n",
      "GET /callback?error=Your+account+is+locked HTTP/1.1\r\n\r\n",
      "GET /callback?code=planted&state=WRONG HTTP/1.1\r\n\r\n",
  };
  for (const char* forged : forgeries) {
    SCOPED_TRACE(forged);
    signin::PendingSignIn pending;
    auto port = signin::begin_sign_in(pending);
    ASSERT_FALSE(signin::failed(port));
    auto waiting = std::async(std::launch::async, [&] {
      return signin::await_sign_in(pending, 20s, 5s, std::string("good"));
    });
    {
      Visit intruder(std::get<int>(port));
      ASSERT_TRUE(intruder.connected());
      intruder.send(forged);
      EXPECT_EQ(intruder.answer(), signin::browser_answer(false));
    }
    ASSERT_NE(waiting.wait_for(0s), std::future_status::ready) << "a forged redirect ended the wait";
    Visit browser(std::get<int>(port));
    browser.send("GET /callback?code=real&state=good HTTP/1.1\r\n\r\n");
    EXPECT_EQ(browser.answer(), signin::browser_answer(true));
    auto result = waiting.get();
    ASSERT_FALSE(signin::failed(result)) << std::get<Failure>(result).sentence;
    EXPECT_EQ(signin::to_json(std::get<Callback>(result)).dump(),
              R"({"code":"real","state":"good","error":null})");
  }
}

}  // namespace
