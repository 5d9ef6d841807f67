/*
 * Decodes percent escapes and checks, repairs or trims raw bytes. is_utf8 and utf8_lossy both step
 * through the input with sequence_at, so they agree on what is valid: the first stops at a bad
 * sequence, the second writes a replacement and goes on. percent_decode can produce bytes that are
 * not UTF-8, so validation belongs after it.
 */
#include "components/text/src/text_bytes.h"

namespace text {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `at`, or 0 when it is not one; `consumed` is set
// to how many bytes make up the invalid subpart in that case (at least 1).
std::size_t sequence_at(std::string_view bytes, std::size_t at, std::size_t& consumed) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t trailing = 0;
  // Narrower bounds shut out overlong forms: E0 80 80 would otherwise be a three-byte spelling of
  // U+0000.
  unsigned char low = 0x80, high = 0xBF;  // bounds of the first trailing byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
  } else if (lead == 0xE0) {
    trailing = 2, low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    trailing = 2;
  } else if (lead == 0xED) {
    trailing = 2, high = 0x9F;  // no surrogates
  } else if (lead == 0xF0) {
    trailing = 3, low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    trailing = 3;
  } else if (lead == 0xF4) {
    trailing = 3, high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Bytes 80 to BF only continue a sequence, C0 and C1 could only begin overlong forms, and F5
    // upwards lies past U+10FFFF.
    return 0;
  }
  for (std::size_t k = 0; k < trailing; ++k) {
    const std::size_t i = at + 1 + k;
    if (i >= bytes.size()) return 0;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const unsigned char lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
    if (byte < lo || byte > hi) return 0;
    // The lead plus the trailing bytes accepted so far. E2 82 41 fails at 41 with 2 consumed, so
    // utf8_lossy writes one replacement and then reads 41 as "A".
    consumed = k + 2;
  }
  return trailing + 1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist, so a final "%4" stays as written. Output is not decoded again:
    // "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_utf8(std::string_view bytes) {
  std::size_t consumed = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_at(bytes, i, consumed);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t consumed = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_at(bytes, i, consumed);
    if (length == 0) {
      out += kReplacement;
      // At least 1, so the loop moves forward on bad input too.
      i += consumed;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result points into the caller's storage and must not outlive it.
std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// Expects valid UTF-8, where bytes below 0x80 are whole characters and C2 is always a lead. A lone
// 85 byte is not reported.
bool has_control_character(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F are written C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace text
