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

nlohmann::json answer_record(long status, std::string_view body,
                             const std::optional<std::string>& etag) {
  nlohmann::json record = nlohmann::json::object();
  record["status"] = status;
  record["body"] = decode_body(body);
  record["etag"] = etag ? nlohmann::json(*etag) : nlohmann::json(nullptr);
  return record;
}

}  // namespace host::relay
