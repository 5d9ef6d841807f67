#include "components/signin/src/browser.h"

#include <glib.h>

namespace signin {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<std::string> open_in_browser(std::string_view url) {
  while (!url.empty() && is_space(url.front())) url.remove_prefix(1);
  while (!url.empty() && is_space(url.back())) url.remove_suffix(1);
  if (!url.starts_with("https://") && !url.starts_with("http://127.0.0.1:")) {
    return "Only a secure web address can be opened";
  }
  std::string address(url);
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), address.data(), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib detaches the opener, so nothing waits for it and
  // no zombie is left behind.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    std::string sentence = std::string("Could not open the browser: ") + error->message;
    g_error_free(error);
    return sentence;
  }
  return std::nullopt;
}

}  // namespace signin
