#pragma once
// The relay's address checks, over the shared WHATWG-style address reader (the browser
// sign-in reads its addresses with the same one).
#include <string_view>

#include "components/text/src/url.h"

namespace host::relay {

using text::parse_url;
using text::same_origin;
using text::Url;

// True when both addresses parse, share an origin, and the request's normalised path lies
// under "<the API address's path>/pellam/".
bool within_pellam(std::string_view api_address, std::string_view request_address);

}  // namespace host::relay
