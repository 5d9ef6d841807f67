#pragma once
// Reading one call from the page's text, before anything else looks at it: { "name": …,
// "args": … } for a command, { "window": …, "args": … } for a window operation.
#include <string>
#include <string_view>
#include <variant>

#include "app/host/src/commands/command_table.h"

namespace host {

// Levels a call may nest, its own object and its arguments' object included. The page's
// deepest call (an API body of an item with its nested fields) needs about ten.
inline constexpr std::size_t kMessageDepthLimit = 64;

inline constexpr std::string_view kUnreadableCall = "The call could not be read.";
inline constexpr std::string_view kTooDeepCall = "The call is nested too deeply to be read.";

// The call as a JSON object, or the refusal sentence for the page.
std::variant<json, std::string> read_message(std::string_view text);

// The text sent back for one call: {"ok":true,"value":…} or {"ok":false,"error":…}. Bytes
// that are not UTF-8 become replacement characters rather than a failure.
std::string reply_text(const Outcome& outcome);

// The same answer with its value written out as JSON text, and the value itself dropped: run
// on the worker that produced a large answer, it keeps both the writing and the freeing of
// the value's tree off the main thread. reply_text gives the same text for either form.
Outcome written_answer(Outcome outcome);

}  // namespace host
