#include "server/src/listener.h"

#include "server/src/app.h"

namespace suite {

void prepare_listener(httplib::Server& server) {
  server.set_payload_max_length(MAX_BODY_BYTES);
  // Each open connection holds a worker while it idles between requests, and a browser
  // plus a test runner can keep more open than the default pool of eight.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // cpp-httplib closes a kept-alive connection after five requests by default, so a client
  // polling or loading many lists at once keeps reconnecting, and a burst of reconnections
  // overflows the listening socket's short queue: a refused attempt is retried by the client's
  // system only a second later. A connection still ends after its idle timeout.
  server.set_keep_alive_max_count(10000);
  // An answer is written in more than one piece; with Nagle's algorithm the later piece waits
  // for the client's delayed acknowledgement (about 40 ms) on every request of a kept-alive
  // connection. Accepted sockets take the option from the listening one.
  server.set_tcp_nodelay(true);
}

}  // namespace suite
