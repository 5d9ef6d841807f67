// Walking a task's subtree and rolling progress up over it, on trees of every shape.
#include "server/src/item_model.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using suite::ItemNode;

// The kind is always "task", so a node of another kind, such as the note further down, is written
// out in braces. With no percent given, a node has no figure of its own, and its progress has to
// come from its status or its children.
ItemNode task(std::int64_t id, std::optional<std::int64_t> parent, const char* status = "todo",
              std::optional<double> percent = std::nullopt) {
  return {id, parent, "task", status, percent};
}

// Both ends are included: ids(5001, 10000) holds 5000 values, the first 5001 and the last 10000.
std::vector<std::int64_t> ids(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out(static_cast<std::size_t>(to - from + 1));
  std::iota(out.begin(), out.end(), from);
  return out;
}

TEST(Subtree, TakesEverythingBelowLevelByLevel) {
  // 1 ─┬─ 2 ── 4
  //    └─ 3 ─┬─ 5
  //          └─ 6        7 (elsewhere) ── 8
  const std::vector<ItemNode> tree = {task(1, {}), task(2, 1), task(3, 1), task(4, 2), task(5, 3),
                                      task(6, 3),  task(7, {}), task(8, 7)};
  // Listed in an order other than the tree's: a child before its parent.
  const std::vector<ItemNode> shuffled = {task(6, 3), task(4, 2), task(3, 1), task(1, {}), task(2, 1), task(5, 3)};
  std::vector<ItemNode> chain;
  // Each node hangs below the one before it, so a walk that called itself once per level would
  // need ten thousand nested calls for this tree.
  for (std::int64_t i = 1; i <= 10000; ++i) chain.push_back(task(i, i == 1 ? std::nullopt : std::optional(i - 1)));
  // A damaged chain that leads back to itself.
  const std::vector<ItemNode> loop = {task(1, 3), task(2, 1), task(3, 2)};
  // The comparison covers order as well as membership. In the shuffled list the children of 1
  // appear as 3, then 2; the next level takes those of 3 (6, then 5) before that of 2 (4), which
  // gives 1, 3, 2, 6, 5, 4.
  struct Case {
    const char* what;
    const std::vector<ItemNode>& items;
    std::int64_t root;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {"a whole tree, breadth first", tree, 1, {1, 2, 3, 4, 5, 6}},
      {"a branch", tree, 3, {3, 5, 6}},
      {"a leaf", tree, 4, {4}},
      {"another tree", tree, 7, {7, 8}},
      {"children in the order listed", shuffled, 1, {1, 3, 2, 6, 5, 4}},
      {"a chain ten thousand deep", chain, 1, ids(1, 10000)},
      {"the lower half of the chain", chain, 5001, ids(5001, 10000)},
      {"a loop ends where it began", loop, 1, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(suite::subtree(c.items, c.root), c.expected);
  }
}

TEST(Progress, RollsUpOverDeepAndWideTrees) {
  std::vector<ItemNode> chain;
  // Only the last node has a percentage. Any other node that reports 30 must have received it
  // through every level in between.
  for (std::int64_t i = 1; i <= 10000; ++i)
    chain.push_back(task(i, i == 1 ? std::nullopt : std::optional(i - 1), i == 10000 ? "inprogress" : "todo",
                         i == 10000 ? std::optional(30.0) : std::nullopt));
  const auto deep = suite::effective_progress(chain);
  ASSERT_EQ(deep.size(), chain.size());
  EXPECT_EQ(deep.at(10000), 30.0);
  EXPECT_EQ(deep.at(9990), 30.0) << "a few levels up, the one leaf decides";

  std::vector<ItemNode> wide = {task(1, {}, "inprogress")};
  // Ids 2 to 5001 are 5000 tasks: the 2500 odd ones are done and the 2500 even ones are to do, so
  // the mean is 250000 / 5000 = 50 exactly. One more child in the divisor would already miss it.
  for (std::int64_t i = 2; i <= 5001; ++i) wide.push_back(task(i, 1, i % 2 ? "done" : "todo"));
  wide.push_back({6000, 1, "note", "todo", std::nullopt});  // a note does not count
  wide.push_back(task(6001, 1, "cancelled"));               // nor does a dropped task
  const auto broad = suite::effective_progress(wide);
  EXPECT_EQ(broad.at(1), 50.0);
  EXPECT_FALSE(broad.at(6000).has_value());
  EXPECT_FALSE(broad.at(6001).has_value());
}

}  // namespace
