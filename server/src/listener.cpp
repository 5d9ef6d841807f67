#include "server/src/listener.h"

#include "server/src/app.h"

#include <sys/socket.h>

namespace suite {

void prepare_listener(httplib::Server& server) {
  server.set_payload_max_length(MAX_BODY_BYTES);
  // Each open connection holds a worker while it idles between requests, and a browser
  // plus a test runner can keep more open than the default pool of eight.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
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
