#include "components/signin/src/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include "components/text/src/text_bytes.h"

namespace signin {

namespace {

constexpr std::size_t kLineLimit = 8192;

std::string describe(int error) { return std::generic_category().message(error); }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { int fd = fd_; fd_ = -1; return fd; }
  void reset() { if (fd_ >= 0) ::close(fd_); fd_ = -1; }

 private:
  int fd_;
};

std::string page(std::string_view title, std::string_view message) {
  std::string html;
  html += "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
  html += title;
  html += "</title><style>";
  html += "body{font-family:system-ui,sans-serif;display:flex;align-items:center;"
          "justify-content:center;height:100vh;margin:0;background:#f6f7f9;color:#16181d}"
          "div{text-align:center}h1{font-size:20px;margin:0 0 8px}p{color:#6b7488;margin:0}";
  html += "</style></head><body><div><h1>";
  html += title;
  html += "</h1><p>";
  html += message;
  html += "</p></div></body></html>";
  return html;
}

// One accepted connection whose request line is still being read.
struct Pending {
  int fd;
  std::chrono::steady_clock::time_point give_up;
  std::string line;
};

enum class Read { more, line, gone };

// Takes what the connection has ready, without waiting. A line is complete at its first line
// feed, at kLineLimit bytes, or when the peer closes (before any byte: the empty line).
Read read_ready(Pending& pending) {
  char buffer[kLineLimit];
  for (;;) {
    const ssize_t n = ::recv(pending.fd, buffer, kLineLimit - pending.line.size(), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? Read::more : Read::gone;
    }
    if (n == 0) return Read::line;
    pending.line.append(buffer, static_cast<std::size_t>(n));
    if (const std::size_t feed = pending.line.find('\n'); feed != std::string::npos) {
      pending.line.resize(feed + 1);
      return Read::line;
    }
    if (pending.line.size() >= kLineLimit) return Read::line;
  }
}

int poll_timeout(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  // Rounded up, so the loop does not spin through the last millisecond.
  return static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 0, 60000));
}

}  // namespace

Result<Listener> open_listener() {
  Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return Failure{"Could not listen: " + describe(errno)};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), 16) != 0) {
    return Failure{"Could not listen: " + describe(errno)};
  }
  socklen_t length = sizeof address;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Failure{"Could not read the port: " + describe(errno)};
  }
  int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return Failure{"Could not set the listener: " + describe(errno)};
  }
  return Listener{socket.release(), ntohs(address.sin_port)};
}

std::string browser_answer(bool signed_in) {
  const std::string document =
      signed_in ? page("You are signed in", "You can close this tab and go back to where you started.")
                : page("Sign-in stopped", "Nothing was shared. You can close this tab.");
  return "HTTP/1.1 200 OK\r\n"
         "Content-Type: text/html; charset=utf-8\r\n"
         "Content-Length: " + std::to_string(document.size()) + "\r\n"
         "Connection: close\r\n"
         "\r\n" + document;
}

void respond(int connection, bool signed_in) {
  const std::string answer = browser_answer(signed_in);
  std::size_t sent = 0;
  while (sent < answer.size()) {
    // MSG_NOSIGNAL: a browser that already went away must not end the whole program.
    ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  // Closing with unread request bytes makes the system reset the connection, and a browser
  // may then show an error instead of the page: end our side first and drop what is queued.
  ::shutdown(connection, SHUT_WR);
  char discard[4096];
  while (::recv(connection, discard, sizeof discard, MSG_DONTWAIT) > 0) {
  }
  ::close(connection);
}

bool ends_sign_in(const Callback& callback, const std::optional<std::string>& expected_state) {
  if (!callback.code && !callback.error) return false;
  return !expected_state || callback.state == expected_state;
}

Result<Callback> wait_for_callback(int listener_fd, std::chrono::milliseconds wait,
                                   std::chrono::milliseconds read_limit,
                                   const std::optional<std::string>& expected_state) {
  using std::chrono::steady_clock;
  Descriptor listener(listener_fd);
  const auto deadline = steady_clock::now() + wait;
  std::vector<Pending> reading;
  // Whatever the way out, connections still being read are answered and closed.
  struct Closer {
    std::vector<Pending>& reading;
    ~Closer() {
      for (Pending& pending : reading) respond(pending.fd, false);
    }
  } closer{reading};

  for (;;) {
    const auto now = steady_clock::now();
    if (now >= deadline) return Failure{"Sign-in timed out. Nothing was changed."};

    // A connection that has not sent its line in time (a browser's speculative pre-connection,
    // a stalled or hostile peer) is answered and dropped; the wait goes on.
    for (std::size_t i = 0; i < reading.size();) {
      if (now >= reading[i].give_up) {
        respond(reading[i].fd, false);
        reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }

    auto wake = deadline;
    std::vector<pollfd> watched;
    for (const Pending& pending : reading) {
      watched.push_back({pending.fd, POLLIN, 0});
      wake = std::min(wake, pending.give_up);
    }
    const bool accepting = reading.size() < kOpenRequests;
    if (accepting) watched.push_back({listener.get(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), poll_timeout(wake)) < 0 && errno != EINTR) {
      return Failure{"Could not accept: " + describe(errno)};
    }

    if (accepting && watched.back().revents) {
      for (;;) {
        if (reading.size() >= kOpenRequests) break;
        const int connection = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
          const int error = errno;
          if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED) break;
          return Failure{"Could not accept: " + describe(error)};
        }
        reading.push_back({connection, steady_clock::now() + read_limit, {}});
      }
    }

    // Read every connection that has something (or that was just accepted); newest last.
    for (std::size_t i = 0; i < reading.size();) {
      Pending& pending = reading[i];
      const Read state = read_ready(pending);
      if (state == Read::more) {
        ++i;
        continue;
      }
      const Pending done = pending;
      reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(i));
      if (state == Read::gone) {
        ::close(done.fd);
        continue;
      }
      // A line that is not UTF-8 cannot be a redirect from the account site.
      const Callback callback =
          text::is_utf8(done.line) ? parse_request_line(done.line) : Callback{};
      if (!ends_sign_in(callback, expected_state)) {
        // An icon request, a stray visit, or a redirect that belongs to no sign-in of ours.
        respond(done.fd, false);
        continue;
      }
      respond(done.fd, callback.code.has_value());
      return callback;
    }
  }
}

}  // namespace signin
