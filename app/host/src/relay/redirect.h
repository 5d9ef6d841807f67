#pragma once
// Which redirect the relay follows. libcurl and the relay's own address reader do not agree
// on every odd address (libcurl reads "http://a\@b/" as user "a\" at host b, a WHATWG reader
// as host a), so a location that two readers could take to different hosts is refused, and
// what is followed is the relay's own serialised reading, never the server's text.
#include <optional>
#include <string_view>

#include "app/host/src/relay/url.h"

namespace host::relay {

// `location` is the Location header's value as the server sent it; `resolved` the absolute
// address it names (libcurl resolves a relative one against the current address). Nothing
// when either holds a backslash or a control character, when the address carries user
// information, or when it is not an http or https address.
std::optional<Url> redirect_target(std::string_view location, std::string_view resolved);

}  // namespace host::relay
