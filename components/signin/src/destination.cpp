/*
 * Decides whether an address may receive the device token, and takes the account site's base
 * address from the setting or the built-in default. Either one must pass the same check before it
 * is returned. The check reads only the address text and looks up no host name.
 */
#include "components/signin/src/destination.h"

#include <cstdint>

#include "components/text/src/text_bytes.h"

namespace signin {

namespace {

// What follows the scheme up to the first "/", "?" or "#", when it could name a host; a
// user part ("@") or a backslash could make a parser see another host than this check does.
std::optional<std::string_view> authority_after(std::string_view address, std::string_view prefix) {
  if (!address.starts_with(prefix)) return std::nullopt;
  std::string_view rest = address.substr(prefix.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return std::nullopt;
  for (char c : authority) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '@' || c == '\\' || text::is_ascii_space(c) || byte < 0x20 || byte == 0x7F) {
      return std::nullopt;
    }
  }
  return authority;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string suite_site() { return EVRIN_SUITE_SITE; }
std::string suite_host() { return EVRIN_SUITE_HOST; }

bool token_destination_allowed(std::string_view address) {
  address = text::trim_ascii_space(address);
  if (authority_after(address, "https://")) return true;
  std::optional<std::string_view> authority = authority_after(address, "http://");
  if (!authority) return false;
  std::string_view host, rest;
  // Taken off whole, because cutting "[::1]:8080" at its first colon would leave "[" as the host.
  if (authority->starts_with("[::1]")) {
    host = authority->substr(0, 5);
    rest = authority->substr(5);
  } else {
    std::size_t colon = authority->find(':');
    host = authority->substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : authority->substr(colon);
  }
  // "localhost:3000" leaves ":3000", which passes; a bare ":" is refused because all_digits
  // rejects empty text.
  if (!rest.empty() && !(rest.front() == ':' && all_digits(rest.substr(1)))) return false;
  // Whole-host comparison, so "127.0.0.1.example" does not match.
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

Result<std::string> account_site_from(const std::optional<std::string>& configured) {
  std::string_view site = configured ? text::trim_ascii_space(*configured) : std::string_view();
  while (!site.empty() && site.back() == '/') site.remove_suffix(1);
  // A setting of only slashes is blank by now and also selects the suite's site.
  std::string base = site.empty() ? suite_site() : std::string(site);
  if (!token_destination_allowed(base)) return Failure{std::string(kNotSecure)};
  return base;
}

}  // namespace signin
