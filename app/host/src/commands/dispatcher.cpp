#include "app/host/src/commands/dispatcher.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace host {
namespace {

Outcome run_guarded(const Command& command, const Args& args, HostState& state) {
  try {
    return command.handler(args, state);
  } catch (const std::exception& e) {
    return Outcome::refuse("The command " + command.name + " failed: " + e.what());
  } catch (...) {
    return Outcome::refuse("The command " + command.name + " failed.");
  }
}

}  // namespace

std::string no_such_command(std::string_view name) {
  return "There is no command named " + std::string(name) + ".";
}

Dispatcher::Dispatcher(const CommandTable& table, PostToMain post, std::size_t max_workers,
                       std::chrono::milliseconds idle_limit, Finish finish)
    : table_(table), shared_(std::make_shared<Shared>()) {
  shared_->post = std::move(post);
  shared_->finish = std::move(finish);
  shared_->max_workers = std::max<std::size_t>(max_workers, 1);
  shared_->idle_limit = idle_limit;
}

void Dispatcher::work(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    ++shared->idle_workers;
    const bool got = shared->work.wait_for(lock, shared->idle_limit,
                                           [&] { return !shared->queue.empty(); });
    --shared->idle_workers;
    if (!got) {
      --shared->workers;
      return;
    }
    Task task = std::move(shared->queue.front());
    shared->queue.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // whatever the call held goes before it counts as finished
    lock.lock();
    // The last call of a burst trims while it still counts as running, so the count below
    // still reaches zero only with this worker about to wait again.
    if (shared->running == 1 && shared->queue.empty()) {
      lock.unlock();
      give_back_freed_memory();
      lock.lock();
    }
    // Counted down only here, with the worker about to wait again: once in_flight() is zero
    // the next call finds this worker free instead of starting another.
    if (--shared->running == 0) shared->idle.notify_all();
  }
}

// A poll's large answers are parsed and dropped on whichever workers ran them, and glibc keeps
// each thread's freed pages for that thread: tens of megabytes stay mapped between polls unless
// they are handed back once the calls have all finished.
void Dispatcher::give_back_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void Dispatcher::next_in_lane(const std::shared_ptr<Shared>& shared, const std::string& name) {
  std::lock_guard lock(shared->mutex);
  auto lane = shared->lanes.find(name);
  if (lane == shared->lanes.end()) return;
  if (lane->second.empty()) {
    shared->lanes.erase(lane);
    return;
  }
  // The worker finishing this call takes calls again as soon as it returns, so the lane's
  // next call needs no new worker.
  shared->queue.push_back(std::move(lane->second.front()));
  lane->second.pop_front();
  shared->work.notify_one();
}

bool Dispatcher::enqueue(const std::shared_ptr<Shared>& shared, Task task, std::string* failure) {
  shared->queue.push_back(std::move(task));
  if (shared->idle_workers >= shared->queue.size() || shared->workers >= shared->max_workers) {
    shared->work.notify_one();
    return true;
  }
  try {
    std::thread([shared] { work(shared); }).detach();
    ++shared->workers;
  } catch (const std::system_error& e) {
    if (shared->workers > 0) return true;  // a worker will come to it
    // No worker at all: nothing would ever run it.
    shared->queue.pop_back();
    *failure = e.what();
    return false;
  }
  return true;
}

Dispatched Dispatcher::dispatch(std::string_view name, const json& args, HostState state,
                                Deliver deliver) {
  return dispatch(name, json(args), state, std::move(deliver));
}

Dispatched Dispatcher::dispatch(std::string_view name, json&& args, HostState state,
                                Deliver deliver) {
  // The posted task takes the only copy of `deliver`: whatever it holds (the page's reply,
  // owned by the toolkit) is then released on the main thread, never on a worker.
  auto post_outcome = [post = shared_->post](Deliver& deliver, Outcome outcome) {
    post([deliver = std::exchange(deliver, nullptr), outcome = std::move(outcome)]() {
      deliver(outcome);
    });
  };

  const Command* command = table_.find(name);
  if (!command) {
    post_outcome(deliver, Outcome::refuse(no_such_command(name)));
    return Dispatched::unknown;
  }
  // Checking reads the arguments without copying them, so a refusal still comes before
  // anything runs while a large argument is copied nowhere on this thread.
  if (auto refusal = CommandTable::check(*command, args)) {
    post_outcome(deliver, Outcome::refuse(std::move(*refusal)));
    return Dispatched::refused;
  }

  if (command->runs == Runs::at_once) {
    auto converted = CommandTable::convert(*command, std::move(args));
    if (auto* refusal = std::get_if<std::string>(&converted)) {
      post_outcome(deliver, Outcome::refuse(std::move(*refusal)));
      return Dispatched::refused;
    }
    post_outcome(deliver, run_guarded(*command, std::get<Args>(converted), state));
    return Dispatched::answered;
  }

  // The task owns copies of everything it touches, so neither the table nor this dispatcher
  // has to outlive it. The arguments are moved in and converted on the worker.
  auto handed = std::make_shared<Deliver>(std::move(deliver));
  Task task = [command = *command, args = std::move(args), state, post_outcome, handed,
               shared = shared_]() mutable {
    // Whatever happens below, this call's turn in its lane ends with it.
    struct TurnEnds {
      const std::shared_ptr<Shared>& shared;
      const std::string& lane;
      ~TurnEnds() {
        if (!lane.empty()) next_in_lane(shared, lane);
      }
    } turn_ends{shared, command.lane};
    Deliver mine = std::exchange(*handed, nullptr);
    auto converted = CommandTable::convert(command, std::move(args));
    if (auto* refusal = std::get_if<std::string>(&converted)) {
      post_outcome(mine, Outcome::refuse(std::move(*refusal)));
    } else {
      Outcome outcome = run_guarded(command, std::get<Args>(converted), state);
      if (shared->finish) {
        try {
          outcome = shared->finish(std::move(outcome));
        } catch (const std::exception& e) {
          outcome = Outcome::refuse("The command " + command.name + " failed: " + e.what());
        }
      }
      post_outcome(mine, std::move(outcome));
    }
  };

  std::unique_lock lock(shared_->mutex);
  ++shared_->running;
  if (!command->lane.empty()) {
    auto [lane, first] = shared_->lanes.try_emplace(command->lane);
    if (!first) {
      // Its turn comes when the lane's earlier calls have finished.
      lane->second.push_back(std::move(task));
      return Dispatched::started;
    }
  }
  std::string failure;
  if (enqueue(shared_, std::move(task), &failure)) return Dispatched::started;
  if (!command->lane.empty()) shared_->lanes.erase(command->lane);
  if (--shared_->running == 0) shared_->idle.notify_all();
  lock.unlock();
  post_outcome(*handed, Outcome::refuse("The command " + command->name +
                                        " could not start: " + failure));
  return Dispatched::refused;
}

std::size_t Dispatcher::in_flight() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

std::size_t Dispatcher::workers() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->workers;
}

bool Dispatcher::wait_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->idle.wait_for(lock, limit, [&] { return shared_->running == 0; });
}

}  // namespace host
