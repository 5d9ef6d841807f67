// How answers leave the server: the compression chosen for a client, and sockets that send at once.
#include "server/tests/support/test_server.h"

#include "server/src/compression.h"
#include "server/src/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

using namespace suite_test;

namespace {

// Checks how answers are encoded and how the sockets carrying them are set up. The first test
// covers the choice of coding alone, as a table of Accept-Encoding values; the next fetches real
// answers and unpacks them with the brotli and zlib libraries, so the server's packing is checked
// by other code. The listener tests run server and client in one process and look up the server's
// sockets in /proc/self/fd, which ties them to Linux. There the handler records what it sees, and
// the test reads it after joining the server thread.
TEST(Compression, TheCodingFollowsWhatTheClientAccepts) {
  struct Case {
    const char* accept;
    // An empty coding means the answer is sent uncompressed.
    const char* coding;
  } cases[] = {
      {"", ""},
      {"identity", ""},
      {"gzip, deflate, br", "br"},
      {"gzip", "gzip"},
      {"x-gzip", "gzip"},
      {"BR", "br"},
      {"br;q=0, gzip", "gzip"},  // a coding refused outright
      {"br ; q=0.0 , gzip;q=0.3", "gzip"},
      {"gzip;q=0.5, br;q=0.4", "gzip"},
      {"gzip;q=0, br;q=0", ""},
      {"*", "br"},
      {"*;q=0", ""},
      {"gzip;q=0, *", "br"},
      {"brotli", ""},  // not "br", though it begins with it
      {"deflate", ""},
  };
  // The higher weight wins, so "gzip;q=0.5, br;q=0.4" gives gzip; at equal weights br is
  // preferred. "*" stands for codings not named, so "gzip;q=0, *" still leaves br.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    EXPECT_EQ(suite::pick_encoding(c.accept), c.coding);
  }
}

std::string unbrotli(const std::string& packed) {
  // The one-shot decoder cannot grow its output, so room is reserved up front: 100 packed bytes
  // get 5024. Text that shrank far beyond forty times would not fit and would be reported as
  // undecodable.
  std::string out(packed.size() * 40 + 1024, '\0');
  std::size_t size = out.size();
  // size goes in as the room available and comes out as the length written, which the resize below
  // relies on.
  if (BrotliDecoderDecompress(packed.size(), reinterpret_cast<const std::uint8_t*>(packed.data()), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return "(not brotli)";
  out.resize(size);
  return out;
}

std::string ungzip(const std::string& packed) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib accept a gzip wrapper and nothing else, so
  // a bare zlib stream fails.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "(no zlib)";
  std::string out(packed.size() * 40 + 1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH expects the whole stream in one call. A cut-off stream or a full buffer gives
  // something other than Z_STREAM_END, and the marker text returned then cannot equal the expected
  // body.
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(not gzip)";
}

TEST(Compression, AnswersArriveInTheCodingChosenAndDecodeToTheSameText) {
  TestServer server;
  Api ada = Api::device(server, "ada");
  const std::string board = ada.board("Busy board");
  // Forty similar tasks make the list long enough for the size check below and repetitive enough
  // to shrink to less than half.
  for (int i = 0; i < 40; ++i)
    ada.item(board, {{"titleMarkdown", "Task " + std::to_string(i)}, {"descriptionMarkdown", "Some notes"}});
  auto fetch = [&](const std::string& path, const std::string& accept) {
    auto c = server.client();
    c.set_decompress(false);  // the bytes as they travel
    httplib::Headers h = ada.auth;
    if (!accept.empty()) h.emplace("Accept-Encoding", accept);
    auto r = c.Get(path, h);
    // Throws because gtest's ASSERT macros return without a value and so cannot be used in a
    // lambda that returns one.
    if (!r) throw std::runtime_error("no answer");
    return *r;
  };
  // Covers an answer built from the database and a script file. Both elements are std::string,
  // since a braced list in a for loop needs one type.
  for (const std::string& path : {"/api/pellam/items/?boardId=" + board, std::string("/pellam/main.js")}) {
    SCOPED_TRACE(path);
    const auto plain = fetch(path, "identity");
    ASSERT_EQ(plain.status, 200);
    ASSERT_GT(plain.body.size(), 2000u);
    EXPECT_FALSE(plain.has_header("Content-Encoding"));
    // Vary is needed on the plain answer too, or a shared cache could hand it, or a packed one, to
    // a client that accepts something else.
    EXPECT_EQ(plain.get_header_value("Vary"), "Accept-Encoding");
    struct Case {
      const char* accept;
      const char* coding;
    } cases[] = {{"gzip, deflate, br", "br"}, {"gzip", "gzip"}, {"br;q=0, gzip", "gzip"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.accept);
      const auto packed = fetch(path, c.accept);
      ASSERT_EQ(packed.status, 200);
      EXPECT_EQ(packed.get_header_value("Content-Encoding"), c.coding);
      EXPECT_EQ(packed.get_header_value("Content-Type"), plain.get_header_value("Content-Type"));
      EXPECT_LT(packed.body.size(), plain.body.size() / 2);
      EXPECT_EQ(std::string(c.coding) == "br" ? unbrotli(packed.body) : ungzip(packed.body), plain.body);
    }
  }
}

// The TCP_NODELAY option of the server's end of a connection, found by its two ports.
int nodelay_of_accepted(int server_port, int client_port) {
  // Both ends of the connection belong to this process. The client's socket has the two ports the
  // other way round, so matching local to the server and peer to the client picks the accepted
  // end.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t size = sizeof local;
    // Descriptors that are not IPv4 sockets are passed over here; the listening socket has no peer
    // and drops out at getpeername.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) continue;
    // The earlier call overwrote size with the length it returned, so it is set again before each
    // use.
    size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    if (ntohs(local.sin_port) != server_port || ntohs(peer.sin_port) != client_port) continue;
    int on = -1;
    size = sizeof on;
    getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size);
    return on;
  }
  return -1;
}

TEST(Listener, AcceptedConnectionsSendWithoutWaiting) {
  httplib::Server server;
  suite::prepare_listener(server);
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // Tells failures apart: -2 means the handler never ran, -1 that it ran but got no value.
  int seen = -2;
  // The option is read inside the handler because the accepted socket is certain to be open at
  // that moment.
  server.Get("/probe", [&](const httplib::Request& req, httplib::Response& res) {
    seen = nodelay_of_accepted(port, req.remote_port);
    res.set_content("ok", "text/plain");
  });
  std::thread running([&] { server.listen_after_bind(); });
  httplib::Client client("127.0.0.1", port);
  auto answer = client.Get("/probe");
  server.stop();
  // Joining comes before the checks: it makes the handler's write to seen visible here, and a
  // failed ASSERT would otherwise return with the thread still joinable, which ends the program.
  running.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(seen, 1) << "-1: the accepted socket was not found";
}


// The listening socket on the port, found among the process's own.
int listening_socket(int port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) continue;
    int accepting = 0;
    size = sizeof accepting;
    // Accepted connections share the local port with the listening socket, so the port is not
    // enough; SO_ACCEPTCONN is set just on a socket that listens.
    if (ntohs(local.sin_port) == port && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 &&
        accepting)
      return fd;
  }
  return -1;
}

TEST(Listener, ABurstOfConnectionsWaitsToBeAcceptedAndEachStaysOpen) {
  httplib::Server server;
  suite::prepare_listener(server);
  const int port = suite::bind_listener(server, 0);
  ASSERT_GT(port, 0);
  // Linux reports a listening socket's longest queue of waiting connections here.
  const int fd = listening_socket(port);
  ASSERT_GE(fd, 0);
  tcp_info info{};
  socklen_t size = sizeof info;
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
  EXPECT_GE(info.tcpi_sacked, 64u) << "twenty clients connecting at once would see attempts dropped";

  // Each new connection normally comes from a new client port, so a single entry after twenty
  // requests means they all used one connection.
  std::set<int> client_ports;
  // Handlers run on the server's worker threads, so the set needs its own lock.
  std::mutex seen;
  server.Get("/probe", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(seen);
    client_ports.insert(req.remote_port);
    res.set_content("ok", "text/plain");
  });
  std::thread running([&] { server.listen_after_bind(); });
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  int answered = 0;
  for (int i = 0; i < 20; ++i)
    if (auto answer = client.Get("/probe"); answer && answer->status == 200) ++answered;
  client.stop();
  server.stop();
  running.join();
  EXPECT_EQ(answered, 20);
  EXPECT_EQ(client_ports.size(), 1u) << "a kept-alive connection was closed while in use";
}

}  // namespace
