#pragma once
// List answers kept as sent, with their entity tag and compressed forms, under the revision
// they were built at: an unchanged list is answered (or found unmodified) without reading,
// turning into text or compressing anything again.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace suite {

// The revisions an answer was built at; it serves only while both still hold.
struct Stamp {
  std::uint64_t epoch = 0, revision = 0;
  bool operator==(const Stamp& o) const { return epoch == o.epoch && revision == o.revision; }
  bool operator<(const Stamp& o) const {
    return epoch != o.epoch ? epoch < o.epoch : revision < o.revision;
  }
};

class CachedAnswer {
 public:
  explicit CachedAnswer(std::string body);

  // The text as it is sent, shared with every answer in flight.
  std::shared_ptr<const std::string> body;
  // Quoted, as the ETag header carries it.
  std::string tag;

  // The body in "br" or "gzip", made once on first demand; null when that would not be smaller.
  std::shared_ptr<const std::string> packed(const std::string& coding) const;

 private:
  mutable std::mutex mu_;
  mutable std::map<std::string, std::shared_ptr<const std::string>> packed_;
};

class AnswerCache {
 public:
  // The answer kept under the key at exactly this stamp and still within its time, or null.
  std::shared_ptr<const CachedAnswer> find(const std::string& key, const Stamp& stamp,
                                           std::int64_t now) const;
  // Keeps the answer unless one built at a later stamp is there already (two requests may
  // build at once). `until`: the instant it stops holding whatever the revisions say.
  void keep(const std::string& key, const Stamp& stamp, std::shared_ptr<const CachedAnswer> answer,
            std::int64_t until = std::numeric_limits<std::int64_t>::max());

 private:
  struct Entry {
    Stamp stamp;
    std::int64_t until = 0;
    std::shared_ptr<const CachedAnswer> answer;
  };
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

// The entity tag of an answer's text, as list answers have always carried it.
std::string entity_tag(const std::string& text);
// Whether a request's If-None-Match names the tag (or is "*"), so that a 304 answers it.
bool tag_matches(const std::string& if_none_match, const std::string& tag);

}  // namespace suite
