// How long the window's main thread is held by a write and a read of a large local copy: the
// command run where it is called (as every copy command once was) against the same command
// given to the dispatcher as the command table now says, with the arguments moved in as the
// bridge moves the call it parsed. Prints medians; asserts nothing.
//
// Expects XDG_CONFIG_HOME to point at a scratch folder (bench/copy-off-main/run sees to it).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "app/host/src/cache/sign_in_tag.h"
#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/dispatcher.h"
#include "components/signin/src/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The main loop's queue: tasks posted by workers, run when the "main thread" drains it.
struct MainQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<host::Task> tasks;

  host::PostToMain poster() {
    return [this](host::Task task) {
      {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
      }
      ready.notify_one();
    };
  }
  void run_one() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [this] { return !tasks.empty(); });
    host::Task task = std::move(tasks.front());
    tasks.pop_front();
    lock.unlock();
    task();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 48;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (auto error = signin::set("accountToken", "bench-token")) {
    std::fprintf(stderr, "sign in: %s\n", error->c_str());
    return 2;
  }
  host::CommandTable table;
  host::add_cache_commands(table);
  MainQueue main_queue;
  host::Dispatcher dispatcher(table, main_queue.poster());

  // A copy's text: a JSON list of items, as the page writes it.
  std::string text = "[";
  while (text.size() < mebibytes * 1024 * 1024 - 200) {
    text += R"({"itemId":"item","titleMarkdown":"Write the thing and check it","status":"todo"},)";
  }
  text.back() = ']';
  const host::json write_args = {{"text", text}, {"tag", *host::cache::current_tag()}};
  const host::json read_args = host::json::object();

  auto at_once = [&](const char* name, const host::json& args) {
    const host::Command* command = table.find(name);
    auto converted = host::CommandTable::convert(*command, args);
    host::HostState state;
    const auto began = Clock::now();
    const host::Outcome outcome = command->handler(std::get<host::Args>(converted), state);
    const double held = ms(Clock::now() - began);
    if (!outcome.ok()) std::fprintf(stderr, "%s refused: %s\n", name, outcome.refusal().c_str());
    return held;
  };
  // Returns the time dispatch() held the caller and the time until the answer was delivered.
  // The arguments are handed over as the bridge hands over the call it parsed: its own, moved.
  auto dispatched = [&](const char* name, host::json args) {
    bool answered = false;
    const auto began = Clock::now();
    dispatcher.dispatch(name, std::move(args), host::HostState{}, [&](host::Outcome outcome) {
      if (!outcome.ok()) std::fprintf(stderr, "%s refused: %s\n", name, outcome.refusal().c_str());
      answered = true;
    });
    const double held = ms(Clock::now() - began);
    while (!answered) main_queue.run_one();
    return std::pair{held, ms(Clock::now() - began)};
  };

  for (const char* name : {"pellam_cache_write", "pellam_cache_read"}) {
    const host::json& args = std::string(name) == "pellam_cache_write" ? write_args : read_args;
    std::vector<double> before, held, total, converting;
    for (int round = 0; round < rounds; ++round) {
      const auto began = Clock::now();
      auto converted = host::CommandTable::convert(*table.find(name), args);
      converting.push_back(ms(Clock::now() - began));
      before.push_back(at_once(name, args));
      const auto [h, t] = dispatched(name, args);
      held.push_back(h);
      total.push_back(t);
    }
    const bool runtime = table.find(name)->runs == host::Runs::runtime;
    std::printf("%-19s %zu MiB: main thread held %8.1f ms run where called | %8.3f ms through the dispatcher "
                "(%s; answer after %.1f ms; converting the arguments alone %.1f ms) | ratio %.4f\n",
                name, mebibytes, median(before), median(held), runtime ? "runtime" : "at once",
                median(total), median(converting), median(held) / median(before));
  }
  return 0;
}
