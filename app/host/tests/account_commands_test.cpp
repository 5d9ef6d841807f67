/*
 * Runs the account commands through a real command table and checks what they answer when the
 * settings file is missing, unreadable, signed in or pointing at an insecure site. A test that
 * depends on settings opens a scratch settings folder first, writes the file or leaves it out,
 * then calls commands by name. That file is what carries a sign-in or sign-out from one call to
 * the next, because every call gets a new host state.
 */
#include <gtest/gtest.h>

#include "app/host/src/commands/command_table.h"
#include "app/host/tests/support/command_call.h"
#include "app/host/tests/support/scratch_config_home.h"

namespace {

using host::json;
using host_test::ScratchConfigHome;

host::Outcome call(const char* name, const json& args = json::object()) {
  // Built on the first call and reused by later ones, so tests must not expect a fresh table here.
  static const host::CommandTable table = [] {
    host::CommandTable t;
    host::add_account_commands(t);
    return t;
  }();
  host::HostState state;
  return host_test::call_command(table, name, args, state);
}

TEST(AccountCommands, RunWhereTheyShouldWithTheirArgumentKinds) {
  host::CommandTable table;
  host::add_account_commands(table);
  const std::pair<const char*, host::Runs> cases[] = {
      {"account_exchange", host::Runs::runtime},     {"account_whoami", host::Runs::runtime},
      {"account_destinations", host::Runs::runtime}, {"account_sign_out", host::Runs::runtime},
      {"account_signed_in", host::Runs::at_once},
  };
  for (const auto& [name, runs] : cases) {
    const host::Command* command = table.find(name);
    ASSERT_TRUE(command) << name;
    EXPECT_EQ(command->runs, runs) << name;
  }
  // The vectors compare in order, so swapping code and verifier fails too. The lookup cannot be
  // null here: the loop's ASSERT_TRUE would have ended the test.
  EXPECT_EQ(table.find("account_exchange")->args,
            (std::vector<std::pair<std::string, host::ArgKind>>{{"code", host::ArgKind::text},
                                                                {"verifier", host::ArgKind::text}}));
  // Leaving out verifier must give a refusal.
  EXPECT_FALSE(call("account_exchange", {{"code", "c"}}).ok());
}

TEST(AccountCommands, WithNoSettingsFileNobodyIsSignedIn) {
  ScratchConfigHome home;
  host::Outcome signed_in = call("account_signed_in");
  ASSERT_TRUE(signed_in.ok());
  EXPECT_EQ(signed_in.value(), false);
  host::Outcome whoami = call("account_whoami");
  ASSERT_TRUE(whoami.ok());
  // Being signed out is an answer with status 0, not a refusal. Comparing the dumped text pins the
  // member order as well.
  EXPECT_EQ(whoami.value().dump(), R"({"status":0,"body":null})");
  host::Outcome out = call("account_sign_out");
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out.value().is_null());
}

TEST(AccountCommands, SignedInFollowsTheStoredToken) {
  ScratchConfigHome home;
  const std::pair<const char*, bool> cases[] = {
      {R"({"accountToken": "t"})", true},
      {R"({"accountToken": ""})", false},
      {R"({"accountToken": null})", false},
      {R"({"accountToken": "t",)", false},  // unreadable
  };
  for (const auto& [contents, expected] : cases) {
    // Each row overwrites the same file, so an answer remembered from the first row would fail the
    // second.
    home.write_settings(contents);
    EXPECT_EQ(call("account_signed_in").value(), expected) << contents;
  }
}

TEST(AccountCommands, AnInsecureSiteIsRefusedAndSignOutStillForgets) {
  ScratchConfigHome home;
  home.write_settings(R"({"accountToken": "t", "accountSite": "http://10.1.2.3", "accountName": "A"})");
  const char* refused = "The account site is not a secure address, so nothing was sent.";
  EXPECT_EQ(call("account_whoami").refusal(), refused);
  EXPECT_EQ(call("account_destinations").refusal(), refused);
  EXPECT_EQ(call("account_exchange", {{"code", "c"}, {"verifier", "v"}}).refusal(), refused);
  // Sign-out has to follow the three refusals because it removes the stored token. It succeeds
  // despite the http site and keeps accountSite, leaving one member of the three.
  ASSERT_TRUE(call("account_sign_out").ok());
  EXPECT_EQ(json::parse(ScratchConfigHome::read_file(home.settings_file())),
            (json{{"accountSite", "http://10.1.2.3"}}));
  EXPECT_EQ(call("account_signed_in").value(), false);
}

}  // namespace
