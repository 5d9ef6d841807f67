#pragma once
// Byte-level text helpers shared by the sign-in callback, the relay and the page-file service:
// percent-decoding, UTF-8 validation, and lossy decoding that replaces what is not UTF-8 with
// U+FFFD.
#include <string>
#include <string_view>

namespace text {

// Each "%" followed by two hexadecimal digits (either case) becomes that byte; everything
// else stays as it is.
std::string percent_decode(std::string_view text);

bool is_utf8(std::string_view bytes);

// Valid sequences are kept; each maximal invalid subpart becomes one U+FFFD, the way the
// WHATWG decoder (and most others) do it.
std::string utf8_lossy(std::string_view bytes);

// The ASCII white space of C's isspace in the "C" locale: space, tab, line feed, vertical
// tab, form feed and carriage return.
bool is_ascii_space(char c);
std::string_view trim_ascii_space(std::string_view text);

// True when the UTF-8 text holds a C0 control, DEL, or a C1 control (U+0080 to U+009F).
bool has_control_character(std::string_view utf8);

}  // namespace text
