#pragma once
// What the program takes on its command line: nothing, or one evrinpellam: link, which the
// desktop entry passes for a link opened elsewhere. The host only screens a link (its scheme,
// its length, printable ASCII); the page reads it and refuses whatever it cannot use.
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::string_view kLinkScheme = "evrinpellam:";
// Far longer than any link the application makes: a board id and a task id.
inline constexpr std::size_t kMaxLinkLength = 2048;

// True for text that may be handed to the page as a link. The scheme is compared without
// regard to case, as URI schemes are.
inline bool screen_link(std::string_view text) {
  if (text.size() < kLinkScheme.size() || text.size() > kMaxLinkLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A link is percent-encoded: no spaces, controls or bytes beyond ASCII.
    if (c <= 0x20 || c >= 0x7f) return false;
    if (i < kLinkScheme.size()) {
      const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      if (lower != kLinkScheme[i]) return false;
    }
  }
  return true;
}

// The command line after the program's name.
struct Launch {
  bool accepted = false;
  std::string link;  // empty when none was given
};

inline Launch read_launch(int argc, const char* const* argv) {
  if (argc <= 1) return {true, {}};
  if (argc == 2 && argv[1] && screen_link(argv[1])) return {true, argv[1]};
  return {};
}

// What a refused command line writes to standard error, before the program ends with status 2.
inline constexpr const char* kRefusedArguments =
    "EvrinPellam takes no arguments other than one evrinpellam: link; nothing was opened.\n";

}  // namespace host
