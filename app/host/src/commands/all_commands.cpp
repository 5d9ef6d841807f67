/*
 * Fills the table area by area; if two areas used one name, the later would win, since
 * CommandTable::add overwrites.
 */
#include "app/host/src/commands/command_table.h"

namespace host {

void add_all_commands(CommandTable& table) {
  add_settings_commands(table);
  add_sign_in_commands(table);
  add_account_commands(table);
  add_relay_commands(table);
  add_cache_commands(table);
  add_save_commands(table);
  add_about_commands(table);
  add_window_commands(table);
  add_appearance_commands(table);
  add_notify_commands(table);
}

}  // namespace host
