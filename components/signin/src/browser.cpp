#include "components/signin/src/browser.h"

#include <glib.h>

#include <vector>

#include "components/platform/src/start_decisions.h"
#include "components/text/src/text_bytes.h"
#include "components/text/src/url.h"

namespace signin {

namespace {

constexpr std::string_view kNotSecure = "Only a secure web address can be opened";

// The address to hand to the opener, or nullopt when it may not be opened. It is read the way
// a browser reads it, and the browser is given what was checked, written out again: it
// cannot read another host out of the same text.
std::optional<std::string> address_to_open(std::string_view url) {
  url = text::trim_ascii_space(url);
  // Any https page; plain http only to this machine's sign-in listener, which names its port.
  const bool secure = url.starts_with("https://");
  if (!secure && !url.starts_with("http://127.0.0.1:")) return std::nullopt;
  const std::optional<text::Url> parsed = text::parse_url(url);
  // "http://127.0.0.1:@evil.example/" names its host after the "@".
  if (!parsed || parsed->had_user_info) return std::nullopt;
  if (!secure && (parsed->scheme != "http" || parsed->host != "127.0.0.1" || parsed->port == 80)) {
    return std::nullopt;
  }
  return parsed->serialise();
}

}  // namespace

std::optional<std::string> open_in_browser(std::string_view url) {
  std::optional<std::string> address = address_to_open(url);
  if (!address) return std::string(kNotSecure);
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), address->data(), nullptr};
  // The person's environment, not the window's: the opener and the browser it starts should
  // run as if the person had started them.
  std::vector<std::string> environment = platform::person_environment();
  std::vector<gchar*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib detaches the opener, so nothing waits for it and
  // no zombie is left behind.
  if (!g_spawn_async(nullptr, argv, envp.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    std::string sentence = std::string("Could not open the browser: ") + error->message;
    g_error_free(error);
    return sentence;
  }
  return std::nullopt;
}

}  // namespace signin
