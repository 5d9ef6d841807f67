#pragma once
// The page's own origin: a private scheme registered as secure and CORS-enabled, so that
// module scripts load and nothing from outside shares the origin.
#include <string_view>

namespace host {

inline constexpr const char* kPageScheme = "pellam";
inline constexpr std::string_view kPageOrigin = "pellam://localhost";
inline constexpr const char* kPageStart = "pellam://localhost/index.html";
// Pages that exist only for driving the window in tests live under this path.
inline constexpr std::string_view kTestingPrefix = "/_testing/";

// True when the address is on the page's own origin (nothing else may hold the window or
// reach the bridge).
bool on_page_origin(std::string_view uri);

}  // namespace host
