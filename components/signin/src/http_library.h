#pragma once
// libcurl's global set-up (which also chooses the TLS back end) is not thread-safe, and the
// account calls and the host's relay both use libcurl, possibly from different threads at
// once: both go through this one guard.

namespace signin {

// The first call prepares libcurl for the process; later calls do nothing. Call it before
// creating the first handle.
void install_http_library();

}  // namespace signin
