#pragma once

namespace host {

// Builds and runs the application: the process's whole life. argv may hold one
// evrinpellam: link and nothing else. Returns the exit status.
int run(int argc, char** argv);

}  // namespace host
