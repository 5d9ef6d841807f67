#include <string>

#include "app/host/src/commands/command_table.h"
#include "components/signin/src/browser.h"
#include "components/signin/src/callback.h"
#include "components/signin/src/loopback.h"
#include "components/signin/src/pending_sign_in.h"
#include "components/signin/src/sign_in_session.h"

namespace host {

namespace {

// The host always hands its PendingSignIn over; a table built without one is a bug in the
// caller, answered as a refusal rather than a crash.
constexpr const char* kNoPendingState = "The sign-in could not be started in this window.";

}  // namespace

void add_sign_in_commands(CommandTable& table) {
  table.add({"begin_sign_in", {}, Runs::runtime, [](const Args&, HostState& state) {
               if (!state.pending_sign_in) return Outcome::refuse(kNoPendingState);
               auto port = signin::begin_sign_in(*state.pending_sign_in);
               if (auto* failure = std::get_if<signin::Failure>(&port)) {
                 return Outcome::refuse(failure->sentence);
               }
               return Outcome::answer(std::get<int>(port));
             }});
  // Runtime commands have a thread of their own, so the five-minute wait blocks no other call.
  // The page passes the state it put in the consent address, and then only a redirect with
  // that state ends the wait: a forged code or error from another local process is answered
  // and ignored. A caller that sends no state gets the first redirect with a code or an error
  // and must check the state itself.
  table.add({"await_sign_in", {{"state", ArgKind::text_or_null}}, Runs::runtime,
             [](const Args& args, HostState& state) {
               if (!state.pending_sign_in) return Outcome::refuse(kNoPendingState);
               auto callback = signin::await_sign_in(*state.pending_sign_in, signin::kSignInWait,
                                                     signin::kRequestReadLimit,
                                                     args.text_or_null("state"));
               if (auto* failure = std::get_if<signin::Failure>(&callback)) {
                 return Outcome::refuse(failure->sentence);
               }
               return Outcome::answer(signin::to_json(std::get<signin::Callback>(callback)));
             }});
  table.add({"cancel_sign_in", {}, Runs::at_once, [](const Args&, HostState& state) {
               if (state.pending_sign_in) signin::cancel_sign_in(*state.pending_sign_in);
               return Outcome::answer();
             }});
  table.add({"open_in_browser", {{"url", ArgKind::text}}, Runs::at_once,
             [](const Args& args, HostState&) {
               if (auto error = signin::open_in_browser(args.text("url"))) return Outcome::refuse(*error);
               return Outcome::answer();
             }});
}

}  // namespace host
