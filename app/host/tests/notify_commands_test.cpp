// The notify command's checks of what the page hands it, and its refusal where the window has
// no running application to send through.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/notify_commands.h"
#include "app/host/tests/support/command_call.h"

namespace host {
namespace {

struct NoticeCase {
  const char* name;
  std::string title, body, board, task;
  const char* refusal;         // nullptr: accepted
  const char* shown_title;     // when accepted: the title as shown
  const char* shown_body;      // and the body
};

TEST(ReadNotice, ChecksAndCleansWhatThePageSends) {
  const std::string long_title(kNoticeTitleChars, 'x');
  // 200 two-byte characters: counted as characters, not bytes.
  std::string accented;
  for (std::size_t i = 0; i < kNoticeTitleChars; ++i) accented += "\xC3\xA9";
  const NoticeCase cases[] = {
      {"plain", "Ship the brochure", "Blocked \xC2\xB7 Autumn launch", "b1", "t1", nullptr, "Ship the brochure",
       "Blocked \xC2\xB7 Autumn launch"},
      {"grouped, lines kept", "3 tasks need attention", "Blocked: a\nFailed: b", "", "", nullptr,
       "3 tasks need attention", "Blocked: a\nFailed: b"},
      // A service that reads markup would make a link or an image of these.
      {"markup made plain", "<a href=\"x\">Ship</a>", "<img src=\"file:///etc/passwd\"> & more", "b1", "t1", nullptr,
       "\xE2\x80\xB9" "a href=\"x\"\xE2\x80\xBAShip\xE2\x80\xB9/a\xE2\x80\xBA",
       "\xE2\x80\xB9img src=\"file:///etc/passwd\"\xE2\x80\xBA & more"},
      {"title at its limit", long_title, "", "b1", "t1", nullptr, long_title.c_str(), ""},
      {"accented title at its limit", accented, "", "b1", "t1", nullptr, accented.c_str(), ""},
      {"no title", "  \t", "body", "b1", "t1", "A notification needs a title. Nothing was shown.", nullptr, nullptr},
      {"title too long", long_title + "x", "", "b1", "t1", "The notification's title is too long. Nothing was shown.",
       nullptr, nullptr},
      {"body too long", "T", std::string(kNoticeBodyChars + 1, 'b'), "b1", "t1",
       "The notification's text is too long. Nothing was shown.", nullptr, nullptr},
      {"line break in the title", "Ship\nit", "", "b1", "t1",
       "The notification holds characters that cannot be shown. Nothing was shown.", nullptr, nullptr},
      {"escape in the body", "T", "a\x1b[31m", "b1", "t1",
       "The notification holds characters that cannot be shown. Nothing was shown.", nullptr, nullptr},
      {"carriage return in the body", "T", "a\r\nb", "b1", "t1",
       "The notification holds characters that cannot be shown. Nothing was shown.", nullptr, nullptr},
      {"board id too long", "T", "", std::string(kNoticeIdBytes + 1, '1'), "t1",
       "The notification names a board or task that is not valid. Nothing was shown.", nullptr, nullptr},
      {"task id with a control", "T", "", "b1", std::string("t\0" "1", 3),
       "The notification names a board or task that is not valid. Nothing was shown.", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto read = read_notice(c.title, c.body, c.board, c.task);
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
      EXPECT_EQ(std::get<std::string>(read), c.refusal) << c.name;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Notice>(read)) << c.name << ": " << std::get<std::string>(read);
    const Notice& notice = std::get<Notice>(read);
    EXPECT_EQ(notice.title, c.shown_title) << c.name;
    EXPECT_EQ(notice.body, c.shown_body) << c.name;
    EXPECT_EQ(notice.board_id, c.board) << c.name;
    EXPECT_EQ(notice.task_id, c.task) << c.name;
  }
}

TEST(NotifyCommand, TakesTextsOnlyAndNeedsARunningApplication) {
  CommandTable table;
  add_all_commands(table);
  HostState state;
  const json good = {{"title", "Ship"}, {"body", "Blocked"}, {"boardId", "b1"}, {"taskId", "t1"}};
  // No application in a unit test: the checks pass and the send is refused in the page's words.
  Outcome outcome = host_test::call_command(table, "notify", good, state);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.refusal(), "Notifications are not available in this window. Nothing was shown.");

  json numeric = good;
  numeric["taskId"] = 7;
  EXPECT_FALSE(host_test::call_command(table, "notify", numeric, state).ok());
  json missing = good;
  missing.erase("boardId");
  EXPECT_FALSE(host_test::call_command(table, "notify", missing, state).ok());
  json bad = good;
  bad["title"] = "";
  EXPECT_EQ(host_test::call_command(table, "notify", bad, state).refusal(),
            "A notification needs a title. Nothing was shown.");
}

}  // namespace
}  // namespace host
