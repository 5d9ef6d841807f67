#include "app/host/src/relay/api_base.h"

#include <array>
#include <cctype>

namespace host::relay {

namespace {

// Unicode White_Space, as UTF-8; a hand-edited settings file may carry any of them.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\xC2\x85", "\xC2\xA0",
    "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
    "\xE2\x81\x9F", "\xE3\x80\x80"};

std::string_view trim_white_space(std::string_view text) {
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

// "http://127.0.0.1:" or "http://localhost:" followed by a port and nothing but a path. The
// port must really be there and the host must really be the loopback one: without these
// checks "http://localhost:@example.com" would pass as local and send the token in the clear
// to another machine.
bool local_development(std::string_view base) {
  for (std::string_view prefix : {std::string_view("http://127.0.0.1:"),
                                  std::string_view("http://localhost:")}) {
    if (!base.starts_with(prefix)) continue;
    std::string_view rest = base.substr(prefix.size());
    std::size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    return digits > 0 && (digits == rest.size() || rest[digits] == '/');
  }
  return false;
}

}  // namespace

std::string_view default_api_base() { return EVRIN_PELLAM_API_BASE; }

std::optional<std::string> api_base(const nlohmann::json& setting) {
  std::string_view chosen = default_api_base();
  if (setting.is_string()) chosen = setting.get_ref<const std::string&>();
  std::string_view base = trim_white_space(chosen);
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.starts_with("https://") || local_development(base)) {
    return std::string(base);
  }
  return std::nullopt;
}

}  // namespace host::relay
