#include "app/host/src/pages/page_origin.h"

namespace host {

bool on_page_origin(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return false;
  // The origin must end where the address's authority ends: "pellam://localhost.example/"
  // and "pellam://localhost:8080/" are other origins.
  std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace host
