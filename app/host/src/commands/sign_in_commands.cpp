#include "app/host/src/commands/command_table.h"

namespace host {

// Filled in when this area's commands are built.
void add_sign_in_commands(CommandTable&) {}

}  // namespace host
