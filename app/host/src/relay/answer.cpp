#include "app/host/src/relay/answer.h"

#include "app/host/src/relay/text_bytes.h"

namespace host::relay {

namespace {

// True when arrays and objects in `bytes` nest deeper than `limit`. Brackets inside strings
// do not count; the text need not be valid JSON, the parser judges that afterwards.
bool nests_deeper_than(std::string_view bytes, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

nlohmann::ordered_json decode_body(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  // A hostile or broken server could otherwise send a few hundred kilobytes of brackets that
  // parse well but overflow the stack when the value is copied or written out for the page.
  if (!nests_deeper_than(bytes, kMaxBodyNesting)) {
    // The parser itself refuses strings that are not UTF-8, so a parsed value is always
    // safe to serialise again.
    nlohmann::ordered_json parsed =
        nlohmann::ordered_json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) return parsed;
  }
  return nlohmann::ordered_json{{"detail", utf8_lossy(bytes)}};
}

nlohmann::ordered_json answer_record(long status, std::string_view body,
                                     const std::optional<std::string>& etag) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["status"] = status;
  record["body"] = decode_body(body);
  record["etag"] = etag ? nlohmann::ordered_json(*etag) : nlohmann::ordered_json(nullptr);
  return record;
}

}  // namespace host::relay
