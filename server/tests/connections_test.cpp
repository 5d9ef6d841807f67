// Connections over real sockets: clients that keep their connections open and poll, as
// browsers do, must leave room for every other client.
#include "server/tests/support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace suite_test;

namespace {

int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("could not connect");
  }
  return fd;
}

// Kept-alive connections that each ask again about every half second, well within the server's
// keep-alive timeout, so none of them is ever idle long enough to be closed.
class PollingClients {
 public:
  PollingClients(int port, int count) : answered_(static_cast<std::size_t>(count), false) {
    for (int i = 0; i < count; ++i) fds_.push_back(connect_to(port));
    keeper_ = std::thread([this] { keep(); });
  }
  ~PollingClients() {
    stop_ = true;
    keeper_.join();
    for (int fd : fds_) close(fd);
  }

  // Waits until every connection has had an answer, or until the deadline; answers how many had.
  std::size_t wait_for_answers(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait_for(lock, limit, [this] { return answered_count() == answered_.size(); });
    return answered_count();
  }

 private:
  std::size_t answered_count() const {
    return static_cast<std::size_t>(std::count(answered_.begin(), answered_.end(), true));
  }

  void keep() {
    const std::string ask = "GET /api/pellam/session/ HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n\r\n";
    std::vector<pollfd> waits;
    for (int fd : fds_) waits.push_back({fd, POLLIN, 0});
    auto next_round = std::chrono::steady_clock::now();
    while (!stop_) {
      if (std::chrono::steady_clock::now() >= next_round) {
        for (int fd : fds_) (void)!send(fd, ask.data(), ask.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        next_round += std::chrono::milliseconds(500);
      }
      for (auto& w : waits) w.revents = 0;
      if (poll(waits.data(), waits.size(), 100) <= 0) continue;
      bool any = false;
      char buf[4096];
      for (std::size_t i = 0; i < waits.size(); ++i) {
        if (!(waits[i].revents & POLLIN)) continue;
        if (recv(waits[i].fd, buf, sizeof buf, MSG_DONTWAIT) > 0 && !answered_[i]) {
          std::lock_guard<std::mutex> lock(mu_);
          answered_[i] = true;
          any = true;
        }
      }
      if (any) changed_.notify_all();
    }
  }

  std::vector<int> fds_;
  std::vector<bool> answered_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  std::thread keeper_;
};

TEST(Connections, PollingClientsLeaveRoomForTheNextOne) {
  TestServer server;
  // Well over the 32 connections the server once served at a time, each holding its thread.
  constexpr int POLLING = 80;
  PollingClients polling(server.port(), POLLING);

  // The limits are generous: they only keep a failure from hanging the test.
  auto fresh = server.client();
  fresh.set_read_timeout(20);
  auto answer = fresh.Get("/api/pellam/session/");
  ASSERT_TRUE(answer) << "a new client got no answer while " << POLLING << " others kept polling";
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(polling.wait_for_answers(std::chrono::seconds(20)), static_cast<std::size_t>(POLLING))
      << "every polling client is answered too";
}

}  // namespace
