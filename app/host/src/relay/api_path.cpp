#include "app/host/src/relay/api_path.h"

#include <string>
#include <vector>

#include "components/text/src/text_bytes.h"

namespace host::relay {

namespace {

// The path and up to three successive decodings of it, stopping once a decoding changes
// nothing. A server (or a proxy in front of it) may decode more than once, so every form
// has to be harmless; deeper encodings are left to the address check after normalisation.
std::vector<std::string> decoded_forms(std::string_view path) {
  std::vector<std::string> forms{std::string(path)};
  for (int round = 0; round < 3; ++round) {
    std::string next = text::utf8_lossy(text::percent_decode(forms.back()));
    if (next == forms.back()) break;
    forms.push_back(std::move(next));
  }
  return forms;
}

bool harmless(std::string_view form) {
  return form.find("..") == std::string_view::npos && form.find('\\') == std::string_view::npos &&
         form.find("://") == std::string_view::npos && !text::has_control_character(form);
}

}  // namespace

bool valid_api_path(std::string_view path) {
  if (!path.starts_with("pellam/")) return false;
  for (const std::string& form : decoded_forms(path)) {
    if (!harmless(form)) return false;
  }
  return true;
}

}  // namespace host::relay
