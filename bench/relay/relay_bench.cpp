// Figures for the relay and the local copy; printed, never asserted.
//  - sequential calls to a loopback server that keeps connections open (connection reuse);
//  - twenty calls at once to a server that answers after 50 ms (they should overlap);
//  - decoding an answer that is one very wide object (members kept in order, so the cost
//    must stay in proportion to the size);
//  - writing and reading back a local copy of 1, 16 and 48 MiB, which runs on the window's
//    main thread and so is time the window cannot redraw.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/host/src/cache/local_copy.h"
#include "app/host/src/cache/sign_in_tag.h"
#include "app/host/src/relay/answer.h"
#include "app/host/src/relay/pellam_request.h"
#include "app/host/tests/support/loopback_http_server.h"
#include "app/host/tests/support/scratch_config_home.h"

using namespace std::chrono;
using host_test::HttpReply;
using host_test::HttpRequestSeen;

namespace {

double ms_since(steady_clock::time_point start) {
  return duration<double, std::milli>(steady_clock::now() - start).count();
}

}  // namespace

int main() {
  host_test::ScratchConfigHome home;
  const std::string body = "[" + std::string(2000, ' ') + "]";

  {
    host_test::LoopbackHttpServer server([&](const HttpRequestSeen&) { return HttpReply{200, {{"ETag", "\"v\""}}, body}; },
                                         /*keep_alive=*/true);
    home.write_settings(nlohmann::json{{"accountToken", "bench"}, {"pellamApiBase", server.origin() + "/api"}}.dump());
    const host::relay::RelayCall call{"GET", "pellam/boards/", nullptr, "\"v\""};
    host::relay::pellam_request(call);  // warm up
    constexpr int kCalls = 500;
    const auto start = steady_clock::now();
    for (int i = 0; i < kCalls; ++i) host::relay::pellam_request(call);
    const double total = ms_since(start);
    const auto seen = server.requests();
    std::printf("sequential calls: %d in %.1f ms, %.3f ms each; server saw %zu over %d connection(s)\n",
                kCalls, total, total / kCalls, seen.size(), seen.back().connection);
  }

  {
    host_test::LoopbackHttpServer server(
        [&](const HttpRequestSeen&) { return HttpReply{200, {}, body, milliseconds(50)}; });
    home.write_settings(nlohmann::json{{"accountToken", "bench"}, {"pellamApiBase", server.origin() + "/api"}}.dump());
    for (int round = 0; round < 3; ++round) {
      const auto start = steady_clock::now();
      std::vector<std::thread> calls;
      for (int i = 0; i < 20; ++i) {
        calls.emplace_back([] { host::relay::pellam_request({"GET", "pellam/items/", nullptr, std::nullopt}); });
      }
      for (std::thread& call : calls) call.join();
      std::printf("twenty calls at once, server answers after 50 ms: %.1f ms\n", ms_since(start));
    }
  }

  for (int members : {10000, 100000}) {
    std::string wide = "{";
    for (int i = 0; i < members; ++i) {
      wide += (i ? ",\"item-" : "\"item-") + std::to_string(i) + "\":" + std::to_string(i);
    }
    wide += "}";
    const auto start = steady_clock::now();
    const auto decoded = host::relay::decode_body(wide);
    std::printf("one object of %d members (%.1f MiB): decoded in %.1f ms%s\n", members,
                static_cast<double>(wide.size()) / (1 << 20), ms_since(start),
                decoded.size() == static_cast<std::size_t>(members) ? "" : " (mismatch)");
  }

  home.write_settings(nlohmann::json{{"accountToken", "bench"}}.dump());
  const std::optional<std::string> tag = host::cache::current_tag();
  for (std::size_t mib : {1u, 16u, 48u}) {
    const std::string entry(mib << 20, 'x');
    auto start = steady_clock::now();
    const auto refused = host::cache::write_copy(entry, tag);
    const double wrote = ms_since(start);
    start = steady_clock::now();
    const auto read = host::cache::read_copy();
    const double took = ms_since(start);
    std::printf("local copy of %zu MiB: write %.1f ms%s, read %.1f ms%s\n", mib, wrote,
                refused ? " (refused)" : "", took, read.value && *read.value == entry ? "" : " (mismatch)");
  }
  return 0;
}
