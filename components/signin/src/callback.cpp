/*
 * Reads a browser redirect's code, state and error out of an HTTP request line and writes them out
 * as JSON. The line is cut down in steps, to the target, its query and then each name and value.
 * Whatever is absent stays nullopt, which becomes null in the JSON.
 */
#include "components/signin/src/callback.h"

#include <vector>

#include "components/text/src/text_bytes.h"

namespace signin {

std::string decode_query_value(std::string_view value) {
  // A "+" turned into a space first cannot form an escape, and a "%2B" still decodes to "+".
  std::string spaced(value);
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  return text::utf8_lossy(text::percent_decode(spaced));
}

Callback parse_request_line(std::string_view line) {
  // The request target is the second whitespace-separated piece.
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  // Stops at two pieces, so the protocol version is never looked at.
  while (i < line.size() && pieces.size() < 2) {
    while (i < line.size() && text::is_ascii_space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !text::is_ascii_space(line[i])) ++i;
    if (i > start) pieces.push_back(line.substr(start, i - start));
  }
  Callback callback;
  if (pieces.size() < 2) return callback;
  std::string_view target = pieces[1];
  std::size_t question = target.find('?');
  if (question == std::string_view::npos) return callback;
  std::string_view query = target.substr(question + 1);

  std::size_t from = 0;
  for (;;) {
    // Split before decoding, so an escaped separator stays inside its value: "code=a%26b" gives
    // "a&b".
    std::size_t amp = query.find('&', from);
    std::string_view piece = query.substr(from, amp == std::string_view::npos ? query.npos : amp - from);
    // Only the first "=" separates: "state=a=b" gives "a=b", and "code=" gives an empty text
    // rather than nullopt. A piece without "=" is skipped.
    std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      std::string_view name = piece.substr(0, equals);
      std::string_view value = piece.substr(equals + 1);
      if (name == "code") {
        callback.code = decode_query_value(value);
      } else if (name == "state") {
        callback.state = decode_query_value(value);
      } else if (name == "error") {
        callback.error = decode_query_value(value);
      }
    }
    if (amp == std::string_view::npos) break;
    from = amp + 1;
  }
  return callback;
}

nlohmann::ordered_json to_json(const Callback& callback) {
  const auto member = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  return {{"code", member(callback.code)},
          {"state", member(callback.state)},
          {"error", member(callback.error)}};
}

}  // namespace signin
