#include "app/host/src/commands/dispatcher.h"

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

Dispatcher::Dispatcher(const CommandTable& table, PostToMain post)
    : table_(table), shared_(std::make_shared<Shared>()) {
  shared_->post = std::move(post);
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

  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->running;
  }
  // The thread owns copies of everything it touches, so neither the table nor this
  // dispatcher has to outlive it.
  auto finished = [shared = shared_]() {
    std::lock_guard lock(shared->mutex);
    if (--shared->running == 0) shared->idle.notify_all();
  };
  // A thread that cannot start hands `deliver` back here, so the refusal still reaches the page.
  auto handed = std::make_shared<Deliver>(std::move(deliver));
  try {
    std::thread([command = *command, args = std::move(converted_args), state, post_outcome,
                 finished, handed]() mutable {
      Deliver mine = std::exchange(*handed, nullptr);
      handed.reset();
      post_outcome(mine, run_guarded(command, args, state));
      finished();
    }).detach();
  } catch (const std::system_error& e) {
    finished();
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

bool Dispatcher::wait_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->idle.wait_for(lock, limit, [&] { return shared_->running == 0; });
}

}  // namespace host
