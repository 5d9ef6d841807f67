#include "app/host/src/commands/command_table.h"

#include <ranges>

namespace host {
namespace {

// Names the kind the way a person reads it in a refusal.
const char* kind_words(ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return "text";
    case ArgKind::number: return "a number";
    case ArgKind::text_or_null: return "text or null";
    case ArgKind::any_value: return "a value";
    case ArgKind::any_value_or_null: return "a value or null";
  }
  return "a value";
}

const json& empty_arguments() {
  static const json empty = json::object();
  return empty;
}

std::string missing(const Command& command, const std::string& member) {
  return "Could not run " + command.name + ": the argument " + member + " is missing.";
}

std::string wrong_kind(const Command& command, const std::string& member, ArgKind kind) {
  return "Could not run " + command.name + ": the argument " + member + " must be " +
         kind_words(kind) + ".";
}

}  // namespace

void CommandTable::add(Command command) {
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::optional<std::string> CommandTable::check(const Command& command, const json& args) {
  // The page may leave the argument object out for commands that take nothing.
  const json& given = args.is_null() ? empty_arguments() : args;
  if (!given.is_object()) {
    return "Could not run " + command.name + ": its arguments must be an object.";
  }
  for (const auto& [member, kind] : command.args) {
    auto it = given.find(member);
    const bool present = it != given.end();
    const bool null = !present || it->is_null();
    switch (kind) {
      case ArgKind::text:
        if (null) return missing(command, member);
        if (!it->is_string()) return wrong_kind(command, member, kind);
        break;
      case ArgKind::number:
        if (null) return missing(command, member);
        if (!it->is_number()) return wrong_kind(command, member, kind);
        break;
      case ArgKind::text_or_null:
        if (!null && !it->is_string()) return wrong_kind(command, member, kind);
        break;
      case ArgKind::any_value:
        // null is a value here; only a missing member refuses.
        if (!present) return missing(command, member);
        break;
      case ArgKind::any_value_or_null:
        break;
    }
  }
  return std::nullopt;
}

namespace {

// Builds the converted object from arguments check() accepted; `take` copies or moves one
// member's value.
template <class Object, class Take>
Args gather(const Command& command, Object& args, Take take) {
  json converted = json::object();
  // The ordered object is a vector whose elements have a constant key, so growing it copies
  // the values already in it (a large text among them) instead of moving them.
  converted.get_ref<json::object_t&>().reserve(command.args.size());
  for (const auto& member : command.args | std::views::keys) {
    json value(nullptr);
    if (args.is_object()) {
      if (auto it = args.find(member); it != args.end()) value = take(*it);
    }
    converted[member] = std::move(value);
  }
  return Args(std::move(converted));
}

}  // namespace

std::variant<Args, std::string> CommandTable::convert(const Command& command, const json& args) {
  if (auto refusal = check(command, args)) return std::move(*refusal);
  return gather(command, args, [](const json& value) { return value; });
}

std::variant<Args, std::string> CommandTable::convert(const Command& command, json&& args) {
  if (auto refusal = check(command, args)) return std::move(*refusal);
  return gather(command, args, [](json& value) { return std::move(value); });
}

}  // namespace host
