#pragma once
// How the suite server takes connections.
#include <httplib.h>

namespace suite {

// How many connections are served at once; more wait for one of them to end. Each holds a
// thread, mostly asleep, for as long as it stays open (idle up to cpp-httplib's keep-alive
// timeout of five seconds).
constexpr std::size_t MAX_CONNECTION_THREADS = 1024;

// Sets the body limit, the worker pool and the socket options every connection gets.
void prepare_listener(httplib::Server& server);

// Binds to the loopback address at the port (0: any free one) with a queue of waiting
// connections long enough for a burst of them; answers the port, or -1 when it is taken.
int bind_listener(httplib::Server& server, int port);

}  // namespace suite
