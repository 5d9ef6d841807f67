#pragma once
// The one-shot HTTP listener on 127.0.0.1 that the browser is redirected to at the end of a
// sign-in, and the small pages it answers the browser with.
#include <chrono>
#include <string>

#include "components/signin/src/callback.h"
#include "components/signin/src/result.h"

namespace signin {

inline constexpr std::chrono::milliseconds kSignInWait = std::chrono::seconds(300);
inline constexpr std::chrono::milliseconds kRequestReadLimit = std::chrono::seconds(5);
inline constexpr std::chrono::milliseconds kAcceptPoll = std::chrono::milliseconds(120);

struct Listener {
  int socket = -1;  // non-blocking, bound to 127.0.0.1
  int port = 0;
};

Result<Listener> open_listener();

// Waits for a redirect that carries a code or an error, answering every other request with
// the stopped page. Closes the listener whatever the way out.
Result<Callback> wait_for_callback(int listener, std::chrono::milliseconds wait = kSignInWait,
                                   std::chrono::milliseconds read_limit = kRequestReadLimit);

// The whole HTTP answer for the browser: the signed-in page or the stopped page.
std::string browser_answer(bool signed_in);

// Writes browser_answer(signed_in) to the connection and closes it.
void respond(int connection, bool signed_in);

}  // namespace signin
