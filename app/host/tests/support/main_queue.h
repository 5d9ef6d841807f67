#pragma once
// Stands in for the window's main loop: posted tasks queue up until the test drains them on
// its own thread, which plays the main thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "app/host/src/commands/dispatcher.h"

namespace host_test {

class MainQueue {
 public:
  host::PostToMain poster() {
    return [this](host::Task task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      ready_.notify_all();
    };
  }
  // Runs queued tasks on the calling thread until `done` holds or the time is up.
  bool drain_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return done();
      host::Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }
  std::size_t queued() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<host::Task> tasks_;
};

}  // namespace host_test
