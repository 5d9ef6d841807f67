// Which page file answers an address below /pellam/.
#include "server/src/static_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Builds a fresh folder for each test, with page/ as the served folder. secret.txt lies beside it,
// so the cases that climb out aim at a file that exists and cannot pass merely because nothing is
// there.
class PageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/suite-pages-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root = tmpl;
    std::filesystem::create_directories(root + "/page/data");
    std::filesystem::create_directories(root + "/page/tests/data");
    for (const char* f : {"/page/index.html", "/page/main.js", "/page/data/store.js", "/secret.txt",
                          "/page/tests/data/store.test.js"})
      std::ofstream(root + f) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string root;
};

TEST_F(PageFiles, AnswersFilesTheFrontPageOrNothing) {
  const std::string page = root + "/page";
  // rest is the address after the /pellam/ prefix. The cases tell two kinds apart: b/4/work names
  // no file and gets the front page, while b/4/gone.js looks like a file and gets nothing. A
  // script asked from a deeper address is found by its trailing part, so b/4/main.js gives
  // main.js.
  struct Case {
    const char* what;
    std::string rest;
    std::string file;  // below the page folder; "" for nothing
  } cases[] = {
      {"the front page", "", "index.html"},
      {"a script", "main.js", "main.js"},
      {"a module in a folder", "data/store.js", "data/store.js"},
      {"a board address", "b/4/work", "index.html"},
      {"a task address", "b/4/t/9", "index.html"},
      {"the settings address", "settings", "index.html"},
      {"a script asked from a board address", "b/4/main.js", "main.js"},
      {"a module asked from a task address", "b/4/t/data/store.js", "data/store.js"},
      {"a missing script", "gone.js", ""},
      {"a missing script below a board address", "b/4/gone.js", ""},
      {"a way out of the folder", "../secret.txt", ""},
      {"a way out below a board address", "b/4/../../../secret.txt", ""},
      {"an encoded way out, already decoded", "data/../../secret.txt", ""},
      {"a test of the page", "tests/data/store.test.js", ""},
      {"a test asked from a board address", "b/4/tests/data/store.test.js", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = suite::page_file_for(page, c.rest);
    if (c.file.empty()) {
      // The streamed *got is evaluated only when the expectation fails, which is when got holds a
      // value.
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      ASSERT_TRUE(got.has_value());
      // The expected path is resolved as well, so a temporary folder reached through a symbolic
      // link still compares equal.
      EXPECT_EQ(std::filesystem::path(*got), std::filesystem::weakly_canonical(page + "/" + c.file));
    }
  }
}

// The upper-case JS shows that the case of an extension does not matter, and blob that a name
// without one falls back to plain bytes.
TEST(PageTypes, ScriptsStylesAndImages) {
  EXPECT_EQ(suite::mime_type_for("a/b.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(suite::mime_type_for("x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(suite::mime_type_for("mark.svg"), "image/svg+xml");
  EXPECT_EQ(suite::mime_type_for("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(suite::mime_type_for("blob"), "application/octet-stream");
}

}  // namespace
