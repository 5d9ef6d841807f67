#pragma once
// Entity tags in both directions: what the page may ask to revalidate, and which ETag
// header of an answer is handed back.
#include <optional>
#include <string>
#include <string_view>

namespace host::relay {

// A tag that may be sent in If-None-Match: 2 to 200 bytes, an optional "W/", then a quoted
// text; visible ASCII and space only, so it can never break the request's header block.
bool valid_etag(std::string_view tag);

// The answer's ETag value as it is handed to the page: kept when made only of visible
// ASCII, space and tab; otherwise none.
std::optional<std::string> usable_etag_header(std::string_view value);

}  // namespace host::relay
