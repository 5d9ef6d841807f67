#include "app/host/src/commands/bridge_message.h"

#include "components/text/src/json_depth.h"

namespace host {

std::variant<json, std::string> read_message(std::string_view text) {
  // Measured before parsing: the parser itself keeps its levels on the heap, but everything
  // after it (copying the arguments, writing an answer) recurses once per level.
  if (!text::json_nesting_within(text, kMessageDepthLimit)) return std::string(kTooDeepCall);
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::string(kUnreadableCall);
  return message;
}

std::string reply_text(const Outcome& outcome) {
  json body = outcome.ok() ? json{{"ok", true}, {"value", outcome.value()}}
                           : json{{"ok", false}, {"error", outcome.refusal()}};
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace host
