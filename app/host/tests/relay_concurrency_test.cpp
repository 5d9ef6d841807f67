// Many relay calls at once through the command dispatcher, as a poll makes them: they run
// side by side, and the main thread stays free to answer at once commands meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/dispatcher.h"
#include "app/host/tests/support/loopback_http_server.h"
#include "app/host/tests/support/main_queue.h"
#include "app/host/tests/support/scratch_config_home.h"

namespace host {
namespace {

using host_test::HttpReply;
using host_test::HttpRequestSeen;
using namespace std::chrono_literals;

using MainLoop = host_test::MainQueue;

// Holds every request until `count` of them are in at the same time (or gives up after ten
// seconds and answers 503), so calls that queued behind each other cannot pass.
class Gate {
 public:
  explicit Gate(int count) : count_(count) {}
  bool arrive() {
    std::unique_lock lock(mutex_);
    if (++arrived_ >= count_) opened_.notify_all();
    return opened_.wait_for(lock, 10s, [&] { return arrived_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  int count_;
  int arrived_ = 0;
};

TEST(RelayConcurrency, TwentySlowCallsRunTogetherWhileAtOnceCommandsAreAnswered) {
  constexpr int kCalls = 20;
  Gate gate(kCalls);
  host_test::LoopbackHttpServer server([&](const HttpRequestSeen& request) {
    if (!gate.arrive()) return HttpReply{503, {}, "{\"detail\":\"queued\"}"};
    return HttpReply{200, {}, "{\"path\":\"" + request.target + "\"}", 1s};
  });
  host_test::ScratchConfigHome home;
  home.write_settings(nlohmann::json{{"accountToken", "device-token"},
                                     {"pellamApiBase", server.origin() + "/api"}}.dump());

  CommandTable table;
  add_relay_commands(table);
  add_cache_commands(table);
  MainLoop main_loop;
  Dispatcher dispatcher(table, main_loop.poster());

  std::vector<Outcome> answers;  // touched only on the main loop's thread
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) {
    const json args = {{"method", "GET"}, {"path", "pellam/items/?board=b" + std::to_string(i)}};
    ASSERT_EQ(dispatcher.dispatch("pellam_request", args, {}, [&](Outcome o) { answers.push_back(o); }),
              Dispatched::started);
  }

  std::optional<Outcome> tag;
  ASSERT_EQ(dispatcher.dispatch("pellam_cache_tag", json::object(), {}, [&](Outcome o) { tag = o; }),
            Dispatched::answered);
  ASSERT_TRUE(main_loop.drain_until([&] { return tag.has_value(); }, 5s));
  EXPECT_TRUE(tag->ok());
  EXPECT_EQ(tag->value().get<std::string>().size(), 64u);
  // The server holds every request for a second, so none can have been answered yet.
  EXPECT_TRUE(answers.empty());
  EXPECT_GT(dispatcher.in_flight(), 0u);

  ASSERT_TRUE(main_loop.drain_until([&] { return answers.size() == kCalls; }, 30s));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  for (const Outcome& answer : answers) {
    ASSERT_TRUE(answer.ok()) << answer.refusal();
    EXPECT_EQ(answer.value().at("status"), 200);
  }
  // One after another would take twenty seconds; side by side about one.
  EXPECT_LT(elapsed, 8s);
  EXPECT_TRUE(dispatcher.wait_idle(5s));
}

}  // namespace
}  // namespace host
