#pragma once
// One HTTP exchange over libcurl, redirects included: servers are checked against the
// system's trusted roots, the whole exchange (every hop, connecting, sending and reading the
// whole answer) has one time limit, and the sign-in header only ever goes to the origin of
// the first address.
#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace host::relay {

struct HttpRequest {
  std::string method;  // one of GET, POST, PATCH, DELETE
  std::string url;     // absolute http or https address
  std::optional<std::string> bearer_token;
  std::optional<std::string> if_none_match;
  std::optional<std::string> json_body;
  std::chrono::milliseconds total_limit{30000};
};

struct HttpAnswer {
  long status = 0;
  std::optional<std::string> etag;
  std::string body;
};

struct HttpFailure {
  // True when the final answer's head had arrived and only reading its body failed.
  bool reading_body = false;
  std::string description;  // the client's words, naming the address
};

using HttpOutcome = std::variant<HttpAnswer, HttpFailure>;

HttpOutcome exchange(const HttpRequest& request);

}  // namespace host::relay
