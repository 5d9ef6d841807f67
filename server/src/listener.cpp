#include "server/src/listener.h"

#include "server/src/app.h"

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <system_error>
#include <mutex>
#include <thread>
#include <vector>

namespace suite {

namespace {

// cpp-httplib serves each connection on one pool thread for the whole of its kept-alive life,
// idle waits between requests included. With a fixed pool, as many polling clients as threads
// hold every one of them and the next client is never answered. So a connection that finds no
// idle thread gets a new one, up to a bound far above what a team's browsers keep open; threads
// left idle for a while end, down to a few kept ready.
class GrowingPool : public httplib::TaskQueue {
 public:
  GrowingPool(std::size_t kept, std::size_t most, std::chrono::seconds retire_after)
      : kept_(kept), most_(most), retire_after_(retire_after) {}
  ~GrowingPool() override = default;

  void enqueue(std::function<void()> fn) override {
    std::vector<std::thread> ended;
    {
      std::lock_guard<std::mutex> lock(mu_);
      jobs_.push_back(std::move(fn));
      if (idle_ < jobs_.size() && threads_.size() < most_) {
        try {
          std::thread t([this] { work(); });
          threads_.emplace(t.get_id(), std::move(t));
        } catch (const std::system_error&) {
          // The system will start no more threads: the connection waits for a running one.
        }
      }
      ended.swap(ended_);
    }
    wake_.notify_one();
    for (auto& t : ended) t.join();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Threads that end from now on leave their handles in ended_; none starts any more.
    for (;;) {
      std::unique_lock<std::mutex> lock(mu_);
      if (threads_.empty() && ended_.empty()) return;
      std::vector<std::thread> all;
      for (auto& [id, t] : threads_) all.push_back(std::move(t));
      threads_.clear();
      all.insert(all.end(), std::make_move_iterator(ended_.begin()), std::make_move_iterator(ended_.end()));
      ended_.clear();
      lock.unlock();
      for (auto& t : all) t.join();
    }
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (jobs_.empty()) {
        if (stopping_) break;
        ++idle_;
        const bool woken = wake_.wait_for(lock, retire_after_, [this] { return !jobs_.empty() || stopping_; });
        --idle_;
        if (!woken && threads_.size() > kept_) break;
        continue;
      }
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
    // A thread cannot join itself: its handle waits for the next enqueue or for shutdown.
    const auto self = threads_.find(std::this_thread::get_id());
    if (self != threads_.end()) {
      ended_.push_back(std::move(self->second));
      threads_.erase(self);
    }
  }

  const std::size_t kept_, most_;
  const std::chrono::seconds retire_after_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> ended_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

void prepare_listener(httplib::Server& server) {
  server.set_payload_max_length(MAX_BODY_BYTES);
  // Each open connection holds a thread while it idles between requests (see GrowingPool).
  server.new_task_queue = [] {
    return new GrowingPool(8, MAX_CONNECTION_THREADS, std::chrono::seconds(30));
  };
  // cpp-httplib closes a kept-alive connection after five requests by default, so a client
  // polling or loading many lists at once keeps connecting again. A connection still ends
  // after its idle timeout.
  server.set_keep_alive_max_count(10000);
  // An answer is written in more than one piece; with Nagle's algorithm the later piece waits
  // for the client's delayed acknowledgement (about 40 ms) on every request of a kept-alive
  // connection. Accepted sockets take the option from the listening one.
  server.set_tcp_nodelay(true);
}

int bind_listener(httplib::Server& server, int port) {
  int listening = -1;
  server.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  const char* const host = "127.0.0.1";
  int bound = -1;
  if (port == 0) bound = server.bind_to_any_port(host);
  else if (server.bind_to_port(host, port)) bound = port;
  server.set_socket_options(httplib::default_socket_options);
  // cpp-httplib 0.11 listens with a queue of five: twenty clients connecting at once see most
  // of their attempts dropped, and each is retried by their system only a second later. Asking
  // again on the bound socket lengthens the queue; this can go once the library's own is long.
  if (bound > 0 && listening >= 0) ::listen(listening, SOMAXCONN);
  return bound > 0 ? bound : -1;
}

}  // namespace suite
