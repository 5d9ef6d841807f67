// The writer that bench/kill-campaign/run kills: writes the settings file and the local copy
// through the host's own code, one after the other, numbering every write, until killed.
//
//   driver seed        signs a made-up account in and writes value 0 to both files
//   driver N           writes N, N+1, ... to both files for ever
//
// Before each write it reports "S n" (settings) or "C n" (copy) on descriptor 3, and "s n" or
// "c n" once the write has returned, so the runner knows which values a file may hold when
// the process dies: the last one finished, or the one under way.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "app/host/src/cache/local_copy.h"
#include "app/host/src/cache/sign_in_tag.h"
#include "components/signin/src/settings.h"

namespace {

constexpr const char* kKey = "campaignValue";

void say(char what, long n) {
  const std::string line = std::string(1, what) + " " + std::to_string(n) + "\n";
  if (::write(3, line.data(), line.size()) < 0) std::_Exit(3);
}

// A copy of varying size (a few kilobytes to a few megabytes), so kills land inside writes
// of every length.
std::string copy_text(long n, std::mt19937& random) {
  std::uniform_int_distribution<int> kilobytes(1, 4096);
  nlohmann::json entry = {{"n", n}, {"pad", std::string(static_cast<std::size_t>(kilobytes(random)) * 1024, 'x')}};
  return entry.dump();
}

void fail(const std::string& what, const std::optional<std::string>& error) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), error ? error->c_str() : "no reason given");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: driver seed | driver FIRST-VALUE\n");
    return 64;
  }
  std::mt19937 random(static_cast<unsigned>(::getpid()));
  const std::string first = argv[1];
  if (first == "seed") {
    if (auto error = signin::set("accountToken", "kill-campaign-token")) fail("sign in", error);
    if (auto error = signin::set(kKey, 0)) fail("settings", error);
    const std::optional<std::string> tag = host::cache::current_tag();
    if (auto error = host::cache::write_copy(copy_text(0, random), tag)) fail("copy", error);
    return 0;
  }
  const std::optional<std::string> tag = host::cache::current_tag();
  if (!tag) fail("sign in", "no account token stored");
  for (long n = std::strtol(first.c_str(), nullptr, 10);; ++n) {
    say('S', n);
    if (auto error = signin::set(kKey, n)) fail("settings", error);
    say('s', n);
    const std::string text = copy_text(n, random);
    say('C', n);
    if (auto error = host::cache::write_copy(text, tag)) fail("copy", error);
    say('c', n);
  }
}
