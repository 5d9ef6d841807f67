/*
 * Checks entity tags byte by byte, strictly for those the page sends and more loosely for those a
 * server returns.
 */
#include "app/host/src/relay/etag.h"

namespace host::relay {

bool valid_etag(std::string_view tag) {
  if (tag.size() < 2 || tag.size() > 200) return false;
  for (char c : tag) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126) return false;
  }
  std::string_view quoted = tag.starts_with("W/") ? tag.substr(2) : tag;
  // The size check stops a lone quote, as in W/", from counting as both opening and closing.
  return quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"';
}

std::optional<std::string> usable_etag_header(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 32 || byte > 126)) return std::nullopt;
  }
  return std::string(value);
}

}  // namespace host::relay
