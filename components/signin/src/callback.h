#pragma once
// The browser's redirect to the loopback listener, read from its request line.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace signin {

struct Callback {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

// {"code", "state", "error"}, each a text or null.
nlohmann::ordered_json to_json(const Callback& callback);

// Reads the query of a line such as "GET /callback?code=…&state=… HTTP/1.1". The method and
// the path are not checked; names are compared undecoded; the last of a repeated name wins.
Callback parse_request_line(std::string_view line);

// Form decoding: "+" is a space, "%" and two hexadecimal digits the byte they name, any
// other "%" stays as it is; invalid UTF-8 becomes U+FFFD.
std::string decode_query_value(std::string_view value);

}  // namespace signin
