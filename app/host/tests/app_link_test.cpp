// The program's command line: nothing, or one link that passes the host's screen. What the
// link then names is the page's to read; the host keeps out only what cannot be a link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host/src/window/app_link.h"

namespace host {
namespace {

TEST(ScreenLink, Table) {
  const std::string longest = "evrinpellam://b/" + std::string(kMaxLinkLength - 16, 'a');
  struct Case {
    std::string text;
    bool passes;
  } cases[] = {
      {"evrinpellam://b/b1/t/t1", true},
      {"evrinpellam://b/b1", true},
      {"EvrinPellam://b/b1", true},  // a scheme is read without regard to case
      {"evrinpellam:", true},        // the page refuses it; the host only screens
      {longest, true},
      {longest + "a", false},
      {"evrinpellam", false},
      {"evrinpellan://b/b1", false},
      {"https://office.evrin.example/pellam/b/b1", false},
      {"javascript:alert(1)", false},
      {" evrinpellam://b/b1", false},
      {"evrinpellam://b/b1 ", false},
      {"evrinpellam://b/b\n1", false},
      {"evrinpellam://b/b\t1", false},
      {"evrinpellam://b/\x7f", false},
      {"evrinpellam://b/caf\xc3\xa9", false},  // a link carries its text percent-encoded
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(screen_link(c.text), c.passes) << c.text;
}

TEST(ReadLaunch, TakesNothingOrOneLink) {
  struct Case {
    std::vector<const char*> argv;
    bool accepted;
    std::string link;
  } cases[] = {
      {{"evrinpellam"}, true, ""},
      {{"evrinpellam", "evrinpellam://b/b1/t/t1"}, true, "evrinpellam://b/b1/t/t1"},
      {{"evrinpellam", "evrinpellam://b/b1", "evrinpellam://b/b2"}, false, ""},
      {{"evrinpellam", "--help"}, false, ""},
      {{"evrinpellam", "--gapplication-service"}, false, ""},
      {{"evrinpellam", "/home/someone/notes.txt"}, false, ""},
      {{"evrinpellam", ""}, false, ""},
  };
  for (const auto& c : cases) {
    const Launch launch = read_launch(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(launch.accepted, c.accepted) << c.argv.size() << " " << c.argv.back();
    EXPECT_EQ(launch.link, c.link) << c.argv.back();
  }
}

}  // namespace
}  // namespace host
