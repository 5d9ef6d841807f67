#pragma once
// The host's one piece of run-long state: the listening socket of a browser sign-in in
// progress, or nothing. Held only for short, non-blocking steps.
#include <mutex>

namespace signin {

struct PendingSignIn {
  std::mutex mutex;
  int listener = -1;  // the listening socket's descriptor, or -1 when no sign-in waits
};

}  // namespace signin
