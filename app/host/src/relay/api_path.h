#pragma once
// Whether a path the page asks for may be relayed: it must name something under the
// tracker's part of the API, and no amount of percent-decoding may lead out of it.
#include <string_view>

namespace host::relay {

bool valid_api_path(std::string_view path);

}  // namespace host::relay
