#pragma once
// How the suite server takes connections.
#include <httplib.h>

namespace suite {

// Sets the body limit, the worker pool and the socket options every connection gets.
void prepare_listener(httplib::Server& server);

}  // namespace suite
