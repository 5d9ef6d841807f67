#include "server/src/answer_cache.h"

#include "server/src/compression.h"
#include "server/src/util.h"

namespace suite {

std::string entity_tag(const std::string& text) { return "\"" + sha256_hex(text).substr(0, 32) + "\""; }

bool tag_matches(const std::string& if_none_match, const std::string& tag) {
  return !if_none_match.empty() && (if_none_match == "*" || if_none_match.find(tag) != std::string::npos);
}

CachedAnswer::CachedAnswer(std::string text)
    : body(std::make_shared<const std::string>(std::move(text))), tag(entity_tag(*body)) {}

std::shared_ptr<const std::string> CachedAnswer::packed(const std::string& coding) const {
  // Held while compressing, so that readers arriving together wait for one result instead of
  // each making their own.
  std::lock_guard<std::mutex> lock(mu_);
  if (const auto at = packed_.find(coding); at != packed_.end()) return at->second;
  std::shared_ptr<const std::string> out;
  auto made = coding == "br" ? brotli_encode(*body) : coding == "gzip" ? gzip_encode(*body) : std::nullopt;
  if (made && made->size() < body->size()) out = std::make_shared<const std::string>(std::move(*made));
  packed_[coding] = out;
  return out;
}

std::shared_ptr<const CachedAnswer> AnswerCache::find(const std::string& key, const Stamp& stamp,
                                                      std::int64_t now) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto at = entries_.find(key);
  if (at == entries_.end() || !(at->second.stamp == stamp) || now >= at->second.until) return nullptr;
  return at->second.answer;
}

void AnswerCache::keep(const std::string& key, const Stamp& stamp,
                       std::shared_ptr<const CachedAnswer> answer, std::int64_t until) {
  std::lock_guard<std::mutex> lock(mu_);
  auto& entry = entries_[key];
  if (entry.answer && stamp < entry.stamp) return;
  entry = Entry{stamp, until, std::move(answer)};
}

}  // namespace suite
