#pragma once
// The record the page receives for a relayed call: status, decoded body, entity tag.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host::relay {

// Empty -> null; JSON -> that value; anything else -> {"detail": the text}, with bytes that
// are not UTF-8 replaced so the text can always cross the bridge.
nlohmann::json decode_body(std::string_view bytes);

// {status, body, etag}; etag is null when the answer had no usable one.
nlohmann::ordered_json answer_record(long status, std::string_view body,
                                     const std::optional<std::string>& etag);

}  // namespace host::relay
