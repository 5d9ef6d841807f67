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

TEST(UpdateAt, WritesOneByteOrderedMemberPerLineWithoutATrailingNewline) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  ASSERT_FALSE(signin::set_at(file, "ui.theme", "dark"));
  ASSERT_FALSE(signin::set_at(file, "titlebar", json{{"z", 1}, {"B", 2}, {"a", {{"y", 1}, {"x", 2}}}}));
  ASSERT_FALSE(signin::set_at(file, "accountState", json{{"username", "u"}, {"name", "N"}}));
  ASSERT_FALSE(signin::set_at(file, "Zeta", 1));  // capitals sort before lower case
  EXPECT_EQ(read_bytes(file),
            "{\n"
            "  \"Zeta\": 1,\n"
            "  \"accountState\": {\"name\":\"N\",\"username\":\"u\"},\n"
            "  \"titlebar\": {\"B\":2,\"a\":{\"x\":2,\"y\":1},\"z\":1},\n"
            "  \"ui.theme\": \"dark\"\n"
            "}");
}

json nested_arrays(std::size_t levels) {
  json value = 0;
  for (std::size_t i = 0; i < levels; ++i) {
    json outer = json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

TEST(UpdateAt, NestingNeverMultipliesTheFileSize) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  // Indented, each level would repeat the indentation of all those above it: about 7 KB.
  constexpr std::size_t kLevels = signin::kSettingsFileDepth - 1;
  ASSERT_FALSE(signin::set_at(file, "ui.deep", nested_arrays(kLevels)));
  EXPECT_LT(fs::file_size(file), 2 * kLevels + 32);
  EXPECT_EQ(signin::read_at(file), (json{{"ui.deep", nested_arrays(kLevels)}}));
}

TEST(UpdateAt, RefusesAFileTooLargeOrTooDeepToReadBack) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  const std::string stored = "{\"ui.theme\": \"dark\"}";
  write_bytes(file, stored);
  const std::string too_large = "The settings file would grow too large or too deeply nested. Nothing was changed.";
  EXPECT_EQ(signin::set_at(file, "ui.big", std::string(signin::kSettingsFileBytes, 'x')), too_large);
  EXPECT_EQ(signin::set_at(file, "ui.deep", nested_arrays(signin::kSettingsFileDepth)), too_large);
  // Refused before it is copied: a copy recurses once per level.
  EXPECT_EQ(signin::set_at(file, "ui.deep", nested_arrays(100'000)), too_large);
  EXPECT_EQ(signin::set_at(file, "ui.small", "x", 10), too_large);
  EXPECT_EQ(read_bytes(file), stored);
  EXPECT_EQ(count_part_files(folder.path()), 0);
}

TEST(ReadAt, AFileTooLargeOrTooDeepReadsAsEmptyAndIsMovedAsideByTheNextWrite) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  const fs::path aside = folder.path() / "settings.json.unreadable";
  const std::string token = "{\"accountToken\": \"t\", \"ui.big\": \"";
  const std::string oversized = token + std::string(signin::kSettingsFileBytes, 'x') + "\"}";
  // A value nested far deeper than anything the program writes: copying it once would end
  // the process.
  const std::string deep = token + "\", \"ui.deep\": " + std::string(100'000, '[') +
                           std::string(100'000, ']') + "}";
  for (const std::string& bytes : {oversized, deep}) {
    write_bytes(file, bytes);
    EXPECT_EQ(signin::read_at(file), json::object()) << bytes.size();
    ASSERT_FALSE(signin::set_at(file, "ui.theme", "dark"));
    EXPECT_EQ(read_bytes(file), "{\n  \"ui.theme\": \"dark\"\n}");
    EXPECT_EQ(read_bytes(aside), bytes);
    EXPECT_EQ(mode_of(aside), 0600u);
    fs::remove(aside);
  }
  // A file just within the limit is read as usual.
  const std::string largest = "{\"k\":\"" + std::string(signin::kSettingsFileBytes - 8, 'x') + "\"}";
  ASSERT_EQ(largest.size(), signin::kSettingsFileBytes);
  write_bytes(file, largest);
  EXPECT_EQ(signin::read_at(file).size(), 1u);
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

TEST(WindowSettings, ValuesBeyondWhatPreferencesNeedAreRefusedAndNothingIsWritten) {
  ConfigHome home;
  const std::string stored = "{\"accountToken\": \"secret\"}";
  write_bytes(home.settings_file(), stored);
  const std::string too_large(signin::kValueTooLarge), too_deep(signin::kValueTooDeep);
  json many_numbers = json::array();
  for (int i = 0; i < 20'000; ++i) many_numbers.push_back(i);  // about 110 KB written out
  const std::pair<json, std::optional<std::string>> cases[] = {
      {nested_arrays(signin::kWindowValueDepth), std::nullopt},
      {nested_arrays(signin::kWindowValueDepth + 1), too_deep},
      {nested_arrays(10'000), too_deep},
      {json{{"a", {{"b", nested_arrays(signin::kWindowValueDepth)}}}}, too_deep},
      {std::string(signin::kWindowValueBytes - 2, 'x'), std::nullopt},  // with its quotes, at the limit
      {std::string(signin::kWindowValueBytes - 1, 'x'), too_large},
      {std::string(64 << 20, 'x'), too_large},
      {many_numbers, too_large},
  };
  for (const auto& [value, refusal] : cases) {
    const std::string before = read_bytes(home.settings_file());
    EXPECT_EQ(signin::window_set("ui.value", value), refusal) << value.dump().substr(0, 40);
    if (refusal) {
      EXPECT_EQ(read_bytes(home.settings_file()), before);
    } else {
      EXPECT_EQ(signin::read_at(home.settings_file()).at("ui.value"), value);
      ASSERT_FALSE(signin::window_set("ui.value", nullptr));
    }
  }
  EXPECT_EQ(signin::read_at(home.settings_file()), json({{"accountToken", "secret"}}));
}

TEST(WindowSettings, ThePageCannotFillTheFileAndTheSignInStillFits) {
  ConfigHome home;
  const std::string big(signin::kWindowValueBytes - 2, 'x');
  std::optional<std::string> refused;
  int kept = 0;
  for (; kept < 64 && !(refused = signin::window_set("ui.k" + std::to_string(kept), big)); ++kept) {
  }
  ASSERT_TRUE(refused) << "the page wrote " << kept << " large values";
  EXPECT_EQ(*refused, "The settings file would grow too large or too deeply nested. Nothing was changed.");
  EXPECT_LE(fs::file_size(home.settings_file()), signin::kWindowFileBytes);
  EXPECT_EQ(signin::read().size(), static_cast<std::size_t>(kept));
  // The host's own write still has room.
  ASSERT_FALSE(signin::set("accountToken", std::string(4096, 't')));
  EXPECT_EQ(signin::read().size(), static_cast<std::size_t>(kept) + 1);
}

}  // namespace
