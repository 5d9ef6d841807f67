#include "app/host/src/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <string>
#include <vector>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "app/host/tests/support/main_queue.h"

namespace host {
namespace {

using namespace std::chrono_literals;

using host_test::MainQueue;

struct Heard {
  std::thread::id thread;
  Outcome outcome;
};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.add(Command{"echo_key", {{"key", ArgKind::text}}, Runs::at_once,
                      [this](const Args& args, HostState&) {
                        ran_on = std::this_thread::get_id();
                        return Outcome::answer(args.text("key"));
                      }});
    table.add(Command{"refuse_now", {}, Runs::at_once, [](const Args&, HostState&) {
                        return Outcome::refuse("Nothing was changed.");
                      }});
    table.add(Command{"throws", {}, Runs::runtime, [](const Args&, HostState&) -> Outcome {
                        throw std::runtime_error("disk gone");
                      }});
    // Holds every runtime call until the test opens the gate, so the test can see how many
    // are running at the same moment.
    table.add(Command{"slow", {{"n", ArgKind::number}}, Runs::runtime,
                      [this](const Args& args, HostState& state) {
                        int now = ++running;
                        int seen = max_running.load();
                        while (now > seen && !max_running.compare_exchange_weak(seen, now)) {
                        }
                        gate.wait();
                        --running;
                        json answer = {{"n", args.number("n")},
                                       {"pending", state.pending_sign_in != nullptr}};
                        return Outcome::answer(answer);
                      }});
  }

  Deliver record() {
    return [this](Outcome outcome) {
      std::lock_guard lock(heard_mutex);
      heard.push_back(Heard{std::this_thread::get_id(), std::move(outcome)});
    };
  }
  std::size_t heard_count() {
    std::lock_guard lock(heard_mutex);
    return heard.size();
  }

  CommandTable table;
  MainQueue main;
  std::mutex heard_mutex;
  std::vector<Heard> heard;
  std::optional<std::thread::id> ran_on;
  std::atomic<int> running{0};
  std::atomic<int> max_running{0};
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
};

struct RefusalCase {
  const char* name;
  const char* args;
  Dispatched expected;
  const char* refusal_contains;
};

TEST_F(DispatcherTest, RefusalsAreDeliveredOnceWithoutRunningTheCommand) {
  const RefusalCase cases[] = {
      {"no_such", "{}", Dispatched::unknown, "no_such"},
      {"Echo_Key", R"({"key":"a"})", Dispatched::unknown, "Echo_Key"},  // letter case counts
      {"package_managed", "{}", Dispatched::unknown, "package_managed"},
      {"echo_key", "{}", Dispatched::refused, "key"},
      {"echo_key", R"({"key":3})", Dispatched::refused, "key"},
      {"refuse_now", "{}", Dispatched::answered, "Nothing was changed."},
  };
  Dispatcher dispatcher(table, main.poster());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    EXPECT_EQ(dispatcher.dispatch(c.name, json::parse(c.args), {}, record()), c.expected);
    ASSERT_TRUE(main.drain_until([&] { return heard_count() == 1; }));
    EXPECT_FALSE(heard[0].outcome.ok());
    EXPECT_NE(heard[0].outcome.refusal().find(c.refusal_contains), std::string::npos)
        << heard[0].outcome.refusal();
    EXPECT_FALSE(ran_on.has_value());
    EXPECT_EQ(main.queued(), 0u);
  }
}

TEST_F(DispatcherTest, AtOnceRunsInsideDispatchAndAnswersThroughThePost) {
  Dispatcher dispatcher(table, main.poster());
  EXPECT_EQ(dispatcher.dispatch("echo_key", {{"key", "theme"}}, {}, record()),
            Dispatched::answered);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // Nothing is delivered behind the main loop's back.
  EXPECT_EQ(heard_count(), 0u);
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 1; }));
  EXPECT_EQ(heard[0].outcome.value(), "theme");
  EXPECT_EQ(heard[0].thread, std::this_thread::get_id());
}

TEST_F(DispatcherTest, RuntimeCallsRunTogetherAndAnswerOnTheMainThread) {
  signin::PendingSignIn* pending = reinterpret_cast<signin::PendingSignIn*>(&running);
  Dispatcher dispatcher(table, main.poster());
  constexpr int calls = 20;
  for (int i = 0; i < calls; ++i) {
    EXPECT_EQ(dispatcher.dispatch("slow", {{"n", i}}, HostState{pending, nullptr}, record()),
              Dispatched::started);
  }
  // All twenty are waiting at the gate together; none is queued behind another.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (running.load() < calls && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(max_running.load(), calls);
  EXPECT_EQ(dispatcher.in_flight(), static_cast<std::size_t>(calls));

  // An at once call is answered while they are all still running.
  dispatcher.dispatch("echo_key", {{"key", "k"}}, {}, record());
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 1; }));
  EXPECT_EQ(heard[0].outcome.value(), "k");

  open.set_value();
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == calls + 1; }));
  EXPECT_TRUE(dispatcher.wait_idle(10s));
  std::vector<bool> seen(calls, false);
  for (std::size_t i = 1; i < heard.size(); ++i) {
    ASSERT_TRUE(heard[i].outcome.ok());
    EXPECT_EQ(heard[i].thread, std::this_thread::get_id());
    EXPECT_TRUE(heard[i].outcome.value()["pending"].get<bool>());
    seen[heard[i].outcome.value()["n"].get<int>()] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), calls);
}

// Waits until `done` holds, or ten seconds have passed; true when it holds.
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Beyond its cap the pool queues calls, and the queued ones run as workers come free.
TEST_F(DispatcherTest, CallsBeyondTheCapQueueAndAllRunInTheEnd) {
  struct Case {
    std::size_t cap;
    int calls;
  };
  for (const Case c : {Case{4, 10}, Case{kRuntimeWorkers, 200}}) {
    SCOPED_TRACE(c.cap);
    std::promise<void> opened;
    gate = opened.get_future().share();
    running = 0;
    max_running = 0;
    heard.clear();
    Dispatcher dispatcher(table, main.poster(), c.cap);
    for (int i = 0; i < c.calls; ++i) {
      ASSERT_EQ(dispatcher.dispatch("slow", {{"n", i}}, {}, record()), Dispatched::started);
    }
    ASSERT_TRUE(eventually([&] { return running.load() == static_cast<int>(c.cap); }));
    EXPECT_EQ(dispatcher.workers(), c.cap);
    EXPECT_EQ(dispatcher.in_flight(), static_cast<std::size_t>(c.calls));  // queued ones count

    opened.set_value();
    ASSERT_TRUE(main.drain_until([&] { return heard_count() == static_cast<std::size_t>(c.calls); }));
    EXPECT_TRUE(dispatcher.wait_idle(10s));
    EXPECT_EQ(max_running.load(), static_cast<int>(c.cap));
    EXPECT_LE(dispatcher.workers(), c.cap);
    std::vector<bool> seen(static_cast<std::size_t>(c.calls), false);
    for (const Heard& h : heard) {
      ASSERT_TRUE(h.outcome.ok()) << h.outcome.refusal();
      seen[h.outcome.value()["n"].get<std::size_t>()] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), c.calls);
  }
}

TEST_F(DispatcherTest, CallsOneAfterAnotherShareOneWorker) {
  std::mutex ids_mutex;
  std::vector<std::thread::id> ids;
  table.add(Command{"where", {}, Runs::runtime, [&](const Args&, HostState&) {
                      std::lock_guard lock(ids_mutex);
                      ids.push_back(std::this_thread::get_id());
                      return Outcome::answer();
                    }});
  Dispatcher dispatcher(table, main.poster());
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(dispatcher.dispatch("where", json::object(), {}, record()), Dispatched::started);
    ASSERT_TRUE(dispatcher.wait_idle(10s));
  }
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 10; }));
  EXPECT_EQ(dispatcher.workers(), 1u);
  ASSERT_EQ(ids.size(), 10u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ids[0]), 10);
  EXPECT_NE(ids[0], std::this_thread::get_id());
}

TEST_F(DispatcherTest, WorkersWithoutWorkEndAndNewOnesStartWhenNeeded) {
  Dispatcher dispatcher(table, main.poster(), kRuntimeWorkers, 20ms);
  open.set_value();
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(dispatcher.dispatch("slow", {{"n", round}}, {}, record()), Dispatched::started);
    ASSERT_TRUE(main.drain_until([&] { return heard_count() == static_cast<std::size_t>(round); }));
    EXPECT_TRUE(eventually([&] { return dispatcher.workers() == 0; }));
  }
  EXPECT_EQ(heard[1].outcome.value()["n"], 2);
}

TEST_F(DispatcherTest, AThrowingCommandIsRefusedNotFatal) {
  Dispatcher dispatcher(table, main.poster());
  EXPECT_EQ(dispatcher.dispatch("throws", nullptr, {}, record()), Dispatched::started);
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 1; }));
  EXPECT_FALSE(heard[0].outcome.ok());
  EXPECT_NE(heard[0].outcome.refusal().find("disk gone"), std::string::npos);
}

// What a reply holds belongs to the toolkit and may only be let go on the main thread. The
// poster here holds the worker back until the main thread has delivered the answer, so a
// worker still keeping a copy of the reply would be the one to release it.
TEST_F(DispatcherTest, ARuntimeReplyIsReleasedOnTheMainThread) {
  struct Reply {
    explicit Reply(std::promise<std::thread::id>* r) : released(r) {}
    ~Reply() { released->set_value(std::this_thread::get_id()); }
    std::promise<std::thread::id>* released;
  };
  std::promise<std::thread::id> released;
  std::promise<void> delivered;
  std::shared_future<void> delivered_gate = delivered.get_future().share();
  PostToMain hold_worker = [&, post = main.poster()](Task task) {
    post(std::move(task));
    delivered_gate.wait_for(10s);
  };
  Dispatcher dispatcher(table, hold_worker);
  {
    auto reply = std::make_shared<Reply>(&released);
    Deliver deliver = [reply, this](Outcome outcome) { record()(std::move(outcome)); };
    reply.reset();
    open.set_value();
    EXPECT_EQ(dispatcher.dispatch("slow", {{"n", 1}}, {}, std::move(deliver)),
              Dispatched::started);
  }
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 1; }));
  delivered.set_value();
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  auto when = released.get_future();
  ASSERT_EQ(when.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(when.get(), std::this_thread::get_id());
}

// The bridge writes large answers out on the worker; the main thread gets only the result.
TEST_F(DispatcherTest, TheFinishStepRunsOnTheWorkerForRuntimeCallsOnly) {
  std::mutex seen_mutex;
  std::vector<std::thread::id> finished_on;
  Finish finish = [&](Outcome outcome) {
    {
      std::lock_guard lock(seen_mutex);
      finished_on.push_back(std::this_thread::get_id());
    }
    if (!outcome.ok()) return outcome;
    return Outcome::answer(json{{"finished", outcome.value()}});
  };
  Dispatcher dispatcher(table, main.poster(), kRuntimeWorkers, kWorkerIdleLimit, finish);
  open.set_value();
  EXPECT_EQ(dispatcher.dispatch("slow", {{"n", 2}}, {}, record()), Dispatched::started);
  EXPECT_EQ(dispatcher.dispatch("echo_key", {{"key", "k"}}, {}, record()), Dispatched::answered);
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 2; }));
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  std::lock_guard lock(seen_mutex);
  ASSERT_EQ(finished_on.size(), 1u);  // the at once command is not finished
  EXPECT_NE(finished_on[0], std::this_thread::get_id());
  const auto runtime = std::find_if(heard.begin(), heard.end(),
                                    [](const Heard& h) { return h.outcome.value().contains("finished"); });
  ASSERT_NE(runtime, heard.end());
  EXPECT_EQ(runtime->outcome.value()["finished"]["n"], 2);
}

// A finish step that fails refuses the call instead of ending the program.
TEST_F(DispatcherTest, AThrowingFinishStepIsARefusal) {
  Finish finish = [](Outcome) -> Outcome { throw std::runtime_error("no room"); };
  Dispatcher dispatcher(table, main.poster(), kRuntimeWorkers, kWorkerIdleLimit, finish);
  open.set_value();
  EXPECT_EQ(dispatcher.dispatch("slow", {{"n", 1}}, {}, record()), Dispatched::started);
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 1; }));
  EXPECT_FALSE(heard[0].outcome.ok());
  EXPECT_NE(heard[0].outcome.refusal().find("no room"), std::string::npos);
}

TEST_F(DispatcherTest, ARunningCommandOutlivesTheDispatcherAndTable) {
  auto table_copy = std::make_unique<CommandTable>(table);
  auto dispatcher = std::make_unique<Dispatcher>(*table_copy, main.poster());
  dispatcher->dispatch("slow", {{"n", 1}}, {}, record());
  dispatcher.reset();
  table_copy.reset();
  open.set_value();
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 1; }));
  EXPECT_EQ(heard[0].outcome.value()["n"], 1);
}

// Calls sharing a lane run one at a time in the order dispatched, however many workers are
// free: the first call holds its turn until the second has started or half a second has gone,
// so if the lane let them overlap the second would finish first. Beside a call of no lane the
// hold may last much longer, since it ends as soon as that call starts, however busy the
// machine is.
TEST_F(DispatcherTest, CallsOfOneLaneRunOneAtATimeInTheOrderCalled) {
  std::mutex order_mutex;
  std::condition_variable started;
  std::vector<std::string> order;
  int in_lane = 0;
  int most_in_lane = 0;
  auto hold_for = 500ms;
  auto step = [&](const char* name, bool hold) {
    return [&, name, hold](const Args&, HostState&) {
      std::unique_lock lock(order_mutex);
      most_in_lane = std::max(most_in_lane, ++in_lane);
      started.notify_all();
      if (hold) started.wait_for(lock, hold_for, [&] { return in_lane > 1; });
      order.push_back(name);
      --in_lane;
      return Outcome::answer(name);
    };
  };
  table.add(Command{"save", {{"text", ArgKind::text}}, Runs::runtime, step("save", true), "copy"});
  table.add(Command{"clear", {}, Runs::runtime, step("clear", false), "copy"});
  table.add(Command{"other", {}, Runs::runtime, step("other", false)});
  Dispatcher dispatcher(table, main.poster());

  const char* calls[] = {"save", "clear", "save", "clear", "clear", "save"};
  for (const char* name : calls) {
    json args = std::string(name) == "save" ? json{{"text", "t"}} : json::object();
    ASSERT_EQ(dispatcher.dispatch(name, std::move(args), {}, record()), Dispatched::started);
  }
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == std::size(calls); }));
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  EXPECT_EQ(order, std::vector<std::string>(std::begin(calls), std::end(calls)));
  EXPECT_EQ(most_in_lane, 1);
  for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].outcome.value(), calls[i]);

  // A command of no lane runs beside a lane's call that holds its turn.
  order.clear();
  most_in_lane = 0;
  hold_for = 8s;
  dispatcher.dispatch("save", {{"text", "t"}}, {}, record());
  dispatcher.dispatch("other", json::object(), {}, record());
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  EXPECT_EQ(order, (std::vector<std::string>{"other", "save"}));
  EXPECT_EQ(most_in_lane, 2);
}

// A refusal in a lane ends its turn like an answer does, and the next call still runs.
TEST_F(DispatcherTest, ALaneGoesOnAfterARefusalOrAThrow) {
  table.add(Command{"fails", {}, Runs::runtime,
                    [](const Args&, HostState&) -> Outcome { throw std::runtime_error("full"); },
                    "copy"});
  table.add(Command{"works", {}, Runs::runtime,
                    [](const Args&, HostState&) { return Outcome::answer("done"); }, "copy"});
  Dispatcher dispatcher(table, main.poster());
  dispatcher.dispatch("fails", json::object(), {}, record());
  dispatcher.dispatch("works", json::object(), {}, record());
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 2; }));
  EXPECT_FALSE(heard[0].outcome.ok());
  EXPECT_EQ(heard[1].outcome.value(), "done");
  EXPECT_TRUE(dispatcher.wait_idle(10s));
}

// A large text handed over to a runtime call reaches the command as the very same buffer:
// nothing on the caller's thread (or the worker's) copied it. Wrong arguments are still
// refused before anything runs.
TEST_F(DispatcherTest, ARuntimeCallsArgumentsAreMovedNotCopied) {
  std::atomic<const char*> seen{nullptr};
  std::atomic<std::thread::id> ran{};
  table.add(Command{"keep", {{"text", ArgKind::text}, {"tag", ArgKind::text_or_null}},
                    Runs::runtime, [&](const Args& args, HostState&) {
                      seen = args.value("text").get_ref<const std::string&>().data();
                      ran = std::this_thread::get_id();
                      return Outcome::answer(args.value("tag"));
                    }});
  Dispatcher dispatcher(table, main.poster());
  json args = {{"text", std::string(1 << 20, 'x')}, {"tag", "t1"}, {"extra", 1}};
  const char* buffer = args["text"].get_ref<const std::string&>().data();
  ASSERT_EQ(dispatcher.dispatch("keep", std::move(args), {}, record()), Dispatched::started);
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 1; }));
  EXPECT_EQ(seen.load(), buffer);
  EXPECT_NE(ran.load(), std::this_thread::get_id());
  EXPECT_EQ(heard[0].outcome.value(), "t1");

  EXPECT_EQ(dispatcher.dispatch("keep", {{"text", 5}}, {}, record()), Dispatched::refused);
  ASSERT_TRUE(main.drain_until([&] { return heard_count() == 2; }));
  EXPECT_EQ(heard[1].outcome.refusal(), "Could not run keep: the argument text must be text.");
  EXPECT_TRUE(dispatcher.wait_idle(10s));
}

}  // namespace
}  // namespace host
