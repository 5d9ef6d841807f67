#include "app/host/src/commands/command_table.h"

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

std::variant<Args, std::string> CommandTable::convert(const Command& command, const json& args) {
  // The page may leave the argument object out for commands that take nothing.
  static const json empty = json::object();
  const json& given = args.is_null() ? empty : args;
  if (!given.is_object()) {
    return "Could not run " + command.name + ": its arguments must be an object.";
  }
  json converted = json::object();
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
    converted[member] = present ? *it : json(nullptr);
  }
  return Args(std::move(converted));
}

}  // namespace host
