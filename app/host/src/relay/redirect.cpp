/*
 * Screens the server's text and the resolved address for characters that readers disagree on, then
 * parses both and hands back only the parse of the resolved one.
 */
#include "app/host/src/relay/redirect.h"

#include <string>

namespace host::relay {

namespace {

bool ambiguous(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast and count as
    // control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Url> redirect_target(std::string_view location, std::string_view resolved) {
  location = trim_spaces(location);
  if (location.empty() || ambiguous(location) || ambiguous(resolved)) return std::nullopt;
  std::optional<Url> target = parse_url(resolved);
  if (!target || target->had_user_info) return std::nullopt;
  // The raw text may hide user information that the resolution dropped.
  const std::string absolute =
      location.starts_with("//") ? "http:" + std::string(location) : std::string(location);
  if (const std::optional<Url> direct = parse_url(absolute); direct && direct->had_user_info) {
    return std::nullopt;
  }
  return target;
}

}  // namespace host::relay
