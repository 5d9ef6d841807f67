// The local copy through its four commands, against a scratch settings folder: binding to the
// sign-in, the file's shape, corrupt and foreign files, the size limits and leftovers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/host/src/cache/local_copy.h"
#include "app/host/src/cache/sign_in_tag.h"
#include "app/host/src/commands/command_table.h"
#include "app/host/tests/support/scratch_config_home.h"
#include "components/signin/src/settings.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using host_test::ScratchConfigHome;

class CacheCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_cache_commands(table_);
    sign_in("token-a");
  }

  void sign_in(const std::string& token) { ASSERT_FALSE(signin::set("accountToken", token)); }
  void sign_out() { ASSERT_FALSE(signin::set("accountToken", nullptr)); }

  Outcome run(const char* name, const json& args = json::object()) {
    const Command* command = table_.find(name);
    EXPECT_NE(command, nullptr) << name;
    auto converted = CommandTable::convert(*command, args);
    if (auto* refusal = std::get_if<std::string>(&converted)) return Outcome::refuse(*refusal);
    HostState state;
    return command->handler(std::get<Args>(converted), state);
  }

  json tag() { return run("pellam_cache_tag").value(); }
  Outcome write(const std::string& text) { return run("pellam_cache_write", {{"text", text}, {"tag", tag()}}); }
  json read() {
    const Outcome outcome = run("pellam_cache_read");
    EXPECT_TRUE(outcome.ok()) << outcome.refusal();
    return outcome.value();
  }

  fs::path file() const { return home_.folder() / "pellam-cache.json"; }
  fs::path part() const { return home_.folder() / "pellam-cache.json.part"; }

  ScratchConfigHome home_;
  CommandTable table_;
};

TEST_F(CacheCopyTest, WriteThenReadGivesTheTextBack) {
  const std::string text = "{\"boards\":[{\"name\":\"Caf\xc3\xa9 \\\"plans\\\"\"}],\"at\":\"2026-10-28\"}\n";
  const Outcome written = write(text);
  ASSERT_TRUE(written.ok()) << written.refusal();
  EXPECT_EQ(written.value(), nullptr);
  EXPECT_EQ(read(), text);
  EXPECT_EQ(read(), text) << "a read keeps a copy that belongs to this sign-in";
}

TEST_F(CacheCopyTest, TheFileIsCompactTaggedAndPrivate) {
  ASSERT_TRUE(write("entry text").ok());
  const std::string expected = "{\"tokenTag\":\"" + tag().get<std::string>() + "\",\"entry\":\"entry text\"}";
  EXPECT_EQ(ScratchConfigHome::read_file(file()), expected);
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(part()));
}

TEST_F(CacheCopyTest, AnotherSignInNeverSeesTheCopyAndRemovesIt) {
  ASSERT_TRUE(write("team a's boards").ok());
  sign_in("token-b");
  EXPECT_EQ(read(), nullptr);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CacheCopyTest, AfterSignOutTheCopyIsGoneOnTheNextRead) {
  ASSERT_TRUE(write("team a's boards").ok());
  sign_out();
  EXPECT_EQ(tag(), nullptr);
  EXPECT_EQ(read(), nullptr);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CacheCopyTest, WritesAreBoundToTheTagOfTheReadThatProducedThem) {
  const json tag_a = tag();
  const struct {
    const char* why;
    std::function<void()> between;
    json args;
    std::string_view refusal;
  } cases[] = {
      {"signed out since", [&] { sign_out(); }, {{"text", "x"}, {"tag", tag_a}}, cache::kSignInFirst},
      {"another account since", [&] { sign_in("token-b"); }, {{"text", "x"}, {"tag", tag_a}},
       cache::kSignInChanged},
      {"no tag", [] {}, {{"text", "x"}, {"tag", nullptr}}, cache::kSignInChanged},
      {"tag left out", [] {}, {{"text", "x"}}, cache::kSignInChanged},
      {"a made-up tag", [] {}, {{"text", "x"}, {"tag", std::string(64, '0')}}, cache::kSignInChanged},
  };
  for (const auto& c : cases) {
    sign_in("token-a");
    c.between();
    const Outcome outcome = run("pellam_cache_write", c.args);
    EXPECT_FALSE(outcome.ok()) << c.why;
    EXPECT_EQ(outcome.refusal(), c.refusal) << c.why;
    EXPECT_FALSE(fs::exists(file())) << c.why;
  }
  EXPECT_FALSE(run("pellam_cache_write", {{"tag", tag_a}}).ok()) << "text is required";
}

TEST_F(CacheCopyTest, UnusableFilesReadAsNothingAndAreDeleted) {
  const std::string t = tag().get<std::string>();
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"entry is a number", "{\"tokenTag\":\"" + t + "\",\"entry\":42}"},
      {"entry missing", "{\"tokenTag\":\"" + t + "\"}"},
      {"tag missing", "{\"entry\":\"x\"}"},
      {"tag not a text", "{\"tokenTag\":1,\"entry\":\"x\"}"},
      {"not UTF-8", "{\"tokenTag\":\"" + t + "\",\"entry\":\"caf\xe9\"}"},
      {"not JSON", "{\"tokenTag\":\"" + t + "\",\"entry\":"},
      {"not an object", "[\"" + t + "\",\"x\"]"},
      {"empty", ""},
      {"tag in upper case", "{\"tokenTag\":\"" + std::string(t.size(), 'A') + "\",\"entry\":\"x\"}"},
  };
  for (const auto& c : cases) {
    ScratchConfigHome::write_file(file(), c.bytes);
    EXPECT_EQ(read(), nullptr) << c.why;
    EXPECT_FALSE(fs::exists(file())) << c.why;
  }
}

TEST_F(CacheCopyTest, ExtraMembersDoNotSpoilAGoodCopy) {
  ScratchConfigHome::write_file(
      file(), "{\"tokenTag\":\"" + tag().get<std::string>() + "\",\"entry\":\"kept\",\"v\":2}");
  EXPECT_EQ(read(), "kept");
}

TEST_F(CacheCopyTest, ALeftoverPartFileGoesWithTheNextRead) {
  ASSERT_TRUE(write("intact copy").ok());
  ScratchConfigHome::write_file(part(), "{\"tokenTag\":\"half writ");
  EXPECT_EQ(read(), "intact copy");
  EXPECT_FALSE(fs::exists(part()));
}

TEST_F(CacheCopyTest, ALeftoverPartFileDoesNotBlockTheNextWrite) {
  ScratchConfigHome::write_file(part(), "stale");
  ASSERT_TRUE(write("fresh").ok());
  EXPECT_EQ(read(), "fresh");
  EXPECT_FALSE(fs::exists(part()));
}

TEST_F(CacheCopyTest, ReadWriteAndClearRunOffTheMainThreadAndTheTagAtOnce) {
  const std::vector<std::pair<const char*, Runs>> cases = {
      {"pellam_cache_read", Runs::runtime},
      {"pellam_cache_write", Runs::runtime},
      {"pellam_cache_clear", Runs::runtime},
      // Only reads the settings file, and every poll asks for it first.
      {"pellam_cache_tag", Runs::at_once},
  };
  for (const auto& [name, runs] : cases) {
    const Command* command = table_.find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->runs, runs) << name;
  }
}

// Runtime calls may run side by side on the dispatcher's workers. Each call clears a leftover
// part file first, so without running one at a time a read removes a write's part file before
// its rename (the write fails) and two writes interleave in one part file.
TEST_F(CacheCopyTest, CallsSideBySideNeverFailNorMixTheirTexts) {
  const json presented = tag();
  std::vector<std::string> texts;
  for (int writer = 0; writer < 4; ++writer) {
    for (int round = 0; round < 20; ++round) {
      texts.push_back(std::string(40000, static_cast<char>('a' + writer)) + std::to_string(round));
    }
  }
  const std::set<std::string> written(texts.begin(), texts.end());
  std::vector<std::string> failures[8];
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        if (t < 4) {
          const Outcome outcome =
              run("pellam_cache_write", {{"text", texts[t * 20 + round]}, {"tag", presented}});
          if (!outcome.ok()) failures[t].push_back("write: " + outcome.refusal());
        } else {
          const Outcome outcome = run("pellam_cache_read");
          if (!outcome.ok()) {
            failures[t].push_back("read: " + outcome.refusal());
          } else if (!outcome.value().is_null() &&
                     written.count(outcome.value().get<std::string>()) == 0) {
            failures[t].push_back("read a text nobody wrote");
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& list : failures) EXPECT_TRUE(list.empty()) << list.front();
  EXPECT_EQ(written.count(read().get<std::string>()), 1u);
  EXPECT_FALSE(fs::exists(part()));
}

TEST_F(CacheCopyTest, ClearRemovesTheCopyAndIsFineWithoutOne) {
  const Outcome nothing = run("pellam_cache_clear");
  EXPECT_TRUE(nothing.ok()) << nothing.refusal();
  EXPECT_EQ(nothing.value(), nullptr);

  ASSERT_TRUE(write("x").ok());
  ScratchConfigHome::write_file(part(), "stale");
  EXPECT_TRUE(run("pellam_cache_clear").ok());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_EQ(read(), nullptr);
}

TEST_F(CacheCopyTest, ClearReportsAFailureOtherThanNotFound) {
  fs::create_directories(file() / "inside");  // a folder where the file should be
  const Outcome outcome = run("pellam_cache_clear");
  EXPECT_FALSE(outcome.ok());
  EXPECT_FALSE(outcome.refusal().empty());
}

TEST_F(CacheCopyTest, TheSizeLimitIsExactAndTheOldCopySurvivesARefusal) {
  const std::string largest(cache::kMaxEntryBytes, 'a');
  ASSERT_EQ(largest.size(), 67108864u);
  ASSERT_TRUE(write(largest).ok());
  EXPECT_EQ(read(), largest);

  ScratchConfigHome::write_file(part(), "stale");
  const Outcome refused = write(largest + "a");
  EXPECT_EQ(refused.refusal(), cache::kTooLarge);
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_EQ(read(), largest);
}

TEST_F(CacheCopyTest, AnEntryThatEscapingWouldPushPastTheFileLimitIsRefused) {
  // Under the entry limit, but every quote doubles once written as JSON: such a file would
  // be thrown away unread, so the write must not claim success.
  ASSERT_TRUE(write("kept").ok());
  const Outcome refused = write(std::string(cache::kMaxEntryBytes / 2 + 1024, '"'));
  EXPECT_EQ(refused.refusal(), cache::kTooLarge);
  EXPECT_EQ(read(), "kept");
}

TEST_F(CacheCopyTest, OversizedFilesAreNeverParsed) {
  const std::string t = tag().get<std::string>();
  const std::string wrapping = "{\"tokenTag\":\"" + t + "\",\"entry\":\"\"}";
  // An entry one byte over its limit, in a file that is still under the file limit.
  std::string file_bytes = wrapping;
  file_bytes.insert(file_bytes.size() - 2, std::string(cache::kMaxEntryBytes + 1, 'b'));
  ASSERT_LE(file_bytes.size(), cache::kMaxFileBytes);
  ScratchConfigHome::write_file(file(), file_bytes);
  EXPECT_EQ(read(), nullptr);
  EXPECT_FALSE(fs::exists(file()));

  ScratchConfigHome::write_file(file(), wrapping + std::string(cache::kMaxFileBytes, ' '));
  EXPECT_EQ(read(), nullptr);
  EXPECT_FALSE(fs::exists(file()));
}

// The copy read ahead at start answers the first read only while it still stands for the
// file on disk and the sign-in; any change in between is read afresh, with the usual removals.
TEST_F(CacheCopyTest, AReadAheadAnswersOnlyWhileFileAndSignInAreUnchanged) {
  const auto rewrite = [&](const std::string& contents) {
    // Another process of the application saving in its own way: a new file in place.
    const fs::path aside = home_.folder() / "aside.json";
    {
      std::ofstream out(aside, std::ios::binary);
      out << contents;
    }
    fs::rename(aside, file());
  };
  struct Case {
    const char* what;
    std::function<void()> between;  // what happens after the read-ahead, before the read
    json expected;
    bool file_left;
  };
  const std::string tag_a = cache::current_tag().value();
  const std::vector<Case> cases = {
      {"nothing", [] {}, "first", true},
      {"a later save", [&] { ASSERT_TRUE(write("second").ok()); }, "second", true},
      {"another process's copy", [&] { rewrite(R"({"tokenTag":")" + tag_a + R"(","entry":"other"})"); },
       "other", true},
      {"the same length changed in place",
       [&] {
         const auto when = fs::last_write_time(file());
         {
           std::fstream edit(file(), std::ios::in | std::ios::out | std::ios::binary);
           edit.seekp(-3, std::ios::end);
           edit << "X";
         }
         // File times move in clock ticks of a few milliseconds; this edit comes a second on.
         fs::last_write_time(file(), when + std::chrono::seconds(1));
       },
       "firsX", true},
      {"another sign-in", [&] { sign_in("token-b"); }, nullptr, false},
      {"a sign-out", [&] { sign_out(); }, nullptr, false},
      {"a clear", [&] { ASSERT_TRUE(run("pellam_cache_clear").ok()); }, nullptr, false},
  };
  for (const Case& c : cases) {
    sign_in("token-a");
    ASSERT_TRUE(write("first").ok()) << c.what;
    std::optional<cache::ReadAhead> ahead = cache::read_ahead_at(home_.folder(), cache::current_tag());
    ASSERT_TRUE(ahead.has_value()) << c.what;
    EXPECT_EQ(ahead->entry, "first") << c.what;
    c.between();
    const std::optional<std::string> read =
        cache::read_copy_at(home_.folder(), cache::current_tag(), std::move(ahead));
    EXPECT_EQ(read ? json(*read) : json(nullptr), c.expected) << c.what;
    EXPECT_EQ(fs::exists(file()), c.file_left) << c.what;
  }
}

// Reading ahead changes nothing on disk, whatever it finds: the removals are the page's read's.
TEST_F(CacheCopyTest, AReadAheadLeavesEveryFileWhereItIs) {
  ASSERT_TRUE(write("kept").ok());
  { std::ofstream(part()) << "left by a crash"; }
  EXPECT_TRUE(cache::read_ahead_at(home_.folder(), cache::current_tag()).has_value());
  EXPECT_TRUE(fs::exists(part()));
  sign_in("token-b");
  EXPECT_FALSE(cache::read_ahead_at(home_.folder(), cache::current_tag()).has_value());
  EXPECT_FALSE(cache::read_ahead_at(home_.folder(), std::nullopt).has_value());
  EXPECT_TRUE(fs::exists(file()));  // foreign, but only the page's read removes it
  EXPECT_TRUE(fs::exists(part()));
  EXPECT_EQ(read(), nullptr);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(part()));
}

TEST(CacheFolder, AFolderThatCannotBeMadeRefusesReadWriteAndClear) {
  ScratchConfigHome home;
  ASSERT_FALSE(signin::set("accountToken", "token-a"));
  const std::string tag = cache::current_tag().value();
  const fs::path blocker = home.folder().parent_path() / "not-a-folder";
  ScratchConfigHome::write_file(blocker, "x");
  const std::string saved = ::getenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);  // the settings folder would be inside a file

  CommandTable table;
  add_cache_commands(table);
  HostState state;
  auto run = [&](const char* name, const json& args) {
    return table.find(name)->handler(std::get<Args>(CommandTable::convert(*table.find(name), args)), state);
  };
  EXPECT_FALSE(run("pellam_cache_read", json::object()).ok());
  EXPECT_FALSE(run("pellam_cache_clear", json::object()).ok());
  // Nobody is signed in as far as this folder goes, so the write stops at the first step.
  EXPECT_EQ(run("pellam_cache_write", {{"text", "x"}, {"tag", tag}}).refusal(), cache::kSignInFirst);
  EXPECT_EQ(run("pellam_cache_tag", json::object()).value(), nullptr);
  ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST(SignInTag, IsStableAcrossProcessesAndDiffersForNearbyTokens) {
  const std::string tag = cache::sign_in_tag("device-token-1");
  // Worked out once with sha256sum over the label and the token: a build whose tags differ
  // would throw away every copy kept by the one before as foreign.
  EXPECT_EQ(tag, "5a4f5293a68eb4488c4e018bb43415f296ffe272e9012132b3bd46bf54079c35");
  EXPECT_EQ(cache::sign_in_tag("device-token-1"), tag);
  EXPECT_EQ(tag.find("device-token-1"), std::string::npos);

  for (const char* near : {"device-token-2", "Device-token-1", "device-token-1 ", "device-token-"}) {
    EXPECT_NE(cache::sign_in_tag(near), tag) << near;
  }

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string theirs = cache::sign_in_tag("device-token-1");
    [[maybe_unused]] ssize_t n = ::write(pipe_ends[1], theirs.data(), theirs.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  char buffer[128] = {};
  const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), tag);
}

}  // namespace
}  // namespace host
