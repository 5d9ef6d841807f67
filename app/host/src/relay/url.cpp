/*
 * Compares parsed addresses instead of raw text, so one that does not parse is refused.
 */
#include "app/host/src/relay/url.h"

#include <optional>
#include <string>

namespace host::relay {

bool within_pellam(std::string_view api_address, std::string_view request_address) {
  const std::optional<Url> api = parse_url(api_address);
  const std::optional<Url> request = parse_url(request_address);
  if (!api || !request || !same_origin(*api, *request)) return false;
  // "/api/" and "/api" both give the prefix "/api/pellam/", whose last slash keeps "/api/pellamx"
  // out.
  std::string_view api_path = api->path;
  while (api_path.ends_with('/')) api_path.remove_suffix(1);
  return request->path.starts_with(std::string(api_path) + "/pellam/");
}

}  // namespace host::relay
