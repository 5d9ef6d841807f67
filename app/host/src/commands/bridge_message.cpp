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

namespace {

std::string written_value(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string reply_text(const Outcome& outcome) {
  if (!outcome.ok()) {
    return json{{"ok", false}, {"error", outcome.refusal()}}.dump(-1, ' ', false,
                                                                  json::error_handler_t::replace);
  }
  // Written around the value rather than by wrapping it in a new object, which would copy
  // the whole value (a board's answer, the local copy) first.
  constexpr std::string_view head = R"({"ok":true,"value":)";
  std::string fresh;
  if (!outcome.written()) fresh = written_value(outcome.value());
  const std::string& value = outcome.written() ? *outcome.written() : fresh;
  std::string text;
  text.reserve(head.size() + value.size() + 1);
  text.append(head).append(value).push_back('}');
  return text;
}

Outcome written_answer(Outcome outcome) {
  if (!outcome.ok() || outcome.written()) return outcome;
  return Outcome::answer_written(written_value(outcome.value()));
}

}  // namespace host
