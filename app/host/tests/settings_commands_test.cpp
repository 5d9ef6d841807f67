#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/host/src/commands/command_table.h"
#include "app/host/tests/support/command_call.h"
#include "app/host/tests/support/scratch_config_home.h"

namespace {

using host::json;
using host_test::ScratchConfigHome;

host::Outcome call(const char* name, const json& args) {
  static const host::CommandTable table = [] {
    host::CommandTable t;
    host::add_settings_commands(t);
    return t;
  }();
  host::HostState state;
  return host_test::call_command(table, name, args, state);
}

TEST(SettingsCommands, AreAnsweredAtOnceWithTheirArgumentKinds) {
  host::CommandTable table;
  host::add_settings_commands(table);
  const host::Command* get = table.find("get_setting");
  const host::Command* set = table.find("set_setting");
  ASSERT_TRUE(get && set);
  EXPECT_EQ(get->runs, host::Runs::at_once);
  EXPECT_EQ(set->runs, host::Runs::at_once);
  EXPECT_EQ(get->args, (std::vector<std::pair<std::string, host::ArgKind>>{{"key", host::ArgKind::text}}));
  EXPECT_EQ(set->args, (std::vector<std::pair<std::string, host::ArgKind>>{
                           {"key", host::ArgKind::text}, {"value", host::ArgKind::any_value}}));
}

TEST(SettingsCommands, ThePageReadsAndWritesOnlyItsOwnKeys) {
  ScratchConfigHome home;
  const std::string stored = R"({"accountSite": "https://a.example", "accountToken": "secret", "keep": [1]})";
  home.write_settings(stored);
  const char* refusal = "That setting is not available to the window.";

  host::Outcome token = call("get_setting", {{"key", "accountToken"}});
  EXPECT_FALSE(token.ok());
  EXPECT_EQ(token.refusal(), refusal);
  for (const char* key : {"accountToken", "accountSite", "UI.theme"}) {
    host::Outcome write = call("set_setting", {{"key", key}, {"value", "x"}});
    EXPECT_FALSE(write.ok()) << key;
    EXPECT_EQ(write.refusal(), refusal) << key;
  }
  EXPECT_EQ(ScratchConfigHome::read_file(home.settings_file()), stored);

  host::Outcome site = call("get_setting", {{"key", "accountSite"}});
  ASSERT_TRUE(site.ok());
  EXPECT_EQ(site.value(), "https://a.example");

  ASSERT_TRUE(call("set_setting", {{"key", "ui.theme"}, {"value", {{"b", 1}, {"a", 2}}}}).ok());
  EXPECT_EQ(call("get_setting", {{"key", "ui.theme"}}).value(), (json{{"a", 2}, {"b", 1}}));
  // null is a value for set_setting, and removes the key.
  ASSERT_TRUE(call("set_setting", {{"key", "ui.theme"}, {"value", nullptr}}).ok());
  EXPECT_TRUE(call("get_setting", {{"key", "ui.theme"}}).value().is_null());
  EXPECT_FALSE(call("set_setting", {{"key", "ui.theme"}}).ok());  // no value at all

  json after = json::parse(ScratchConfigHome::read_file(home.settings_file()));
  EXPECT_EQ(after, json::parse(stored));
  struct stat info {};
  ASSERT_EQ(::stat(home.settings_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SettingsCommands, NoFileReadsAsNullAndTheFirstWriteCreatesIt) {
  ScratchConfigHome home;
  host::Outcome absent = call("get_setting", {{"key", "ui.theme"}});
  ASSERT_TRUE(absent.ok());
  EXPECT_TRUE(absent.value().is_null());
  EXPECT_TRUE(std::filesystem::is_directory(home.folder()));
  EXPECT_FALSE(std::filesystem::exists(home.settings_file()));
  ASSERT_TRUE(call("set_setting", {{"key", "ui.theme"}, {"value", "dark"}}).ok());
  EXPECT_EQ(ScratchConfigHome::read_file(home.settings_file()), "{\n  \"ui.theme\": \"dark\"\n}");
}

}  // namespace
