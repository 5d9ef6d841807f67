#pragma once
// The one-shot HTTP listener on 127.0.0.1 that the browser is redirected to at the end of a
// sign-in, and the small pages it answers the browser with.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "components/signin/src/callback.h"
#include "components/signin/src/result.h"

namespace signin {

inline constexpr std::chrono::milliseconds kSignInWait = std::chrono::seconds(300);
inline constexpr std::chrono::milliseconds kRequestReadLimit = std::chrono::seconds(5);
// Connections being read at once; more wait in the system's queue until one is done, so a
// local process cannot use up the program's descriptors.
inline constexpr std::size_t kOpenRequests = 16;

struct Listener {
  int socket = -1;  // non-blocking, bound to 127.0.0.1
  int port = 0;
};

Result<Listener> open_listener();

// Waits for the redirect that ends this sign-in: one that carries a code or an error and,
// when `expected_state` is given, exactly that state. Every other request is answered with
// the stopped page and the wait goes on; so is a connection whose request line is not read
// within `read_limit` (an idle pre-connection), is cut short or is not UTF-8. Connections are
// read side by side, each against its own limit, while new ones are still accepted; only the
// overall `wait` ends the wait without a redirect. Closes the listener whatever the way out.
Result<Callback> wait_for_callback(int listener, std::chrono::milliseconds wait = kSignInWait,
                                   std::chrono::milliseconds read_limit = kRequestReadLimit,
                                   const std::optional<std::string>& expected_state = std::nullopt);

// Whether a parsed redirect ends the wait (see wait_for_callback).
bool ends_sign_in(const Callback& callback, const std::optional<std::string>& expected_state);

// The whole HTTP answer for the browser: the signed-in page or the stopped page.
std::string browser_answer(bool signed_in);

// Writes browser_answer(signed_in) to the connection and closes it.
void respond(int connection, bool signed_in);

}  // namespace signin
