/*
 * Builds the About record by copying a fixed set of members out of a JSON object of build facts,
 * around the caller's name, version and framework. about() parses the compiled-in facts on its
 * first call and keeps them for later ones.
 */
#include "components/about/src/about.h"

#include <string>

namespace about {
namespace {

std::string text_of(const nlohmann::json& facts, const char* member) {
  auto it = facts.is_object() ? facts.find(member) : facts.end();
  return it != facts.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

nlohmann::ordered_json record(const nlohmann::json& facts, std::string_view app,
                              std::string_view version, std::string_view framework) {
  // ordered_json keeps insertion order, so the order of the assignments below is the order of the
  // record.
  nlohmann::ordered_json r;
  r["app"] = std::string(app);
  r["version"] = std::string(version);
  for (const char* member : {"suiteVersion", "release", "build", "commit", "commitDate"}) {
    r[member] = text_of(facts, member);
  }
  auto modified = facts.is_object() ? facts.find("modified") : facts.end();
  r["modified"] = modified != facts.end() && modified->is_boolean() && modified->get<bool>();
  for (const char* member : {"gitState", "built", "target", "profile"}) {
    r[member] = text_of(facts, member);
  }
  r["framework"] = std::string(framework);
  return r;
}

nlohmann::ordered_json about(std::string_view app, std::string_view version,
                             std::string_view framework) {
  // Parsing without exceptions turns malformed text into a discarded value, which is not an
  // object, so record() still returns its full set of members, with the facts empty.
  static const nlohmann::json facts = nlohmann::json::parse(build_facts_json(), nullptr, false);
  return record(facts, app, version, framework);
}

}  // namespace about
