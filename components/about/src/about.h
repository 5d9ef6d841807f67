#pragma once
// The About record every application of the suite answers with: which code is running, in a
// form a person can paste into a bug report. The build's facts are compiled in; nothing is
// read at run time.
#include <string_view>

#include <nlohmann/json.hpp>

namespace about {

// The facts gathered when the program was built, as a JSON object (generated).
const char* build_facts_json();

// The record from the application's name, version and framework version and the given facts:
// app, version, suiteVersion, release, build, commit, commitDate, modified, gitState, built,
// target, profile, framework, in that order. A fact missing from `facts` is empty (modified:
// false), so a broken build never fails the command.
nlohmann::ordered_json record(const nlohmann::json& facts, std::string_view app,
                              std::string_view version, std::string_view framework);

// record() over this build's own facts.
nlohmann::ordered_json about(std::string_view app, std::string_view version,
                             std::string_view framework);

}  // namespace about
