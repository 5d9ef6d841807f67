#include "components/signin/src/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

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

void set_read_timeout(int connection, std::chrono::microseconds limit) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(limit.count() / 1000000);
  value.tv_usec = static_cast<suseconds_t>(limit.count() % 1000000);
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

// Reads up to and including the first line feed, at most kLineLimit bytes. A connection
// closed before any byte gives the empty line. The limit holds for the whole line: a peer
// that sends a byte now and then must not keep the wait alive past its deadline.
Result<std::string> read_line(int connection, std::chrono::milliseconds limit) {
  using std::chrono::steady_clock;
  const auto give_up = steady_clock::now() + limit;
  std::string line;
  char buffer[kLineLimit];
  while (line.size() < kLineLimit) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(give_up - steady_clock::now());
    // A zero time-out would mean "wait for ever".
    if (left.count() <= 0) return Failure{"Could not read the request: " + describe(EAGAIN)};
    set_read_timeout(connection, left);
    ssize_t n = ::recv(connection, buffer, kLineLimit - line.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure{"Could not read the request: " + describe(errno)};
    }
    if (n == 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
    std::size_t feed = line.find('\n');
    if (feed != std::string::npos) {
      line.resize(feed + 1);
      break;
    }
  }
  if (!text::is_utf8(line)) {
    return Failure{"Could not read the request: the request line is not valid UTF-8"};
  }
  return line;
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

Result<Callback> wait_for_callback(int listener_fd, std::chrono::milliseconds wait,
                                   std::chrono::milliseconds read_limit) {
  Descriptor listener(listener_fd);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return Failure{"Sign-in timed out. Nothing was changed."};
    }
    Descriptor connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
        std::this_thread::sleep_for(kAcceptPoll);
        continue;
      }
      return Failure{"Could not accept: " + describe(error)};
    }

    int flags = ::fcntl(connection.get(), F_GETFL);
    if (flags >= 0) ::fcntl(connection.get(), F_SETFL, flags & ~O_NONBLOCK);
    set_read_timeout(connection.get(), read_limit);

    Descriptor reader(::dup(connection.get()));
    if (reader.get() < 0) return Failure{"Could not read: " + describe(errno)};
    Result<std::string> line = read_line(reader.get(), read_limit);
    if (failed(line)) return std::get<Failure>(line);

    Callback callback = parse_request_line(std::get<std::string>(line));
    if (!callback.code && !callback.error) {
      // An icon request, a stray visit or a browser's pre-connection: the wait goes on.
      reader.reset();
      respond(connection.release(), false);
      continue;
    }
    reader.reset();
    respond(connection.release(), callback.code.has_value());
    return callback;
  }
}

}  // namespace signin
