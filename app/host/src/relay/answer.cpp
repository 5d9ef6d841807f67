#include "app/host/src/relay/answer.h"

#include "app/host/src/relay/text_bytes.h"

namespace host::relay {

nlohmann::json decode_body(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  // The parser itself refuses strings that are not UTF-8, so a parsed value is always
  // safe to serialise again.
  nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) return parsed;
  return nlohmann::json{{"detail", utf8_lossy(bytes)}};
}

nlohmann::ordered_json answer_record(long status, std::string_view body,
                                     const std::optional<std::string>& etag) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["status"] = status;
  record["body"] = nlohmann::ordered_json(decode_body(body));
  record["etag"] = etag ? nlohmann::ordered_json(*etag) : nlohmann::ordered_json(nullptr);
  return record;
}

}  // namespace host::relay
