#pragma once
// How the suite server takes connections.
#include <httplib.h>

namespace suite {

// Sets the body limit, the worker pool and the socket options every connection gets.
void prepare_listener(httplib::Server& server);

// Binds to the loopback address at the port (0: any free one) with a queue of waiting
// connections long enough for a burst of them; answers the port, or -1 when it is taken.
int bind_listener(httplib::Server& server, int port);

}  // namespace suite
