#include "app/host/src/commands/command_table.h"
#include "app/host/src/relay/pellam_request.h"

namespace host {

void add_relay_commands(CommandTable& table) {
  // The page may also pass `headers`; the relay takes no such member and never reads it.
  table.add({"pellam_request",
             {{"method", ArgKind::text},
              {"path", ArgKind::text},
              {"body", ArgKind::any_value_or_null},
              {"ifNoneMatch", ArgKind::text_or_null}},
             Runs::runtime,
             [](const Args& args, HostState&) {
               relay::RelayCall call{args.text("method"), args.text("path"), args.value("body"),
                                     args.text_or_null("ifNoneMatch")};
               relay::RelayOutcome outcome = relay::pellam_request(call);
               if (!outcome.answer) return Outcome::refuse(std::move(outcome.refusal));
               return Outcome::answer(std::move(*outcome.answer));
             }});
}

}  // namespace host
