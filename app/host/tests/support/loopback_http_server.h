#pragma once
// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests that need a real peer: it
// records each request and answers through the test's handler, optionally after a delay or
// never. Each connection gets its own thread; it is closed after one answer, or kept open for
// more when the server is made with keep_alive.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host_test {

struct HttpRequestSeen {
  std::string method;
  std::string target;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  int connection = 0;  // which connection it came on, counted from 1

  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};
  bool never_answer = false;  // keep the connection open and silent until the server stops
  bool cut_body_short = false;  // announce the whole body, send half of it, then hang up
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequestSeen&)>;

  // `address` may be any loopback address (the whole of 127.0.0.0/8 is local), so that a test
  // can tell two hosts apart.
  explicit LoopbackHttpServer(Handler handler, bool keep_alive = false,
                              std::string bind_to = "127.0.0.1")
      : handler_(std::move(handler)), keep_alive_(keep_alive), address_(std::move(bind_to)) {
    if (::pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    if (::inet_pton(AF_INET, address_.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 128) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackHttpServer() {
    stopping_ = true;
    [[maybe_unused]] ssize_t ignored = ::write(stop_pipe_[1], "x", 1);
    acceptor_.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mutex_);
      connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    ::close(listener_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string authority() const { return address_ + ":" + std::to_string(port_); }
  std::string origin() const { return "http://" + authority(); }

  std::vector<HttpRequestSeen> requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Waits until `fd` can be read; false when the server is stopping.
  bool wait_readable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return false;
      if (fds[0].revents) return true;
    }
  }

  // Sleeps for `delay`, or less when the server stops meanwhile.
  void pause(std::chrono::milliseconds delay) const {
    pollfd stop{stop_pipe_[0], POLLIN, 0};
    ::poll(&stop, 1, static_cast<int>(delay.count()));
  }

  void accept_loop() {
    while (wait_readable(listener_)) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::lock_guard lock(mutex_);
      const int number = static_cast<int>(connections_.size()) + 1;
      connections_.emplace_back([this, connection, number] {
        std::string buffer;
        while (serve(connection, number, buffer) && keep_alive_) {
        }
        ::close(connection);
      });
    }
  }

  static std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }

  static std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }

  bool read_more(int connection, std::string& buffer) const {
    if (!wait_readable(connection)) return false;
    char chunk[65536];
    const ssize_t n = ::read(connection, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // Reads one request from the connection (after what `buffer` already holds) and answers
  // it; false when the connection is finished.
  bool serve(int connection, int number, std::string& buffer) {
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(connection, buffer)) return false;
    }
    HttpRequestSeen request;
    request.connection = number;
    std::size_t line_start = 0;
    bool first = true;
    while (line_start < head_end) {
      std::size_t line_end = buffer.find("\r\n", line_start);
      const std::string line = buffer.substr(line_start, line_end - line_start);
      line_start = line_end + 2;
      if (first) {
        first = false;
        const std::size_t space = line.find(' ');
        request.method = line.substr(0, space);
        request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
        continue;
      }
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      request.headers.emplace(lower(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    std::size_t length = 0;
    if (request.has("content-length")) length = std::strtoul(request.header("content-length").c_str(), nullptr, 10);
    buffer.erase(0, head_end + 4);
    while (buffer.size() < length) {
      if (!read_more(connection, buffer)) return false;
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request);
    }

    const HttpReply reply = handler_(request);
    if (reply.never_answer) {
      pause(std::chrono::hours(1));
      return false;
    }
    if (reply.delay.count() > 0) pause(reply.delay);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    if (reply.status != 304 && reply.status != 204) {
      out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    out += keep_alive_ && !reply.cut_body_short ? "\r\n" : "Connection: close\r\n\r\n";
    out += reply.cut_body_short ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
    for (std::size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::send(connection, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return !reply.cut_body_short;
  }

  Handler handler_;
  bool keep_alive_;
  std::string address_;
  int stop_pipe_[2] = {-1, -1};
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<HttpRequestSeen> seen_;
};

}  // namespace host_test
