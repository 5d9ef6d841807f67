#pragma once
// The page's one way to the tracker API: the checks, the request that goes out with the
// device token, and the answer that comes back.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace host::relay {

// Refusals the page sees; the first two are matched by their beginnings.
inline constexpr std::string_view kUnreachablePrefix = "Could not reach EvrinPellam: ";
inline constexpr std::string_view kSignInFirst = "Sign in with EvrinOffice first";
inline constexpr std::string_view kPathRefusal =
    "EvrinPellam refused an API path outside its own service";
inline constexpr std::string_view kInvalidMethod = "EvrinPellam refused an invalid HTTP method";
inline constexpr std::string_view kMethodNotSent =
    "EvrinPellam only sends GET, POST, PATCH, and DELETE requests";
inline constexpr std::string_view kInvalidEtag = "EvrinPellam refused an invalid entity tag";

struct RelayCall {
  std::string method;
  std::string path;  // below the API address, without a leading slash
  nlohmann::ordered_json body = nullptr;  // null: no body; members go out in this order
  std::optional<std::string> if_none_match;
};

struct RelayLimits {
  std::chrono::milliseconds total = std::chrono::seconds(30);
};

// An answer record ({status, body, etag}) or a refusal sentence.
struct RelayOutcome {
  std::optional<nlohmann::ordered_json> answer;  // status, body, etag, in that order
  std::string refusal;
};

// A token character of an HTTP method (RFC 9110 tchar).
bool valid_method_token(std::string_view method);

// Reads the token and the API address from the settings file afresh for this call.
RelayOutcome pellam_request(const RelayCall& call, const RelayLimits& limits = {});

// The same with the settings object given, for callers that already hold it.
RelayOutcome pellam_request_with(const nlohmann::json& settings, const RelayCall& call,
                                 const RelayLimits& limits = {});

}  // namespace host::relay
