/*
 * Checks the About record at two levels. The AboutRecord tests call record() and about() in
 * process and look at member order and at the fallbacks for bad facts. The BuildFacts tests run
 * the CMake script that gathers the facts against a throwaway source folder, once without git,
 * once with a recorded commit and once as a real git tree, and read back the JSON it writes. They
 * need cmake, git and a shell on the machine.
 */
#include "components/about/src/about.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> member_names(const nlohmann::ordered_json& record) {
  std::vector<std::string> names;
  for (const auto& item : record.items()) names.push_back(item.key());
  return names;
}

// The full member list in its promised order; comparing whole vectors catches a missing, extra or
// moved member alike.
const std::vector<std::string> kOrder = {"app", "version", "suiteVersion", "release", "build",
                                         "commit", "commitDate", "modified", "gitState", "built",
                                         "target", "profile", "framework"};

TEST(AboutRecord, MembersInOrder) {
  // A plain json object sorts its keys, so the expected order can come only from record(), not
  // from the facts.
  json facts = {{"target", "t"}, {"modified", true}, {"suiteVersion", "0.8.0"}, {"build", "7"},
                {"profile", "release"}, {"gitState", "clean, from git"}, {"release", "0.8.0-r19"},
                {"commit", "abc"}, {"commitDate", "2026-01-02T03:04:05Z"}, {"built", "b"}};
  auto record = about::record(facts, "Pellam", "0.8.0", "2.44");
  EXPECT_EQ(member_names(record), kOrder);
  EXPECT_EQ(record["app"], "Pellam");
  EXPECT_EQ(record["modified"], true);
  EXPECT_EQ(record["release"], "0.8.0-r19");
  EXPECT_EQ(record["framework"], "2.44");
}

TEST(AboutRecord, MissingOrWrongFactsAreEmpty) {
  // Three kinds of bad input: no object at all, an object without members, and members of the
  // wrong type. The number 5 must not become the text "5", nor the string "yes" count as true.
  for (const json& facts : {json(nullptr), json::object(), json{{"build", 5}, {"modified", "yes"}}}) {
    auto record = about::record(facts, "Pellam", "0.8.0", "x");
    EXPECT_EQ(member_names(record), kOrder) << facts;
    EXPECT_EQ(record["build"], "") << facts;
    EXPECT_EQ(record["modified"], false) << facts;
  }
}

TEST(AboutRecord, ThisBuildsFacts) {
  // The suite version checked below comes from the compiled-in facts, not from the version passed
  // here, so that expectation has to move along with the suite's version.
  auto record = about::about("Pellam", "0.8.0", "fw");
  EXPECT_EQ(member_names(record), kOrder);
  EXPECT_EQ(record["suiteVersion"], "0.8.0");
  EXPECT_TRUE(record["built"].get<std::string>().ends_with("Z")) << record["built"];
  EXPECT_FALSE(record["target"].get<std::string>().empty());
  EXPECT_FALSE(record["gitState"].get<std::string>().empty());
}

// Runs the build's fact-gathering script on a source folder and reads what it wrote.
json gather(const fs::path& source, const std::string& extra = "") {
  // The output goes beside the source folder, not into it, so that it adds no file to the tree
  // being examined.
  fs::path out = source.parent_path() / "facts.json";
  // cmake wants its -D definitions ahead of -P, which is why the extra ones are put in before the
  // script. EVRIN_SOURCE_DIR must be a string literal, as it is joined to its neighbours at
  // compile time.
  std::string command = "cmake -DSOURCE_DIR='" + source.string() + "' -DJSON_OUT='" + out.string() +
                        "' -DVERSION=0.8.0 -DTARGET=x86_64-unknown-linux-gnu -DPROFILE=release " +
                        extra + " -P '" EVRIN_SOURCE_DIR "/components/about/build_facts.cmake' >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // Unreadable output comes back as a discarded value instead of an exception; the test can then
  // fail on its own checks.
  return json::parse(text.str(), nullptr, false);
}

class BuildFacts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, so each relies on TearDown() having emptied it.
    root = fs::temp_directory_path() / ("evrin-about-" + std::to_string(::getpid()));
    fs::create_directories(root / "src");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(BuildFacts, OutsideGitSaysSo) {
  // The temporary folder must not itself lie inside a git tree, or git would find that one.
  // Version 0.8.0 with batch 19 gives the release 0.8.0-r19.
  json facts = gather(root / "src", "-DRELEASE_BATCH=19");
  ASSERT_TRUE(facts.is_object());
  EXPECT_TRUE(facts["gitState"].get<std::string>().starts_with("git failed")) << facts;
  EXPECT_EQ(facts["commit"], "");
  EXPECT_EQ(facts["build"], "");
  EXPECT_EQ(facts["commitDate"], "");
  EXPECT_EQ(facts["modified"], false);
  EXPECT_EQ(facts["release"], "0.8.0-r19");
  EXPECT_EQ(facts["suiteVersion"], "0.8.0");
  EXPECT_EQ(facts["target"], "x86_64-unknown-linux-gnu");
  EXPECT_EQ(facts["profile"], "release");
  EXPECT_TRUE(facts["built"].get<std::string>().ends_with("Z"));
}

TEST_F(BuildFacts, RecordedCommitOfAnUnpackedTree) {
  // Three lines in this order: commit, commit date, build number. The number stays text in the
  // facts.
  std::ofstream(root / "src" / ".release-commit") << "0123abcd\n2026-05-01T10:00:00Z\n412\n";
  json facts = gather(root / "src");
  EXPECT_EQ(facts["gitState"], "clean, from .release-commit");
  EXPECT_EQ(facts["commit"], "0123abcd");
  EXPECT_EQ(facts["commitDate"], "2026-05-01T10:00:00Z");
  EXPECT_EQ(facts["build"], "412");
  EXPECT_EQ(facts["release"], "");  // a development build
}

TEST_F(BuildFacts, FromAGitTree) {
  const std::string src = (root / "src").string();
  // Name and address are given on the command line so the commits work without any git
  // configuration. Two empty commits make the build number 2.
  std::string setup = "cd '" + src + "' && git init -q && git -c user.name=t -c user.email=t@t "
                      "commit -q --allow-empty -m one && git -c user.name=t -c user.email=t@t "
                      "commit -q --allow-empty -m two";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  json facts = gather(root / "src");
  EXPECT_EQ(facts["gitState"], "clean, from git");
  EXPECT_EQ(facts["build"], "2");
  EXPECT_EQ(facts["commit"].get<std::string>().size(), 12u);
  EXPECT_FALSE(facts["commitDate"].get<std::string>().empty());
  std::ofstream(root / "src" / "tracked") << "a";
  // Staging the new file is enough to count as modified; no further commit is made.
  ASSERT_EQ(std::system(("cd '" + src + "' && git add tracked").c_str()), 0);
  facts = gather(root / "src");
  EXPECT_EQ(facts["modified"], true);
  EXPECT_EQ(facts["gitState"], "modified, from git");
}

}  // namespace
