#pragma once

namespace host {

// Builds and runs the application: the process's whole life. Returns the exit status.
int run();

}  // namespace host
