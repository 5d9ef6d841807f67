/*
 * Registers the commands that exchange a sign-in code, fetch account details, sign out and tell
 * whether someone is signed in. All but the last run as runtime commands and share one path:
 * with_settings_path finds the settings file or refuses, a signin function does the work on it,
 * and from_reply or from_error turns the result into an Outcome.
 */
#include <filesystem>
#include <optional>
#include <string>

#include "app/host/src/commands/command_table.h"
#include "components/signin/src/account.h"
#include "components/signin/src/settings.h"

namespace host {

namespace {

Outcome from_reply(const signin::Result<signin::Reply>& reply) {
  if (auto* failure = std::get_if<signin::Failure>(&reply)) return Outcome::refuse(failure->sentence);
  return Outcome::answer(signin::to_json(std::get<signin::Reply>(reply)));
}

// The optional holds a failure sentence, so an empty one is success and answers null.
Outcome from_error(const std::optional<std::string>& error) {
  return error ? Outcome::refuse(*error) : Outcome::answer();
}

// Runs `call` on the settings file's path, or refuses with the reason it has none.
template <class Call>
Outcome with_settings_path(Call call) {
  std::string error;
  std::optional<std::filesystem::path> path = signin::settings_path(&error);
  if (!path) return Outcome::refuse(error);
  return call(*path);
}

}  // namespace

void add_account_commands(CommandTable& table) {
  table.add({"account_exchange", {{"code", ArgKind::text}, {"verifier", ArgKind::text}}, Runs::runtime,
             [](const Args& args, HostState&) {
               // Capturing args by reference is sound because with_settings_path runs the lambda
               // before it returns.
               return with_settings_path([&](const std::filesystem::path& path) {
                 return from_error(signin::exchange_at(path, args.text("code"), args.text("verifier")));
               });
             }});
  table.add({"account_whoami", {}, Runs::runtime, [](const Args&, HostState&) {
               return with_settings_path(
                   [](const std::filesystem::path& path) { return from_reply(signin::whoami_at(path)); });
             }});
  table.add({"account_destinations", {}, Runs::runtime, [](const Args&, HostState&) {
               return with_settings_path([](const std::filesystem::path& path) {
                 return from_reply(signin::destinations_at(path));
               });
             }});
  table.add({"account_sign_out", {}, Runs::runtime, [](const Args&, HostState&) {
               return with_settings_path(
                   [](const std::filesystem::path& path) { return from_error(signin::sign_out_at(path)); });
             }});
  table.add({"account_signed_in", {}, Runs::at_once, [](const Args&, HostState&) {
               std::optional<std::filesystem::path> path = signin::settings_path();
               // Having no settings path counts as signed out and answers false, where the other
               // commands refuse.
               return Outcome::answer(path ? signin::signed_in_at(*path) : false);
             }});
}

}  // namespace host
