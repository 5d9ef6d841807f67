/*
 * Checks how a proposed file name is cleaned and shortened, which folder a save starts in, and how
 * the last chosen folder is remembered. The name tests work on strings alone. The start folder
 * tests need real directories, so their fixture builds a small tree on disk and removes it
 * afterwards.
 */
#include "components/platform/src/save_folder.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Only the part after the last slash or backslash is kept, so "board/" leaves nothing. A name with
// nothing left after cleaning gets the fixed fallback name.
TEST(SuggestedFileName, Cleaned) {
  struct Case {
    std::string given;
    std::string expected;
  } cases[] = {
      {"Sprint 4: planning.csv", "Sprint 4 planning.csv"},
      {"a/b\\c.csv", "c.csv"},
      {"...", "evrinpellam.csv"},
      {"   ", "evrinpellam.csv"},
      {"board/", "evrinpellam.csv"},
      {"", "evrinpellam.csv"},
      {" .hidden. ", "hidden"},
      {"<a>|b?*\"c\".csv", "abc.csv"},
      {"tab\there\x7f.csv", "tabhere.csv"},
      {"Caf\xC3\xA9 \xC3\xBC\xCE\xB4.csv", "Caf\xC3\xA9 \xC3\xBC\xCE\xB4.csv"},  // letters of any script stay
      {"c1\xC2\x85x.csv", "c1x.csv"},                                           // U+0085 is a control
      {"\xC2\xA0 name.csv \xE2\x80\x83", "name.csv"},                           // Unicode spaces trimmed
      {". . x . .", ". x ."},  // one pass each: white space, dots, white space
      {"bad\xFF.csv", "bad\xEF\xBF\xBD.csv"},                                   // not UTF-8: U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(platform::suggested_file_name(c.given), c.expected) << c.given;
}

TEST(SuggestedFileName, CutAtOneHundredCharacters) {
  EXPECT_EQ(platform::suggested_file_name(std::string(150, 'a')), std::string(100, 'a'));
  // Characters, not bytes: 150 two-byte letters keep 100 letters (200 bytes).
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "\xC3\xA9";
  std::string cut = platform::suggested_file_name(accented);
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(g_utf8_strlen(cut.c_str(), -1), 100);
  // No extension is forced back on.
  EXPECT_EQ(platform::suggested_file_name(std::string(98, 'b') + ".csv"), std::string(98, 'b') + ".c");
}

// SetUp and TearDown run around each test, so a test gets a fresh tree.
class StartFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test programs running at the same time from sharing, and deleting,
    // one tree.
    root = fs::temp_directory_path() / ("evrin-start-folder-" + std::to_string(::getpid()));
    fs::create_directories(root / "last");
    fs::create_directories(root / "docs");
    fs::create_directories(root / "home");
    // The unnamed stream closes at the end of the statement, so the file is on disk before the
    // test body starts.
    std::ofstream(root / "file") << "x";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(StartFolder, FirstExistingFolderWins) {
  const auto last = root / "last", docs = root / "docs", home = root / "home";
  // SetUp never creates "gone", and "file" is a regular file, so start_folder has to pass over
  // both.
  const auto gone = root / "gone", file = root / "file";
  struct Case {
    const char* name;
    // The candidates stand in order of preference. nullopt as a candidate means the folder is not
    // known, and as the expected value that none of the three is an existing directory.
    std::optional<fs::path> last, documents, home, expected;
  } cases[] = {
      {"remembered folder first", last, docs, home, last},
      {"first save of a run", std::nullopt, docs, home, docs},
      {"remembered folder removed since", gone, docs, home, docs},
      {"no documents folder", std::nullopt, gone, home, home},
      {"documents not reported", std::nullopt, std::nullopt, home, home},
      {"a file is not a folder", file, file, home, home},
      {"nothing usable", gone, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::start_folder(c.last, c.documents, c.home), c.expected) << c.name;
  }
}

TEST(FolderMemory, RemembersTheParentOfTheLastChoice) {
  platform::FolderMemory memory;
  EXPECT_EQ(memory.last(), std::nullopt);  // every run starts with nothing
  memory.remember_folder_of("/tmp/a/board.csv");
  EXPECT_EQ(memory.last(), fs::path("/tmp/a"));
  memory.remember_folder_of("/srv/b/other.csv");
  EXPECT_EQ(memory.last(), fs::path("/srv/b"));
  memory.remember_folder_of("bare.csv");  // no parent: unchanged
  EXPECT_EQ(memory.last(), fs::path("/srv/b"));
}

}  // namespace
