#include "app/host/src/cache/sign_in_tag.h"

#include <glib.h>

#include "components/signin/src/settings.h"

namespace host::cache {

namespace {

// Changing this text orphans every copy written under the old one (they are deleted as
// foreign on the next read), so it stays as it is.
constexpr std::string_view kLabel = "EvrinPellam local copy of the tracker data:";

}  // namespace

std::string sign_in_tag(std::string_view token) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(kLabel.data()),
                    static_cast<gssize>(kLabel.size()));
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(token.data()),
                    static_cast<gssize>(token.size()));
  std::string digest = g_checksum_get_string(checksum);  // lowercase hexadecimal
  g_checksum_free(checksum);
  return digest;
}

std::optional<std::string> tag_of_settings(const nlohmann::json& settings) {
  if (!settings.is_object()) return std::nullopt;
  const auto token = settings.find("accountToken");
  if (token == settings.end() || !token->is_string()) return std::nullopt;
  const std::string& text = token->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return sign_in_tag(text);
}

std::optional<std::string> current_tag() { return tag_of_settings(signin::read()); }

}  // namespace host::cache
