// The commands the window side lends its toolkit to: saving through the dialog (with a
// stand-in dialog), About, and the caption commands.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/native_services.h"
#include "app/host/tests/support/command_call.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as written. A file that cannot be opened reads as empty
// text, so comparing it with the expected contents fails without an exception.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory of its own for each instance, removed with everything in it when the instance goes
// out of scope.
class Scratch {
 public:
  Scratch() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer; afterwards
    // the same string holds the path of the new directory.
    std::string pattern = (fs::temp_directory_path() / "evrin-native-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
  }
  ~Scratch() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// A save dialog that answers what the test tells it and records what it was asked.
struct FakeDialog {
  std::vector<SaveDialogRequest> asked;
  // Stays in force until a test assigns another answer, so several saves in a row can get the same
  // one.
  SaveDialogAnswer next;
};

// Runs save_text_file from the full command table against the fake dialog. The state points at
// services_ and the dialog lambda captures the fixture, so both rely on members that live as long
// as the test does.
class SaveTextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    add_all_commands(table_);
    services_.save_dialog = [this](const SaveDialogRequest& request) {
      dialog_.asked.push_back(request);
      return dialog_.next;
    };
    // Without this pointer the command has no dialog to open and refuses, as
    // SaveTextFileWithoutDialog shows.
    state_.native = &services_;
  }
  // The outcome comes back directly, with no main queue to drain, so a test can look at the
  // dialog's record and the file right after the call.
  Outcome save(const std::string& name, const std::string& contents) {
    return host_test::call_command(table_, "save_text_file",
                                   {{"suggestedName", name}, {"contents", contents}}, state_);
  }

  CommandTable table_;
  NativeServices services_;
  HostState state_;
  FakeDialog dialog_;
  Scratch scratch_;
};

TEST_F(SaveTextFile, WritesTheChosenFileAndAnswersItsPath) {
  const fs::path target = scratch_.root() / "board.csv";
  // The old text is longer than the 8 bytes that replace it, so a write that failed to truncate
  // would leave a tail and break the comparison below.
  std::ofstream(target) << "old contents that are longer than the new ones";
  dialog_.next = ChosenFile{target.string(), ""};
  Outcome outcome = save("Sprint 4: planning.csv", "a,b\n1,2\n");
  ASSERT_TRUE(outcome.ok()) << outcome.refusal();
  EXPECT_EQ(outcome.value(), target.string());
  EXPECT_EQ(read(target), "a,b\n1,2\n");  // the whole content replaced
  ASSERT_EQ(dialog_.asked.size(), 1u);
  // The suggested name is cleaned before the dialog sees it: the colon goes and the space after it
  // stays.
  EXPECT_EQ(dialog_.asked[0].name, "Sprint 4 planning.csv");
}

TEST_F(SaveTextFile, TheNextDialogOpensWhereTheLastFileWent) {
  fs::create_directories(scratch_.root() / "first");
  dialog_.next = ChosenFile{(scratch_.root() / "first" / "a.csv").string(), ""};
  ASSERT_TRUE(save("a.csv", "1").ok());
  dialog_.next = std::monostate{};  // cancelled: the remembered folder stays
  Outcome cancelled = save("b.csv", "2");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled.value().is_null());
  // The dialog still answers with a cancel, so this call writes nothing; it is here to record
  // which folder the third request offers.
  ASSERT_TRUE(save("c.csv", "3").ok());
  ASSERT_EQ(dialog_.asked.size(), 3u);
  EXPECT_EQ(dialog_.asked[1].folder, (scratch_.root() / "first").string());
  EXPECT_EQ(dialog_.asked[2].folder, (scratch_.root() / "first").string());
  EXPECT_FALSE(fs::exists(scratch_.root() / "first" / "b.csv"));
  // Once that folder is gone the dialog falls back to the person's own folders.
  fs::remove_all(scratch_.root() / "first");
  // Still cancelled. The folder offered now depends on the machine, so the check below asks only
  // that it is no longer the removed one.
  ASSERT_TRUE(save("d.csv", "4").ok());
  EXPECT_NE(dialog_.asked[3].folder, (scratch_.root() / "first").string());
}

TEST_F(SaveTextFile, SizeLimit) {
  dialog_.next = std::monostate{};
  // The limit is inclusive: 33554432 bytes (32 times 1024 times 1024) still reach the dialog, and
  // one byte more is refused. The dialog cancels, so no file of that size is written.
  Outcome at_limit = save("big.csv", std::string(33554432, 'x'));
  EXPECT_TRUE(at_limit.ok()) << at_limit.refusal();
  EXPECT_EQ(dialog_.asked.size(), 1u);
  Outcome over = save("big.csv", std::string(33554433, 'x'));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.refusal(), "that is too much text to save as one file");
  EXPECT_EQ(dialog_.asked.size(), 1u);  // no dialog for text that is refused
}

TEST_F(SaveTextFile, AddressesAndFailures) {
  // The space in this name tests address decoding. The first row writes it as %20 and the second
  // leaves it as it is, and both must end at this same path.
  const fs::path local = scratch_.root() / "from address.csv";
  struct Case {
    const char* name;
    SaveDialogAnswer answer;
    std::optional<std::string> written;  // the path answered and written, or nullopt: refused
    std::string refusal_starts;
  } cases[] = {
      {"local address", ChosenFile{"", "file://" + scratch_.root().string() + "/from%20address.csv"},
       local.string(), ""},
      {"localhost address", ChosenFile{"", "file://localhost" + local.string()}, local.string(), ""},
      {"another host", ChosenFile{"", "file://server.example/share/x.csv"}, std::nullopt, ""},
      {"not a file address", ChosenFile{"", "sftp://host/x.csv"}, std::nullopt, ""},
      {"dialog failed", DialogFailure{"No dialog for you."}, std::nullopt, "No dialog for you."},
      {"missing folder", ChosenFile{(scratch_.root() / "no" / "such.csv").string(), ""}, std::nullopt,
       "could not write " + (scratch_.root() / "no" / "such.csv").string() + ": "},
  };
  for (const auto& c : cases) {
    // Each row has to make the file itself; otherwise the text written by the first row would
    // satisfy the read in the second.
    fs::remove(local);
    dialog_.next = c.answer;
    Outcome outcome = save("x.csv", "text");
    if (c.written) {
      ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.refusal();
      // The answer is the plain decoded path, even when the dialog gave an address.
      EXPECT_EQ(outcome.value(), *c.written) << c.name;
      EXPECT_EQ(read(*c.written), "text") << c.name;
    } else {
      ASSERT_FALSE(outcome.ok()) << c.name;
      EXPECT_FALSE(outcome.refusal().empty()) << c.name;
      EXPECT_TRUE(outcome.refusal().starts_with(c.refusal_starts)) << c.name << ": " << outcome.refusal();
      if (c.refusal_starts.ends_with(": ")) {
        // The system's own description follows.
        EXPECT_GT(outcome.refusal().size(), c.refusal_starts.size()) << c.name;
      }
    }
  }
}

TEST(SaveTextFileWithoutDialog, RefusedSoThePageCopiesInstead) {
  CommandTable table;
  add_all_commands(table);
  HostState state;
  Outcome outcome = host_test::call_command(table, "save_text_file",
                                            {{"suggestedName", "a.csv"}, {"contents", "x"}}, state);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(table.find("save_text_file")->runs, Runs::runtime);
}

TEST(AboutInfo, TheRecordWithTheFramework) {
  CommandTable table;
  add_all_commands(table);
  NativeServices services;
  // Must come back unchanged in the record, which shows that the command takes the framework
  // version from the services.
  services.framework = "2.46.0";
  HostState state;
  state.native = &services;
  Outcome outcome = host_test::call_command(table, "about_info", json::object(), state);
  ASSERT_TRUE(outcome.ok());
  std::vector<std::string> names;
  // Collected in iteration order, so the comparison covers the order of the members as well as
  // their presence. The expected list is not alphabetical, so it holds only while the JSON type
  // keeps insertion order.
  for (const auto& item : outcome.value().items()) names.push_back(item.key());
  EXPECT_EQ(names, (std::vector<std::string>{"app", "version", "suiteVersion", "release", "build",
                                             "commit", "commitDate", "modified", "gitState",
                                             "built", "target", "profile", "framework"}));
  EXPECT_EQ(outcome.value()["app"], "Pellam");
  // Written out in full, so it has to change together with the version the command reports.
  EXPECT_EQ(outcome.value()["version"], "0.8.0");
  EXPECT_EQ(outcome.value()["framework"], "2.46.0");
}

TEST(CaptionCommands, Answers) {
  CommandTable table;
  add_all_commands(table);
  HostState state;
  struct Case {
    const char* name;
    json args;
    bool ok;
    // Compared only for rows that succeed, where nullptr means the command answers JSON null.
    json value;
  } cases[] = {
      {"titlebar_default", json::object(), true, true},
      {"titlebar_max_hovered", json::object(), true, false},
      {"titlebar_set_max_button", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4.5}}, true, nullptr},
      {"titlebar_set_max_button", {{"x", 1}, {"y", 2}, {"width", 3}}, false, nullptr},
      // No window to take the caption from.
      {"titlebar_install", json::object(), false, nullptr},
  };
  for (const auto& c : cases) {
    Outcome outcome = host_test::call_command(table, c.name, c.args, state);
    EXPECT_EQ(outcome.ok(), c.ok) << c.name << " " << c.args;
    if (c.ok) {
      EXPECT_EQ(outcome.value(), c.value) << c.name;
    }
  }
}

TEST(CaptionCommands, InstallGoesToTheWindowAndReportsItsFailure) {
  CommandTable table;
  add_all_commands(table);
  NativeServices services;
  void* seen = nullptr;
  std::optional<std::string> failure;
  // Captures failure by reference, so assigning it between the two calls changes what the second
  // one reports. An empty optional means the controls were installed; a text becomes the refusal
  // word for word.
  services.install_controls = [&](void* window) {
    seen = window;
    return failure;
  };
  // The callback only records the pointer it is given, so the address of an int can serve as the
  // window.
  int window = 0;
  HostState state;
  state.native = &services;
  state.window = &window;
  Outcome ok = host_test::call_command(table, "titlebar_install", json::object(), state);
  EXPECT_TRUE(ok.ok());
  EXPECT_TRUE(ok.value().is_null());
  EXPECT_EQ(seen, &window);
  failure = "The window has no toolkit window.";
  Outcome refused = host_test::call_command(table, "titlebar_install", json::object(), state);
  EXPECT_EQ(refused.refusal(), "The window has no toolkit window.");
}

// Sets environment variables for one test and puts them back.
class Env {
 public:
  // An empty optional removes the variable, which is not the same as setting it to empty text. The
  // name is kept as a pointer until the destructor runs, so it must outlive this object, as a
  // string literal does.
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = ::getenv(name);
    // Copies the old value before the change, because the text getenv points to may not survive a
    // later setenv or unsetenv.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
  }
  ~Env() {
    // Undone newest first, so a variable set twice ends at its first value: going from A to B to C
    // saves A, then B, and putting back B and then A leaves A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first, it->second->c_str(), 1); else ::unsetenv(it->first);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(TitlebarAppearance, ReadsKwinrcAndTheToolkit) {
  Scratch scratch;
  // Sets just the left side. The KDE row expects X to come out as close before the colon, and the
  // right side, which the file does not mention, as minimize,maximize,close.
  std::ofstream(scratch.root() / "kwinrc") << "[org.kde.kdecoration2]\nButtonsOnLeft=X\n";
  CommandTable table;
  add_all_commands(table);
  NativeServices services;
  services.toolkit_facts = [] {
    return platform::ToolkitFacts{"appmenu:close", {{"close", "data:image/png;base64,AA=="}}};
  };
  // On KDE the layout follows kwinrc even though the toolkit offers its own. On GNOME the
  // toolkit's layout is used as it stands, or the default when there are no services to ask.
  struct Case {
    const char* desktop;
    bool toolkit;
    const char* layout;
    const char* style;
  } cases[] = {
      {"KDE", true, "close:minimize,maximize,close", "breeze"},
      {"GNOME", true, "appmenu:close", "adwaita"},
      {"GNOME", false, ":minimize,maximize,close", "adwaita"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the variables are back to their old values before the
    // next row sets them.
    Env env;
    env.set("XDG_CURRENT_DESKTOP", c.desktop);
    // Points the lookup at the scratch kwinrc, so the settings of whoever runs the test cannot
    // change the result.
    env.set("XDG_CONFIG_HOME", scratch.root().string());
    HostState state;
    if (c.toolkit) state.native = &services;
    Outcome outcome = host_test::call_command(table, "titlebar_appearance", json::object(), state);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value()["layout"], c.layout) << c.desktop;
    EXPECT_EQ(outcome.value()["style"], c.style) << c.desktop;
    // The icons come from the toolkit on either desktop: its single close icon when services are
    // present, none otherwise.
    EXPECT_EQ(outcome.value()["icons"].size(), c.toolkit ? 1u : 0u) << c.desktop;
  }
  // Without HOME or XDG_CONFIG_HOME nothing is read and nothing fails.
  Env env;
  env.set("XDG_CURRENT_DESKTOP", "KDE");
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  HostState state;
  Outcome outcome = host_test::call_command(table, "titlebar_appearance", json::object(), state);
  ASSERT_TRUE(outcome.ok());
  // With no folder to find kwinrc in, KDE gets the same layout as GNOME without a toolkit, and the
  // close button on the left is gone.
  EXPECT_EQ(outcome.value()["layout"], ":minimize,maximize,close");
}

}  // namespace
}  // namespace host
