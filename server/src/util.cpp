/*
 * Converts bytes, times and texts between their inner and outer forms. Secrets and digests start
 * as raw bytes and leave as hex or Base64, with to_url_safe applied last where the result goes
 * into a URL. iso_time and parse_iso_time are the two directions for instants, the latter counting
 * days through days_from_civil. base64_decode and parse_iso_time answer bad input with nullopt,
 * url_decode copies broken escapes through, and random_token throws. Some text helpers work byte
 * by byte; fold_case, code_points and utf8_prefix follow UTF-8 characters.
 */
#include "server/src/util.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <locale.h>
#include <stdexcept>

namespace suite {
namespace {

std::string to_url_safe(std::string b64) {
  for (char& c : b64) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return b64;
}

// Returns the 32 raw bytes, not text. They may include zeros, so the string is built with an
// explicit length.
std::string digest(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> out{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return;
  }
  if (cp < 0x800) {
    // The lead byte holds the top bits and each later byte six more; the last one is added after
    // the branches. U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Days since 1970-01-01 in the Gregorian calendar. Years are counted from March, which puts the
// leap day at the end, so January and February belong to the year before.
int days_from_civil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division rounds toward zero, so negative years are shifted to round down: January of year 0
  // becomes year -1 and falls in era -1.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year is 1969, era 4 and doe 135080: 584388 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<int>(doe) - 719468;
}

}  // namespace

std::string random_token(std::size_t bytes) {
  std::string raw(bytes, '\0');
  // Stopping here matters: raw is still all zero bytes, and carrying on after a failure could hand
  // out a predictable token.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("the system's random generator failed");
  return to_url_safe(base64_encode(raw));
}

std::string sha256_hex(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 127 too.
  for (unsigned char c : digest(text)) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string sha256_base64url(std::string_view text) { return to_url_safe(base64_encode(digest(text))); }

std::string base64_encode(std::string_view bytes) {
  // Four characters for every three bytes begun, plus one for the zero that EVP_EncodeBlock writes
  // at the end. Five bytes reserve 9 and the resize keeps 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
    clean += c;
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  if (clean.empty()) return std::string();
  // Padding may only close the text: EVP_DecodeBlock would read an "=" inside it as zero bits
  // and hand back bytes that were never sent.
  if (const auto pad = clean.find('='); pad != std::string::npos) {
    // At most the last two characters may be padding: in a text of 8 the first "=" can stand at
    // index 6 or 7.
    if (pad + 2 < clean.size()) return std::nullopt;
    // Catches a character after the padding, as in "AB=C".
    if (clean.find_first_not_of('=', pad) != std::string::npos) return std::nullopt;
  }
  std::string out(clean.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  std::size_t len = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (clean.size() >= 1 && clean[clean.size() - 1] == '=') --len;
  // "QQ==" decodes to three bytes; taking off one for each "=" leaves the single byte "A".
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso_time(std::int64_t ms) {
  // Rounds down to a full second, also before 1970: -1 gives -1000, leaving 999 milliseconds, so
  // the text ends in 23:59:59.999Z.
  const std::int64_t whole = ms - ((ms % 1000) + 1000) % 1000;
  std::time_t t = static_cast<std::time_t>(whole / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms - whole));
  return out;
}

std::string iso_date(std::int64_t ms) { return iso_time(ms).substr(0, 10); }

std::optional<std::int64_t> parse_iso_time(std::string_view s) {
  // Reads exactly n digits, or nothing when the text is too short, so callers may pass positions
  // beyond its end.
  auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
  // The order matters: s[4] and s[7] are read only once the date digits were found, which proves
  // the text is long enough.
  if (!y || !mo || !d || s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (*mo < 1 || *mo > 12 || *d < 1 || *d > 31) return std::nullopt;
  std::int64_t t = static_cast<std::int64_t>(days_from_civil(*y, static_cast<unsigned>(*mo),
                                                            static_cast<unsigned>(*d))) * DAY;
  constexpr std::int64_t S = 1000;
  // A date alone means midnight UTC and is the one form that needs no zone.
  if (s.size() == 10) return t;
  if (s[10] != 'T' && s[10] != ' ') return std::nullopt;
  auto h = digits(11, 2), mi = digits(14, 2);
  if (!h || !mi || s[13] != ':' || *h > 23 || *mi > 59) return std::nullopt;
  t += (*h * 3600 + *mi * 60) * S;
  std::size_t at = 16;
  if (at < s.size() && s[at] == ':') {
    auto sec = digits(17, 2);
    // 60 is let through for a leap second and counts as the first second of the next minute.
    if (!sec || *sec > 60) return std::nullopt;
    t += *sec * S;
    at = 19;
    if (at < s.size() && s[at] == '.') {
      ++at;
      // The first three decimals are worth 100, 10 and 1 ms, after which scale is 0 and further
      // digits add nothing: ".25" is 250 ms and ".1239" is 123.
      std::int64_t scale = 100;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        t += (s[at] - '0') * scale;
        scale /= 10;
        ++at;
      }
    }
  }
  if (at == s.size()) return std::nullopt;  // a zone is required: an instant, not a wall time
  if (s[at] == 'Z' && at + 1 == s.size()) return t;
  if ((s[at] == '+' || s[at] == '-') && s.size() == at + 6 && s[at + 3] == ':') {
    auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
    if (!oh || !om) return std::nullopt;
    const std::int64_t off = (*oh * 3600 + *om * 60) * S;
    // The offset says how far local time is ahead of UTC, so it is taken off: 12:00+02:00 is
    // 10:00Z.
    return s[at] == '+' ? t - off : t + off;
  }
  return std::nullopt;
}

std::string url_decode(std::string_view text) {
  std::string out;
  auto hexval = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Form style: a plus is a space. An escape that is cut short or not hexadecimal, such as "%4"
    // at the end, stays as written.
    if (text[i] == '+') out += ' ';
    else if (text[i] == '%' && i + 2 < text.size() &&
             hexval(text[i + 1]) >= 0 && hexval(text[i + 2]) >= 0) {
      out += static_cast<char>(hexval(text[i + 1]) * 16 + hexval(text[i + 2]));
      i += 2;
    } else out += text[i];
  }
  return out;
}

std::string url_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, so "é" becomes %C3%A9. A space becomes %20 and a plus %2B, which url_decode
  // reads back unchanged.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// One pass over the input, so the "&" of an entity just written is not escaped again. Both kinds
// of quote are covered for use in attributes.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#039;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string trim(std::string_view text) {
  const char* ws = " \t\r\n\f\v";
  const auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(ws);
  return std::string(text.substr(b, e - b + 1));
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Only A to Z change; bytes of longer UTF-8 characters are left whole.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string fold_case(std::string_view utf8) {
  // Case tables come from the C library's built-in UTF-8 locale; without it, ASCII only.
  static const locale_t utf8_ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the character; 0 marks a continuation byte with no lead
    // before it.
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > utf8.size()) {  // not UTF-8: kept as it is
      out += utf8[i++];
      continue;
    }
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // "É" is C3 89, which gives 0xC9 and folds to 0xE9.
    std::uint32_t cp = n == 1 ? lead : lead & (0xFFu >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    if (cp < 0x80) cp = (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
    else if (utf8_ctype) cp = static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(cp), utf8_ctype));
    // The lower-case form can take a different number of bytes, so offsets in the result need not
    // match the input.
    append_utf8(out, cp);
    i += n;
  }
  return out;
}

// Counts the bytes that begin a character by skipping those of the form 10xxxxxx. A letter
// followed by a combining accent counts as two.
std::size_t code_points(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string utf8_prefix(std::string_view utf8, std::size_t count) {
  std::size_t seen = 0;
  // Cuts where character number count + 1 begins: with a count of 1, "éa" is cut at byte 2. A text
  // with no such character is returned whole.
  for (std::size_t i = 0; i < utf8.size(); ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == count)
      return std::string(utf8.substr(0, i));
  return std::string(utf8);
}

}  // namespace suite
