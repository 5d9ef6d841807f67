// A board's report: periods, today's sample and completions by week.
#include "server/tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace suite_test;

namespace {

// Two items are made and one is set to done before any report is asked for, so each period must
// show the same sample and the same single completion.
TEST(Reports, CoverTheChosenWeeksWithTodaysSample) {
  TestServer s;
  Api ada = Api::device(s, "ada");
  const std::string board = ada.board("Reported");
  const auto a = ada.item(board, {{"titleMarkdown", "One"}});
  ada.item(board, {{"titleMarkdown", "Two"}});
  ada.patch("items/" + a["itemId"].get<std::string>() + "/", {{"changes", {{"status", "done"}}}});

  for (int weeks : {2, 4, 8, 12}) {
    SCOPED_TRACE(weeks);
    auto r = ada.get("boards/" + board + "/report/?weeks=" + std::to_string(weeks));
    ASSERT_EQ(r.status, 200);
    const std::string from = r.body["from"], to = r.body["to"];
    // Turns a date into a count of days. timegm reads the fields as UTC, where each day has 86400
    // seconds, so no clock change can shift the difference. The tm starts zeroed because strptime
    // fills in only the fields it parses.
    auto day = [](const std::string& d) {
      std::tm tm{};
      strptime(d.c_str(), "%Y-%m-%d", &tm);
      return timegm(&tm) / 86400;
    };
    // Both end dates belong to the period: for 2 weeks they lie 13 days apart, and 13 + 1 = 14.
    EXPECT_EQ(day(to) - day(from) + 1, weeks * 7);
    ASSERT_FALSE(r.body["samples"].empty());
    const auto& today = r.body["samples"].back();
    EXPECT_EQ(today["date"], to);
    EXPECT_EQ(today["total"], 2);
    EXPECT_EQ(today["done"], 1);
    EXPECT_EQ(today["progressPercent"], 50);
    ASSERT_EQ(r.body["completions"].size(), 1u);
    EXPECT_EQ(r.body["completions"][0]["count"], 1);
  }
  EXPECT_EQ(ada.get("boards/" + board + "/report/?weeks=3").status, 400);
}

}  // namespace
