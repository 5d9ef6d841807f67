// Closing the window asks the page first: what each close request, answer and end of the wait
// does, in the orders they can come.
#include <gtest/gtest.h>

#include <string>

#include "app/host/src/closing/close_gate.h"

namespace host {
namespace {

// Plays `events` on a fresh gate and writes what each did:
//   R  a close request with a page to ask    -> "ask" or "close"
//   r  a close request with no page to ask   -> "ask" or "close"
//   s  the page's answer or the end of the wait -> "close" or "-"
std::string play(const std::string& events) {
  CloseGate gate;
  std::string out;
  for (char event : events) {
    if (!out.empty()) out += ' ';
    if (event == 's') {
      out += gate.settle() ? "close" : "-";
    } else {
      out += gate.request(event == 'R') == CloseGate::Step::ask ? "ask" : "close";
    }
  }
  return out;
}

TEST(CloseGate, Table) {
  struct Case {
    const char* events;
    const char* done;
  } cases[] = {
      // The page is asked, answers, and the toolkit's own close that follows goes through.
      {"RsR", "ask close close"},
      // No page to ask (still loading, or its process gone): closes at once.
      {"r", "close"},
      // A second request while the page is asked closes at once; the late answer closes nothing.
      {"RRs", "ask close -"},
      // The wait ends before the page answers; its answer afterwards closes nothing more.
      {"Rss", "ask close -"},
      // An answer nobody asked for (a page calling it on its own) closes nothing, and the next
      // request still asks.
      {"sR", "- ask"},
      // Once closing, the page is never asked again.
      {"RsRR", "ask close close close"},
  };
  for (const auto& c : cases) EXPECT_EQ(play(c.events), c.done) << c.events;
}

TEST(CloseGate, AskingLastsFromTheQuestionToTheAnswer) {
  CloseGate gate;
  EXPECT_FALSE(gate.asking());
  gate.request(true);
  EXPECT_TRUE(gate.asking());
  gate.settle();
  EXPECT_FALSE(gate.asking());
}

}  // namespace
}  // namespace host
