#pragma once
// What the roll-up of progress and the walk of a subtree need of an item, read without its
// texts, so that work over a whole board costs little per item.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace suite {

struct ItemNode {
  std::int64_t id = 0;
  std::optional<std::int64_t> parent_id;
  std::string kind, status;
  std::optional<double> percent;
  bool archived = false;
};

// The rolled-up percentage of items by id; nullopt where it is unknown.
using Progress = std::unordered_map<std::int64_t, std::optional<double>>;

}  // namespace suite
