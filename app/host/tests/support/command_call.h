#pragma once
// Runs one command from a table as the dispatcher does, without its threads: look-up,
// argument conversion by the table, then the handler.
#include <variant>

#include "app/host/src/commands/command_table.h"

namespace host_test {

inline host::Outcome call_command(const host::CommandTable& table, const char* name,
                                  const host::json& args, host::HostState& state) {
  const host::Command* command = table.find(name);
  if (!command) return host::Outcome::refuse("no such command");
  auto converted = host::CommandTable::convert(*command, args);
  if (auto* refusal = std::get_if<std::string>(&converted)) return host::Outcome::refuse(*refusal);
  return command->handler(std::get<host::Args>(converted), state);
}

}  // namespace host_test
