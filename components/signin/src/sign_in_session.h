#pragma once
// The host's half of a browser sign-in over the process's PendingSignIn: begin opens a
// listener and keeps it, await takes it and waits, cancel closes a kept one.
#include <chrono>
#include <optional>
#include <string>

#include "components/signin/src/callback.h"
#include "components/signin/src/loopback.h"
#include "components/signin/src/pending_sign_in.h"
#include "components/signin/src/result.h"

namespace signin {

// The new listener's port. A listener kept by an earlier begin that nobody awaited is closed.
Result<int> begin_sign_in(PendingSignIn& pending);

// Takes the kept listener (the lock is not held during the wait) and waits for the browser.
// With `expected_state`, only a redirect carrying exactly that state ends the wait, so a
// local process that guesses the port cannot end the sign-in with a forged code or error.
Result<Callback> await_sign_in(PendingSignIn& pending,
                               std::chrono::milliseconds wait = kSignInWait,
                               std::chrono::milliseconds read_limit = kRequestReadLimit,
                               const std::optional<std::string>& expected_state = std::nullopt);

// Closes the kept listener, if any. A wait already under way is not affected.
void cancel_sign_in(PendingSignIn& pending);

}  // namespace signin
