/*
 * Initialises libcurl once per process; threads calling meanwhile wait until it has finished.
 */
#include "components/signin/src/http_library.h"

#include <curl/curl.h>

#include <mutex>

namespace signin {

void install_http_library() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace signin
