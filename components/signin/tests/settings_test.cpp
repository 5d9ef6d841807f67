#include "components/signin/src/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <barrier>
#include <thread>

#include "components/signin/src/window_settings.h"
#include "components/signin/tests/support/temp_folder.h"

namespace {

using signin::json;
using signin_test::ConfigHome;
using signin_test::count_part_files;
using signin_test::mode_of;
using signin_test::read_bytes;
using signin_test::TempFolder;
using signin_test::write_bytes;
namespace fs = std::filesystem;

struct KeyCase {
  std::string key;
  bool read;
  bool write;
};

TEST(WindowAllowLists, MatchExactlyAndCaseSensitively) {
  const std::string letters64(64, 'a');
  const KeyCase cases[] = {
      {"ui.a", true, true},
      {"ui.", false, false},
      {"ui." + letters64, true, true},
      {"ui." + letters64 + "a", false, false},
      {"ui.Theme_2-x.y", true, true},
      {"ui.the me", false, false},
      {"ui.a/b", false, false},
      {"ui.th\xc3\xa9me", false, false},  // a non-ASCII letter
      {"UI.theme", false, false},
      {"uitheme", false, false},
      {"uiTheme", true, true},
      {"titlebar", true, true},
      {"viewPrefs", true, true},
      {"accountName", true, true},
      {"accountState", true, true},
      {"accountCache", true, true},
      // The page may read where the account site is, never move it.
      {"accountSite", true, false},
      {"accountToken", false, false},
      {"pellamApiBase", false, false},
      {"accountstate", false, false},
      {"titlebar ", false, false},
      {"", false, false},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(signin::window_may_read(c.key), c.read) << c.key;
    EXPECT_EQ(signin::window_may_write(c.key), c.write) << c.key;
  }
}

TEST(SettingsPath, FollowsTheConfigurationHomeAndCreatesOnlyTheFolder) {
  ConfigHome home;
  std::string error;
  auto path = signin::settings_path(&error);
  ASSERT_TRUE(path) << error;
  EXPECT_EQ(*path, home.settings_file());
  EXPECT_TRUE(fs::is_directory(path->parent_path()));
  EXPECT_FALSE(fs::exists(*path));
}

TEST(SettingsPath, FallsBackToDotConfigUnderHome) {
  TempFolder fake_home;
  ConfigHome restore_later;  // keeps and restores XDG_CONFIG_HOME
  std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", fake_home.path().c_str(), 1);
  auto path = signin::settings_path();
  ::setenv("HOME", old_home.c_str(), 1);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, fake_home.path() / ".config" / "org.evrinoffice.pellam" / "settings.json");
}

TEST(SettingsPath, AFolderThatCannotBeMadeIsReported) {
  ConfigHome home;
  // A file where the application's folder should go.
  write_bytes(home.home() / "org.evrinoffice.pellam", "x");
  std::string error;
  EXPECT_FALSE(signin::settings_path(&error));
  EXPECT_TRUE(error.starts_with("Failed to create app config dir: ")) << error;
  EXPECT_GT(error.size(), std::string("Failed to create app config dir: ").size());
  EXPECT_EQ(signin::read(), json::object());
  auto written = signin::set("ui.theme", "dark");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, error);
}

TEST(ReadAt, AnythingThatIsNotAnObjectReadsAsEmpty) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  const std::pair<std::string, json> cases[] = {
      {"", json::object()},
      {"{", json::object()},
      {"[1, 2]", json::object()},
      {"\"text\"", json::object()},
      {"{\"a\": \"\xff\xfe\"}", json::object()},  // not UTF-8
      {"{\"b\": 1, \"a\": {\"z\": null}}", json{{"a", {{"z", nullptr}}}, {"b", 1}}},
  };
  EXPECT_EQ(signin::read_at(file), json::object());  // missing
  for (const auto& [bytes, expected] : cases) {
    write_bytes(file, bytes);
    EXPECT_EQ(signin::read_at(file), expected) << bytes;
  }
  EXPECT_EQ(signin::read_at(folder.path()), json::object());  // a folder, not a file
}

TEST(UpdateAt, WritesPrettyByteOrderedMembersWithoutATrailingNewline) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  ASSERT_FALSE(signin::set_at(file, "ui.theme", "dark"));
  ASSERT_FALSE(signin::set_at(file, "titlebar", json{{"z", 1}, {"B", 2}, {"a", {{"y", 1}, {"x", 2}}}}));
  ASSERT_FALSE(signin::set_at(file, "accountState", json{{"username", "u"}, {"name", "N"}}));
  ASSERT_FALSE(signin::set_at(file, "Zeta", 1));  // capitals sort before lower case
  EXPECT_EQ(read_bytes(file),
            "{\n"
            "  \"Zeta\": 1,\n"
            "  \"accountState\": {\n"
            "    \"name\": \"N\",\n"
            "    \"username\": \"u\"\n"
            "  },\n"
            "  \"titlebar\": {\n"
            "    \"B\": 2,\n"
            "    \"a\": {\n"
            "      \"x\": 2,\n"
            "      \"y\": 1\n"
            "    },\n"
            "    \"z\": 1\n"
            "  },\n"
            "  \"ui.theme\": \"dark\"\n"
            "}");
}

TEST(UpdateAt, EveryWriteLeavesMode0600AndNoTemporaryFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  write_bytes(file, "{\"ui.theme\": \"light\"}");
  fs::permissions(file, fs::perms(0644));
  const mode_t old_mask = ::umask(0);  // the file must not inherit a permissive mask
  const json values[] = {"dark", json::object(), 3, nullptr, json::array({1, 2})};
  for (const json& value : values) {
    ASSERT_FALSE(signin::set_at(file, "ui.theme", value));
    EXPECT_EQ(mode_of(file), 0600u) << value;
    EXPECT_EQ(count_part_files(folder.path()), 0) << value;
  }
  ASSERT_FALSE(signin::forget_at(file));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(count_part_files(folder.path()), 0);
  ::umask(old_mask);
}

TEST(UpdateAt, AWriteClearsWhatKilledWritersLeftBehind) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  const fs::path killed =
      folder.path() / ("settings.json." + std::to_string(signin_test::ended_process_id()) + "-7.part");
  const fs::path under_way = folder.path() / ("settings.json." + std::to_string(::getppid()) + "-0.part");
  write_bytes(killed, "{\"ui.theme\": \"da");
  write_bytes(under_way, "{");
  ASSERT_FALSE(signin::set_at(file, "ui.theme", "dark"));
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(under_way));
  EXPECT_EQ(signin::read_at(file), json({{"ui.theme", "dark"}}));
}

TEST(UpdateAt, NullRemovesTheKeyAndUnknownKeysSurvive) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  write_bytes(file, R"({"ui.theme": "dark", "someOtherApp": {"kept": [1, 2]}})");
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(signin::set_at(file, "ui.size", i));
  ASSERT_FALSE(signin::set_at(file, "ui.theme", nullptr));
  ASSERT_FALSE(signin::set_at(file, "absent", nullptr));
  EXPECT_EQ(signin::read_at(file), (json{{"someOtherApp", {{"kept", {1, 2}}}}, {"ui.size", 4}}));
}

TEST(ForgetAt, RemovesTheTokenAndTheRememberedAccountTogether) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  write_bytes(file, R"({"accountToken": "t", "accountState": {"name": "A"}, "accountCache": {},
                        "accountName": "A", "accountSite": "https://x.example", "ui.theme": 1})");
  ASSERT_FALSE(signin::forget_at(file));
  EXPECT_EQ(signin::read_at(file), (json{{"accountSite", "https://x.example"}, {"ui.theme", 1}}));
  // Forgetting with nothing to forget still writes a valid file.
  TempFolder empty;
  ASSERT_FALSE(signin::forget_at(empty.path() / "settings.json"));
  EXPECT_EQ(read_bytes(empty.path() / "settings.json"), "{}");
}

TEST(UpdateAt, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  const fs::path aside = folder.path() / "settings.json.unreadable";
  const std::string broken = "{\"accountSite\": \"https://x.example\",}";  // a trailing comma
  write_bytes(file, broken);
  fs::permissions(file, fs::perms(0644));
  ASSERT_FALSE(signin::set_at(file, "ui.theme", "dark"));
  EXPECT_EQ(read_bytes(file), "{\n  \"ui.theme\": \"dark\"\n}");
  EXPECT_EQ(read_bytes(aside), broken);
  EXPECT_EQ(mode_of(aside), 0600u);
  EXPECT_EQ(count_part_files(folder.path()), 0);
  // A good file is never copied aside.
  fs::remove(aside);
  ASSERT_FALSE(signin::set_at(file, "ui.size", 2));
  EXPECT_FALSE(fs::exists(aside));
}

TEST(UpdateAt, FailuresChangeNothingAndLeaveNoTemporaryFile) {
  TempFolder folder;
  // A write that cannot create its temporary file gives the system's words, unprefixed.
  EXPECT_EQ(signin::set_at(folder.path() / "missing" / "settings.json", "k", 1),
            "No such file or directory");
  // A file that cannot be read is not replaced: it may hold the sign-in.
  const fs::path target = folder.path() / "settings.json";
  fs::create_directory(target);
  EXPECT_EQ(signin::set_at(target, "ui.theme", "dark"),
            "The settings file could not be read, so nothing was changed: Is a directory");
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(count_part_files(folder.path()), 0);
  // A failing change does not leave the lock held: the next write goes through.
  const fs::path file = folder.path() / "other.json";
  auto thrown = signin::update_at(file, [](json& s) { s.at("missing").get<int>(); });
  ASSERT_TRUE(thrown);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(signin::set_at(file, "k", 1));
}

TEST(UpdateAt, WritesFromSeveralThreadsAtOnceAllSurvive) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_FALSE(signin::set_at(file, "ui.t" + std::to_string(t) + "-" + std::to_string(i), i));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  json settings = signin::read_at(file);
  EXPECT_EQ(settings.size(), static_cast<std::size_t>(kThreads * kRounds));
  EXPECT_EQ(count_part_files(folder.path()), 0);
}

TEST(WindowSettings, TheTokenNeverCrossesAndRefusedWritesTouchNothing) {
  ConfigHome home;
  const std::string stored = R"({"accountSite": "https://x.example", "accountToken": "secret"})";
  write_bytes(home.settings_file(), stored);
  auto token = signin::window_get("accountToken");
  ASSERT_TRUE(std::holds_alternative<std::string>(token));
  EXPECT_EQ(std::get<std::string>(token), "That setting is not available to the window.");
  auto site = signin::window_get("accountSite");
  ASSERT_TRUE(std::holds_alternative<json>(site));
  EXPECT_EQ(std::get<json>(site), "https://x.example");
  for (const char* key : {"accountToken", "accountSite", "pellamApiBase", "ui."}) {
    EXPECT_EQ(signin::window_set(key, "x"), "That setting is not available to the window.") << key;
  }
  EXPECT_EQ(read_bytes(home.settings_file()), stored);
}

TEST(WindowSettings, FirstWriteCreatesAFileHoldingOnlyThatMember) {
  ConfigHome home;
  auto absent = signin::window_get("ui.theme");
  ASSERT_TRUE(std::holds_alternative<json>(absent));
  EXPECT_TRUE(std::get<json>(absent).is_null());
  EXPECT_TRUE(fs::is_directory(home.settings_file().parent_path()));
  EXPECT_FALSE(fs::exists(home.settings_file()));
  ASSERT_FALSE(signin::window_set("ui.theme", "dark"));
  EXPECT_EQ(signin::read_at(home.settings_file()), (json{{"ui.theme", "dark"}}));
  ASSERT_FALSE(signin::window_set("ui.theme", nullptr));
  EXPECT_TRUE(std::get<json>(signin::window_get("ui.theme")).is_null());
}

}  // namespace
