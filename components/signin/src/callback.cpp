#include "components/signin/src/callback.h"

#include <cstdint>
#include <vector>

namespace signin {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at `i`, or 0 when none starts there; on 0, `skip` is
// the length of the maximal invalid prefix to replace with one U+FFFD.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& skip) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  skip = 1;
  if (b0 < 0x80) return 1;
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;  // the range allowed for the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return 0;
    const std::uint8_t b = byte(i + k);
    const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    skip = k + 1;
  }
  return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t skip = 1;
    std::size_t length = utf8_sequence(bytes, i, skip);
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      i += skip;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t skip = 1;
    std::size_t length = utf8_sequence(bytes, i, skip);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string decode_query_value(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 &&
               hex_value(value[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return utf8_lossy(bytes);
}

Callback parse_request_line(std::string_view line) {
  // The request target is the second whitespace-separated piece.
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  while (i < line.size() && pieces.size() < 2) {
    while (i < line.size() && is_space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) pieces.push_back(line.substr(start, i - start));
  }
  Callback callback;
  if (pieces.size() < 2) return callback;
  std::string_view target = pieces[1];
  std::size_t question = target.find('?');
  if (question == std::string_view::npos) return callback;
  std::string_view query = target.substr(question + 1);

  std::size_t from = 0;
  for (;;) {
    std::size_t amp = query.find('&', from);
    std::string_view piece = query.substr(from, amp == std::string_view::npos ? query.npos : amp - from);
    std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      std::string_view name = piece.substr(0, equals);
      std::string_view value = piece.substr(equals + 1);
      if (name == "code") {
        callback.code = decode_query_value(value);
      } else if (name == "state") {
        callback.state = decode_query_value(value);
      } else if (name == "error") {
        callback.error = decode_query_value(value);
      }
    }
    if (amp == std::string_view::npos) break;
    from = amp + 1;
  }
  return callback;
}

nlohmann::ordered_json to_json(const Callback& callback) {
  const auto member = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  return {{"code", member(callback.code)},
          {"state", member(callback.state)},
          {"error", member(callback.error)}};
}

}  // namespace signin
