#pragma once
// A small WHATWG-style reader for absolute http and https addresses: enough to compare
// origins and to see the path the way a server (or any standard URL parser) will see it,
// with "." and ".." segments, their percent-encoded forms and backslashes resolved.
#include <optional>
#include <string>
#include <string_view>

namespace text {

struct Url {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets
  int port = 0;        // always explicit: the scheme's default when the address names none
  std::string path;    // normalised, starts with "/"
  std::optional<std::string> query;  // without the "?"
  // The authority named user information ("user:password@"). It is never serialised, but an
  // address that carries it is one a peer may read differently, so redirects refuse it.
  bool had_user_info = false;

  // The address as it goes on the wire: no credentials, no fragment, default port left out.
  std::string serialise() const;
};

// Nothing for an address that does not parse or is not http or https.
std::optional<Url> parse_url(std::string_view address);

bool same_origin(const Url& a, const Url& b);

}  // namespace text
