#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>

#include "app/host/src/commands/command_table.h"
#include "app/host/tests/support/command_call.h"
#include "components/signin/src/pending_sign_in.h"

namespace {

using host::json;

class SignInCommands : public ::testing::Test {
 protected:
  SignInCommands() {
    host::add_sign_in_commands(table_);
    state_.pending_sign_in = &pending_;
  }
  ~SignInCommands() override { call("cancel_sign_in"); }

  host::Outcome call(const char* name, const json& args = json::object()) {
    return host_test::call_command(table_, name, args, state_);
  }

  host::CommandTable table_;
  signin::PendingSignIn pending_;
  host::HostState state_;
};

void visit(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_GT(::send(fd, request.data(), request.size(), 0), 0);
  char buffer[4096];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
}

TEST_F(SignInCommands, RunWhereTheyShould) {
  const std::pair<const char*, host::Runs> cases[] = {
      {"begin_sign_in", host::Runs::runtime},
      {"await_sign_in", host::Runs::runtime},
      {"cancel_sign_in", host::Runs::at_once},
      {"open_in_browser", host::Runs::at_once},
  };
  for (const auto& [name, runs] : cases) {
    const host::Command* command = table_.find(name);
    ASSERT_TRUE(command) << name;
    EXPECT_EQ(command->runs, runs) << name;
  }
  EXPECT_EQ(table_.find("open_in_browser")->args,
            (std::vector<std::pair<std::string, host::ArgKind>>{{"url", host::ArgKind::text}}));
}

TEST_F(SignInCommands, BeginThenAwaitAnswersTheCallback) {
  host::Outcome port = call("begin_sign_in");
  ASSERT_TRUE(port.ok()) << port.refusal();
  ASSERT_TRUE(port.value().is_number_integer());
  auto waiting = std::async(std::launch::async, [&] { return call("await_sign_in"); });
  visit(port.value().get<int>(), "GET /callback?code=abc&state=xyz HTTP/1.1\r\n\r\n");
  host::Outcome callback = waiting.get();
  ASSERT_TRUE(callback.ok()) << callback.refusal();
  EXPECT_EQ(callback.value().dump(), R"({"code":"abc","state":"xyz","error":null})");
}

// The page passes the state it sent to the account site. A local process that finds the port
// and sends an error under another state first must not end the wait: the page would otherwise
// show its text to the person.
TEST_F(SignInCommands, AwaitWithTheStateIgnoresAForgedErrorAndAnswersTheRealRedirect) {
  host::Outcome port = call("begin_sign_in");
  ASSERT_TRUE(port.ok()) << port.refusal();
  auto waiting = std::async(std::launch::async, [&] { return call("await_sign_in", {{"state", "s1"}}); });
  visit(port.value().get<int>(),
        "GET /callback?error=Your+account+is+locked.+Call+0800&state=WRONG HTTP/1.1\r\n\r\n");
  visit(port.value().get<int>(), "GET /callback?code=abc&state=s1 HTTP/1.1\r\n\r\n");
  host::Outcome callback = waiting.get();
  ASSERT_TRUE(callback.ok()) << callback.refusal();
  EXPECT_EQ(callback.value().dump(), R"({"code":"abc","state":"s1","error":null})");
}

TEST_F(SignInCommands, AwaitRefusesAStateThatIsNotText) {
  ASSERT_TRUE(call("begin_sign_in").ok());
  for (const json& state : {json(7), json(true), json::array({"s1"})}) {
    host::Outcome refused = call("await_sign_in", {{"state", state}});
    EXPECT_FALSE(refused.ok()) << state.dump();
    EXPECT_NE(refused.refusal().find("state"), std::string::npos) << refused.refusal();
  }
  // A refused call starts no wait: the listener is still kept for a proper one.
  std::lock_guard<std::mutex> hold(pending_.mutex);
  EXPECT_GE(pending_.listener, 0);
}

TEST_F(SignInCommands, AwaitWithoutBeginAndAfterCancelIsRefused) {
  host::Outcome first = call("await_sign_in");
  EXPECT_FALSE(first.ok());
  EXPECT_EQ(first.refusal(), "the sign-in was not started");
  ASSERT_TRUE(call("begin_sign_in").ok());
  host::Outcome cancelled = call("cancel_sign_in");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled.value().is_null());
  EXPECT_EQ(call("await_sign_in").refusal(), "the sign-in was not started");
}

TEST_F(SignInCommands, OpenInBrowserRefusesAnInsecureAddress) {
  // No opener can be found, so an address wrongly let through fails differently, and no
  // browser starts on this machine.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  for (const char* url : {"http://localhost:3000",
                          // The host is what follows the user information.
                          "http://127.0.0.1:@evil.example/", "http://127.0.0.1:4000@evil.example/",
                          "http://127.0.0.1:x@evil.example:4000/"}) {
    host::Outcome opened = call("open_in_browser", {{"url", url}});
    EXPECT_FALSE(opened.ok()) << url;
    EXPECT_EQ(opened.refusal(), "Only a secure web address can be opened") << url;
  }
  ::setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
