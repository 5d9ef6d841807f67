/*
 * Registers titlebar_appearance, which gathers the desktop's name, the toolkit's facts and, on
 * KDE, the text of kwinrc, then leaves the decision to platform::appearance. The sources are
 * gathered again on each call, so nothing is cached here.
 */
#include <fstream>
#include <sstream>

#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/native_services.h"
#include "components/platform/src/start_decisions.h"

namespace host {
namespace {

std::optional<std::string> read_kwinrc() {
  auto path = platform::kwinrc_path(platform::process_env("XDG_CONFIG_HOME"),
                                    platform::process_env("HOME"));
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void add_appearance_commands(CommandTable& table) {
  // Never fails: every source that cannot be read leaves the default in place.
  table.add({"titlebar_appearance", {}, Runs::at_once, [](const Args&, HostState& state) {
               platform::AppearanceSources sources;
               sources.desktop = platform::process_env("XDG_CURRENT_DESKTOP").value_or("");
               // toolkit_facts is tested on its own because the services can be present without
               // it.
               if (state.native && state.native->toolkit_facts) sources.toolkit = state.native->toolkit_facts();
               // Elsewhere than KDE the file is not opened, even if one exists.
               if (platform::is_kde_desktop(sources.desktop)) sources.kwinrc = read_kwinrc();
               return Outcome::answer(json(platform::appearance(sources)));
             }});
}

}  // namespace host
