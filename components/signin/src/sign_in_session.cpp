/*
 * Passes one listening socket from the start of a browser sign-in to the wait for its redirect,
 * through the mutex-guarded descriptor in PendingSignIn, where -1 means that none is kept.
 */
#include "components/signin/src/sign_in_session.h"

#include <unistd.h>

#include <exception>
#include <mutex>

namespace signin {

Result<int> begin_sign_in(PendingSignIn& pending) {
  Result<Listener> opened = open_listener();
  if (failed(opened)) return std::get<Failure>(opened);
  const Listener listener = std::get<Listener>(opened);
  std::lock_guard<std::mutex> hold(pending.mutex);
  // The old descriptor is closed before the next line overwrites it; otherwise it would stay open
  // with nothing left to close it.
  if (pending.listener >= 0) ::close(pending.listener);
  pending.listener = listener.socket;
  return listener.port;
}

Result<Callback> await_sign_in(PendingSignIn& pending, std::chrono::milliseconds wait,
                               std::chrono::milliseconds read_limit,
                               const std::optional<std::string>& expected_state) {
  int listener = -1;
  {
    std::lock_guard<std::mutex> hold(pending.mutex);
    listener = pending.listener;
    // Clearing the field under the lock hands the descriptor to this call alone, so a cancel or a
    // new begin during the wait finds -1 and closes nothing.
    pending.listener = -1;
  }
  if (listener < 0) return Failure{"the sign-in was not started"};
  try {
    return wait_for_callback(listener, wait, read_limit, expected_state);
  } catch (const std::exception& failure) {
    return Failure{std::string("the sign-in task failed: ") + failure.what()};
  }
}

void cancel_sign_in(PendingSignIn& pending) {
  std::lock_guard<std::mutex> hold(pending.mutex);
  if (pending.listener >= 0) ::close(pending.listener);
  pending.listener = -1;
}

}  // namespace signin
