#include "app/host/src/commands/dispatcher.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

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
                       std::chrono::milliseconds idle_limit)
    : table_(table), shared_(std::make_shared<Shared>()) {
  shared_->post = std::move(post);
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
    // Counted down only here, with the worker about to wait again: once in_flight() is zero
    // the next call finds this worker free instead of starting another.
    if (--shared->running == 0) shared->idle.notify_all();
  }
}

Dispatched Dispatcher::dispatch(std::string_view name, const json& args, HostState state,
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
  auto converted = CommandTable::convert(*command, args);
  if (auto* refusal = std::get_if<std::string>(&converted)) {
    post_outcome(deliver, Outcome::refuse(std::move(*refusal)));
    return Dispatched::refused;
  }
  Args& converted_args = std::get<Args>(converted);

  if (command->runs == Runs::at_once) {
    post_outcome(deliver, run_guarded(*command, converted_args, state));
    return Dispatched::answered;
  }

  // The task owns copies of everything it touches, so neither the table nor this dispatcher
  // has to outlive it.
  auto handed = std::make_shared<Deliver>(std::move(deliver));
  Task task = [command = *command, args = std::move(converted_args), state, post_outcome,
               handed]() mutable {
    Deliver mine = std::exchange(*handed, nullptr);
    post_outcome(mine, run_guarded(command, args, state));
  };

  std::unique_lock lock(shared_->mutex);
  ++shared_->running;
  shared_->queue.push_back(std::move(task));
  if (shared_->idle_workers >= shared_->queue.size() ||
      shared_->workers >= shared_->max_workers) {
    shared_->work.notify_one();
    return Dispatched::started;
  }
  try {
    std::thread([shared = shared_] { work(shared); }).detach();
    ++shared_->workers;
  } catch (const std::system_error& e) {
    if (shared_->workers > 0) return Dispatched::started;  // a worker will come to it
    // No worker at all: nothing would ever run it, so it is refused here.
    shared_->queue.pop_back();
    if (--shared_->running == 0) shared_->idle.notify_all();
    lock.unlock();
    post_outcome(*handed, Outcome::refuse("The command " + command->name +
                                          " could not start: " + e.what()));
    return Dispatched::refused;
  }
  return Dispatched::started;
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
