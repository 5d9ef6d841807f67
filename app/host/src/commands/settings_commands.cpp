/*
 * Lets the page read and write window settings by key, as at once commands that hand straight over
 * to the signin component's window_get and window_set and turn an error text from either into a
 * refusal.
 */
#include <string>
#include <variant>

#include "app/host/src/commands/command_table.h"
#include "components/signin/src/window_settings.h"

namespace host {

void add_settings_commands(CommandTable& table) {
  table.add({"get_setting", {{"key", ArgKind::text}}, Runs::at_once,
             [](const Args& args, HostState&) {
               auto value = signin::window_get(args.text("key"));
               // A bare string in the variant is always the refusal; a setting whose value is text
               // arrives wrapped in signin::json, so the two cannot be confused.
               if (auto* refusal = std::get_if<std::string>(&value)) return Outcome::refuse(*refusal);
               return Outcome::answer(json(std::get<signin::json>(value)));
             }});
  table.add({"set_setting", {{"key", ArgKind::text}, {"value", ArgKind::any_value}}, Runs::at_once,
             [](const Args& args, HostState&) {
               if (auto error = signin::window_set(args.text("key"), signin::json(args.value("value")))) {
                 return Outcome::refuse(*error);
               }
               return Outcome::answer();
             }});
}

}  // namespace host
