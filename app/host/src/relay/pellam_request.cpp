/*
 * Turns a call from the page into one HTTP exchange with the tracker API. The path, sign-in,
 * method, base address, entity tag and token are checked in turn, and the first failure returns
 * its sentence before anything is sent. An outcome holds either an answer record or a refusal
 * text.
 */
#include "app/host/src/relay/pellam_request.h"

#include "app/host/src/relay/answer.h"
#include "app/host/src/relay/api_base.h"
#include "app/host/src/relay/api_path.h"
#include "app/host/src/relay/etag.h"
#include "app/host/src/relay/http_exchange.h"
#include "app/host/src/relay/url.h"
#include "components/signin/src/settings.h"

namespace host::relay {

namespace {

RelayOutcome refuse(std::string_view sentence) { return RelayOutcome{std::nullopt, std::string(sentence)}; }

// Tab and bytes from 0x80 up pass; other control characters and DEL do not.
bool usable_in_header(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

// Checks only the form of the name: "PUT" passes here and is then refused as a method that is not
// sent, while "GE T" already fails here.
bool valid_method_token(std::string_view method) {
  if (method.empty()) return false;
  for (char c : method) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    if (std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

RelayOutcome pellam_request_with(const nlohmann::json& settings, const RelayCall& call,
                                 const RelayLimits& limits) {
  if (!valid_api_path(call.path)) return refuse(kPathRefusal);

  const auto token = settings.find("accountToken");
  // A missing, non-text or empty token all count as not signed in.
  if (token == settings.end() || !token->is_string() || token->get_ref<const std::string&>().empty()) {
    return refuse(kSignInFirst);
  }
  if (!valid_method_token(call.method)) return refuse(kInvalidMethod);
  if (call.method != "GET" && call.method != "POST" && call.method != "PATCH" &&
      call.method != "DELETE") {
    return refuse(kMethodNotSent);
  }

  const auto base_setting = settings.find("pellamApiBase");
  // An absent setting is passed on as null, which makes api_base use the built-in default.
  const std::optional<std::string> base =
      api_base(base_setting == settings.end() ? nlohmann::json(nullptr) : *base_setting);
  if (!base) return refuse(kApiBaseRefusal);

  const std::string address = *base + "/" + call.path;
  // The path was checked as text above; this second check judges the whole address once joined to
  // the base.
  if (!within_pellam(*base, address)) return refuse(kPathRefusal);

  HttpRequest request;
  request.method = call.method;
  // What goes out is exactly the address that was checked, normalised the same way.
  request.url = parse_url(address)->serialise();
  request.total_limit = limits.total;
  request.bearer_token = token->get_ref<const std::string&>();

  // An empty tag means an unconditional request, not an invalid one.
  if (call.if_none_match && !call.if_none_match->empty()) {
    if (!valid_etag(*call.if_none_match)) return refuse(kInvalidEtag);
    request.if_none_match = *call.if_none_match;
  }
  if (!call.body.is_null()) {
    // A null body sends none at all. The replace handler substitutes bytes that are not UTF-8,
    // where the default one would throw.
    request.json_body = call.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  // A token with a line break (a hand-edited file) would split the header block: it cannot
  // be sent, and nothing is.
  if (!usable_in_header(*request.bearer_token)) {
    return refuse(std::string(kUnreachablePrefix) +
                  "the stored sign-in cannot be sent in a request header");
  }

  HttpOutcome outcome = exchange(request);
  if (auto* failed = std::get_if<HttpFailure>(&outcome)) {
    // Here the server had already answered, so the unreachable prefix would be untrue.
    if (failed->reading_body) return refuse(failed->description);
    return refuse(std::string(kUnreachablePrefix) + failed->description);
  }
  auto& answer = std::get<HttpAnswer>(outcome);
  // Error statuses are answers too: a 404 reaches the page as a record with status 404, not as a
  // refusal.
  return RelayOutcome{answer_record(answer.status, answer.body, answer.etag), {}};
}

// Settings are read anew for each call, so a changed token or address applies from the next one.
RelayOutcome pellam_request(const RelayCall& call, const RelayLimits& limits) {
  return pellam_request_with(signin::read(), call, limits);
}

}  // namespace host::relay
