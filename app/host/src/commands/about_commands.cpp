/*
 * Registers about_info, which answers at once with the app's name, version and framework text, the
 * last left empty when there are no native services.
 */
#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/native_services.h"
#include "components/about/src/about.h"

namespace host {

void add_about_commands(CommandTable& table) {
  table.add({"about_info", {}, Runs::at_once, [](const Args&, HostState& state) {
               const std::string framework = state.native ? state.native->framework : std::string();
               return Outcome::answer(json(about::about("Pellam", EVRIN_APP_VERSION, framework)));
             }});
}

}  // namespace host
