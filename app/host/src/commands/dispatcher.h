#pragma once
// Runs the page's calls by the command table, without any toolkit.
//
//   Dispatcher dispatcher(table, post);
//   dispatcher.dispatch("get_setting", {{"key", "theme"}}, state,
//                       [](Outcome outcome) { /* on the main thread */ });
//
// - `post` hands a task to the main thread (the host uses g_main_context_invoke; a test may
//   queue tasks and drain them itself, or run them at once). Every answer and refusal goes
//   through it, exactly once per call, so the page always hears back on the main thread.
// - An at once command runs inside dispatch(), on the caller's (main) thread.
// - A runtime command runs on a worker of a small pool; dispatch() returns at once. The pool
//   starts a worker whenever a call finds none free, up to its cap, so the calls of one poll
//   (a list per board, twenty or so) and a five-minute sign-in wait all run side by side;
//   beyond the cap calls queue, so a burst of calls cannot start hundreds of threads. Workers
//   left without work for a while end, so a quiet program holds none.
// - Runtime commands that share a lane (the local copy's read, write and clear) run one at a
//   time in the order they were dispatched, so a clear is never overtaken by an earlier save.
// - A name the table lacks (letter case counts) is refused as a command that does not exist;
//   arguments that do not convert are refused before the command runs.
// - A command that throws is refused with a sentence instead of taking the process down.
//
// The dispatcher never waits for a running command when it is destroyed: a sign-in still
// waiting for the browser must not keep the closing program alive. Runtime threads keep what
// they need alive themselves. wait_idle() lets a test (or an orderly shutdown) wait.
#include <deque>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/host/src/commands/command_table.h"

namespace host {

using Deliver = std::function<void(Outcome)>;
using Task = std::function<void()>;
using PostToMain = std::function<void(Task)>;
using Finish = std::function<Outcome(Outcome)>;

// What dispatch() did with a call.
enum class Dispatched {
  unknown,    // no such command: refused
  refused,    // arguments did not convert (or no thread could start): refused, nothing ran
  answered,   // an at once command ran; its outcome has been posted
  started,    // a runtime command is running on its own thread
};

// Workers at most. The page's busiest moment is a poll (the boards, the categories and the
// items of each wanted board, about twenty calls at once) while a sign-in wait and an account
// call may each hold a worker for minutes; 32 leaves room for all of that without queueing.
inline constexpr std::size_t kRuntimeWorkers = 32;
// How long a worker without work stays before it ends.
inline constexpr std::chrono::milliseconds kWorkerIdleLimit = std::chrono::seconds(10);

// The refusal for a command name the table lacks.
std::string no_such_command(std::string_view name);

class Dispatcher {
 public:
  // `finish`, when given, runs on the worker on each runtime command's outcome before it is
  // posted (the bridge writes large answers out there).
  Dispatcher(const CommandTable& table, PostToMain post,
             std::size_t max_workers = kRuntimeWorkers,
             std::chrono::milliseconds idle_limit = kWorkerIdleLimit, Finish finish = nullptr);

  // Given the arguments to keep (an rvalue), a runtime call moves them to its worker and
  // converts them there, so the caller's thread never copies a large argument; given a
  // const reference, they are copied first.
  Dispatched dispatch(std::string_view name, json&& args, HostState state, Deliver deliver);
  Dispatched dispatch(std::string_view name, const json& args, HostState state, Deliver deliver);

  // Runtime commands taken and not yet finished, queued ones included (their answer may
  // still be on its way).
  std::size_t in_flight() const;
  // Worker threads alive, busy or idle.
  std::size_t workers() const;
  // Waits until no runtime command is running, or the time is up; true when idle.
  bool wait_idle(std::chrono::milliseconds limit) const;

 private:
  struct Shared {
    PostToMain post;
    Finish finish;
    std::size_t max_workers;
    std::chrono::milliseconds idle_limit;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;  // running reached zero
    std::condition_variable work;          // the queue is not empty
    std::deque<Task> queue;
    // The lanes with a call queued or running, each with its calls still waiting their turn.
    std::map<std::string, std::deque<Task>, std::less<>> lanes;
    std::size_t running = 0;       // queued or being run
    std::size_t workers = 0;       // alive
    std::size_t idle_workers = 0;  // alive and waiting for work
  };

  // A worker's life: takes queued calls until none comes within the idle limit.
  static void work(const std::shared_ptr<Shared>& shared);
  static void give_back_freed_memory();
  // Queues a runtime call and makes sure a worker will take it; false (nothing queued)
  // when no worker exists and none can start. Called with the mutex held.
  static bool enqueue(const std::shared_ptr<Shared>& shared, Task task, std::string* failure);
  // Ends the turn of the running call of lane `name`: its next call, if any, is queued.
  static void next_in_lane(const std::shared_ptr<Shared>& shared, const std::string& name);

  const CommandTable& table_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace host
