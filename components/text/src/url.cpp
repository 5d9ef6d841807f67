/*
 * Parses an absolute http or https address into a normalised Url, so that different spellings of
 * one address end up with the same fields. parse_url cleans the input, then consumes it from the
 * front: scheme, authority, path and query. parse_host settles the host as a bracketed IPv6
 * literal, a dotted IPv4 address or a lower-case ASCII name. A part that can't be read ends the
 * parse with an empty optional, so callers never get a half-filled Url. serialise and same_origin
 * do no normalising themselves and rely on fields in the form parse_url leaves them.
 */
#include "components/text/src/url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

#include "components/text/src/text_bytes.h"

namespace text {

namespace {

// tolower is undefined for negative values other than EOF, hence the cast before the call.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An encoded dot counts as a dot, so "/a/%2e%2e/b" shortens to "/b" just as "/a/../b" does.
bool single_dot(std::string_view segment) {
  return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
         equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string clean_input(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Removal happens before any splitting, so a scheme broken by a newline, "ht" and "tp" on two
    // lines, is still read as "http".
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Works byte by byte, so a character outside ASCII becomes one escape for each UTF-8 byte: U+00E9
// turns into "%C3%A9". Neither caller lists "%" in `also`, which leaves escapes already in the
// address as they are instead of encoding them twice.
void append_encoded(std::string& out, std::string_view text, std::string_view also) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == ' ' || also.find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

// Forbidden domain code points, with the C0 controls, space and DEL checked separately.
constexpr std::string_view kForbiddenInHost = "#%/:<>?@[\\]^|";

// One part of an IPv4 address as WHATWG reads it: decimal, "0x" hexadecimal, or octal
// with a leading zero.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  // Refuses hosts with an empty part, such as "1..2".
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
    // A bare "0x" counts as zero.
    if (part.empty()) return 0;
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // Catches "08", where the leading zero has chosen octal. The whole host is then refused, not
    // kept as a name.
    if (digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the value is below 2^32 before the next multiplication and the
    // 64-bit sum can't wrap, however long the part is.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return value;
}

// Only the last label decides, after one trailing dot is dropped. "a.1" therefore counts as an
// address, and parse_ipv4 then refuses it because "a" is not a decimal number.
bool ends_in_a_number(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  const std::string_view last = host.substr(host.rfind('.') == std::string_view::npos ? 0 : host.rfind('.') + 1);
  if (last.empty()) return false;
  if (last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return (last.starts_with("0x") || last.starts_with("0X")) &&
         last.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string_view::npos;
}

// A host that ends in a number is an IPv4 address, written in any of the old forms
// ("0x7f.1", "2130706433"); its one spelling is dotted decimal. libcurl and the resolver read
// these forms too, so leaving them as names would let two spellings of one host differ.
std::optional<std::string> parse_ipv4(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  std::vector<std::uint64_t> parts;
  for (;;) {
    const std::size_t dot = host.find('.');
    const std::optional<std::uint64_t> number = ipv4_number(host.substr(0, dot));
    if (!number) return std::nullopt;
    parts.push_back(*number);
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  if (parts.size() > 4) return std::nullopt;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] > 255) return std::nullopt;
  }
  // The last part fills all the bytes the earlier parts leave. "127.1" has two parts, so its last
  // may take three bytes: 1 is below 2^24, and 127 shifted by 24 plus 1 gives 127.0.0.1. A single
  // part may use all 32 bits.
  const std::size_t rest_bytes = 5 - parts.size();
  if (parts.back() >= (std::uint64_t{1} << (8 * rest_bytes))) return std::nullopt;
  std::uint64_t address = parts.back();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) address += parts[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<std::string> parse_host(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    // Written back in the system's one canonical form, the form libcurl gives it too.
    if (text.size() < 3 || text.back() != ']') return std::nullopt;
    // inet_pton takes the address without brackets and needs a terminated string, which a view
    // doesn't promise. "[0:0:0:0:0:0:0:1]" comes back as "[::1]".
    const std::string inside(text.substr(1, text.size() - 2));
    in6_addr address{};
    char canonical[INET6_ADDRSTRLEN];
    if (::inet_pton(AF_INET6, inside.c_str(), &address) != 1 ||
        !::inet_ntop(AF_INET6, &address, canonical, sizeof canonical)) {
      return std::nullopt;
    }
    return "[" + std::string(canonical) + "]";
  }
  // Decoding comes before the character check, so an encoded slash, "%2F", is refused like a plain
  // one, and "ex%61mple.com" becomes "example.com".
  const std::string decoded = percent_decode(text);
  std::string host;
  for (char c : decoded) {
    const auto byte = static_cast<unsigned char>(c);
    // Names outside ASCII would need IDNA; the tracker's addresses never do, so refuse them.
    if (byte <= 0x20 || byte >= 0x7F || kForbiddenInHost.find(c) != std::string_view::npos) {
      return std::nullopt;
    }
    host += lower(c);
  }
  // Once the last label looks numeric there is no falling back to a name: a malformed address
  // fails the parse.
  if (ends_in_a_number(host)) return parse_ipv4(host);
  return host;
}

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

}  // namespace

std::optional<Url> parse_url(std::string_view address) {
  const std::string input = clean_input(address);
  std::string_view rest = input;

  const std::size_t colon = rest.find(':');
  // An address without a scheme is refused; there is no base to resolve it against.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Url url;
  for (char c : rest.substr(0, colon)) url.scheme += lower(c);
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  rest.remove_prefix(colon + 1);

  // Special schemes ignore any run of slashes and backslashes before the authority.
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::size_t authority_end = rest.find_first_of("/\\?#");
  if (authority_end == std::string_view::npos) authority_end = rest.size();
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);

  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
    url.had_user_info = true;
  }
  std::string_view host_text = authority, port_text;
  bool has_port = false;
  // In a bracketed host the search starts at "]", so the colons of the IPv6 address are not taken
  // for the port separator.
  const std::size_t port_colon =
      authority.find(':', authority.starts_with('[') ? authority.find(']') : 0);
  if (port_colon != std::string_view::npos) {
    host_text = authority.substr(0, port_colon);
    port_text = authority.substr(port_colon + 1);
    has_port = true;
  }
  const std::optional<std::string> host = parse_host(host_text);
  if (!host) return std::nullopt;
  url.host = *host;
  url.port = default_port(url.scheme);
  if (has_port && !port_text.empty()) {
    int port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops quietly at the first character it can't use, so the end check is what
    // refuses "80x". It also accepts a minus sign, which the digit check rules out.
    if (error != std::errc() || end != port_text.data() + port_text.size() || port > 65535 ||
        !std::isdigit(static_cast<unsigned char>(port_text.front()))) {
      return std::nullopt;
    }
    url.port = port;
  }

  // The fragment never reaches a server; the query ends the path.
  rest = rest.substr(0, rest.find('#'));
  // The fragment is already cut off here, so a "?" after "#" can't begin a query.
  std::string_view path_text = rest.substr(0, rest.find('?'));
  if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
    // Set even when nothing follows the "?", which keeps "/a?" distinct from "/a" when written
    // back.
    url.query.emplace();
    append_encoded(*url.query, rest.substr(mark + 1), "\"#<>'");
  }

  // Segments are split on "/" and "\" alike; the leading separator is not a segment.
  if (!path_text.empty()) path_text.remove_prefix(1);
  // Each pass handles one segment, and the last pass leaves at least one behind. An empty path
  // thus yields a single empty segment, which is joined below as "/".
  std::vector<std::string> segments;
  for (;;) {
    const std::size_t end = path_text.find_first_of("/\\");
    const bool last = end == std::string_view::npos;
    const std::string_view segment = path_text.substr(0, end);
    if (double_dot(segment)) {
      // At the root there is nothing to remove, so ".." can't climb above "/".
      if (!segments.empty()) segments.pop_back();
      // A final dot segment names a folder, so an empty segment keeps the closing slash: "/a/b/.."
      // becomes "/a/".
      if (last) segments.emplace_back();
    } else if (single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded;
      append_encoded(encoded, segment, "\"#<>?`{}");
      segments.push_back(std::move(encoded));
    }
    if (last) break;
    path_text.remove_prefix(end + 1);
  }
  for (const std::string& segment : segments) url.path += "/" + segment;
  if (url.path.empty()) url.path = "/";
  return url;
}

std::string Url::serialise() const {
  std::string out = scheme + "://" + host;
  if (port != default_port(scheme)) out += ":" + std::to_string(port);
  out += path;
  if (query) out += "?" + *query;
  return out;
}

// Plain comparison is enough because parse_url has already lowered the case, settled the address
// form and filled in the default port. Path, query and user information play no part.
bool same_origin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace text
