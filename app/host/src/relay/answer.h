#pragma once
// The record the page receives for a relayed call: status, decoded body, entity tag.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host::relay {

// Deeper than any answer the tracker sends, and far below what copying and writing the value
// out again (both recursive) can take on a thread's stack.
inline constexpr std::size_t kMaxBodyNesting = 512;

// Empty -> null; JSON -> that value, its members in the server's order; anything else
// (including JSON nested deeper than kMaxBodyNesting) -> {"detail": the text}, with bytes
// that are not UTF-8 replaced so the text can always cross the bridge.
nlohmann::ordered_json decode_body(std::string_view bytes);

// {status, body, etag}; etag is null when the answer had no usable one.
nlohmann::ordered_json answer_record(long status, std::string_view body,
                                     const std::optional<std::string>& etag);

}  // namespace host::relay
