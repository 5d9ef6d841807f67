#pragma once
// Small helpers shared by every area of the suite server: random secrets, digests, Base64,
// times and URL pieces.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace suite {

// Random bytes from the system's generator, written as URL-safe Base64 without padding.
std::string random_token(std::size_t bytes = 32);

std::string sha256_hex(std::string_view text);
std::string sha256_base64url(std::string_view text);

std::string base64_encode(std::string_view bytes);
// nullopt for text that is not standard Base64 (white space is ignored).
std::optional<std::string> base64_decode(std::string_view text);

// Times are milliseconds since the epoch inside the server and ISO 8601 UTC texts outside.
std::int64_t now_ms();
std::string iso_time(std::int64_t ms);
std::string iso_date(std::int64_t ms);
// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fff]]" with "Z" or "+HH:MM"; nullopt otherwise.
std::optional<std::int64_t> parse_iso_time(std::string_view text);
constexpr std::int64_t DAY = 86400000;
// Midnight UTC of the day holding the instant.
inline std::int64_t day_start(std::int64_t t) { return t - ((t % DAY) + DAY) % DAY; }

std::string url_decode(std::string_view text);
std::string url_encode(std::string_view text);
std::string html_escape(std::string_view text);

std::string trim(std::string_view text);
std::string lower(std::string_view text);
// Lower case for comparing names whatever their case, beyond ASCII too ("É" and "é" match).
std::string fold_case(std::string_view utf8);
std::size_t code_points(std::string_view utf8);
// The first `count` characters of UTF-8 text, never cutting one in two.
std::string utf8_prefix(std::string_view utf8, std::size_t count);

}  // namespace suite
