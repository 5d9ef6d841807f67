// Fifty concurrent reads of one board's items through pellam_request against fifty concurrent
// plain libcurl requests to the same server, and the relay's added latency per request when
// calls run one after another. Figures are printed, never asserted.
//   bench ORIGIN TOKEN BOARD_ID ROUNDS   (XDG_CONFIG_HOME set to a scratch folder by ./run)
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/host/src/relay/pellam_request.h"

using namespace std::chrono;

namespace {

// Sets the threads started per pass, the number of direct clients, and the length of the
// one-at-a-time run.
constexpr int kConcurrent = 50;

double ms_since(steady_clock::time_point start) {
  return duration<double, std::milli>(steady_clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values: 50 readings give index 25, the 26th smallest. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Called by libcurl for each chunk of the body, so it appends. Returning any other number than the
// bytes offered would make libcurl abort the transfer.
size_t keep(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// One connection-keeping client per thread, as a plain program would use libcurl; the answer
// is parsed too, because the relay parses it to hand the page a JSON value.
struct Direct {
  // Reused by every get(), which lets libcurl keep the connection open between reads. An easy
  // handle must not be used by two threads at once.
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  std::string url;
  Direct(const std::string& origin, const std::string& token, const std::string& board) {
    url = origin + "/api/pellam/items/?boardId=" + board;
    // libcurl copies the string into the list, so the temporary may go, but the list itself must
    // live as long as requests use it.
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, "Accept: application/json");
  }
  ~Direct() {
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }
  bool get() {
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals, which are process-wide and unsuited to many threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK) return false;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Only a 200 body is parsed; any other status fails first.
    return status == 200 && !nlohmann::ordered_json::parse(body).is_discarded();
  }
};

bool relay_get(const std::string& board) {
  const auto outcome = host::relay::pellam_request({"GET", "pellam/items/?boardId=" + board, nullptr, std::nullopt});
  return outcome.answer && (*outcome.answer)["status"] == 200;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string origin = argv[1], token = argv[2], board = argv[3];
  // Text that is no number becomes 0 and so one round, which keeps the medians from getting an
  // empty list.
  const int rounds = std::max(1, std::atoi(argv[4]));
  curl_global_init(CURL_GLOBAL_DEFAULT);

  const auto folder = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "org.evrinoffice.pellam";
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first relay read, which is passed neither origin nor token.
  std::ofstream(folder / "settings.json")
      << nlohmann::json{{"accountToken", token}, {"pellamApiBase", origin + "/api"}}.dump();

  std::vector<std::unique_ptr<Direct>> clients;
  for (int i = 0; i < kConcurrent; ++i) clients.push_back(std::make_unique<Direct>(origin, token, board));
  // Also leaves client 0 connected; the other 49 first connect inside round one's timing.
  if (!relay_get(board) || !clients[0]->get()) {
    std::fprintf(stderr, "the first read failed; is the server up and the token valid?\n");
    return 1;
  }

  std::vector<double> relay_walls, direct_walls;
  int failures = 0;
  std::atomic<int> failed{0};
  for (int round = 0; round < rounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      // The wall time includes starting and joining the threads, equally for both sides.
      const auto start = steady_clock::now();
      std::vector<std::thread> threads;
      for (int i = 0; i < kConcurrent; ++i) {
        // The index is copied because the loop moves on; the rest may be references since the
        // joins come before they change.
        threads.emplace_back([&, i] {
          if (!(which == 0 ? relay_get(board) : clients[i]->get())) ++failed;
        });
      }
      for (auto& t : threads) t.join();
      (which == 0 ? relay_walls : direct_walls).push_back(ms_since(start));
    }
  }
  failures = failed.load();

  std::vector<double> relay_each, direct_each;
  for (int i = 0; i < kConcurrent; ++i) {
    auto start = steady_clock::now();
    if (!relay_get(board)) ++failures;
    relay_each.push_back(ms_since(start));
    start = steady_clock::now();
    if (!clients[0]->get()) ++failures;
    direct_each.push_back(ms_since(start));
  }

  const double relay = median(relay_walls), direct = median(direct_walls);
  std::printf("%d concurrent item reads, median of %d rounds:\n", kConcurrent, rounds);
  std::printf("  through pellam_request %9.1f ms\n  direct (libcurl)       %9.1f ms\n  ratio                  %9.2f x\n",
              relay, direct, relay / direct);
  const double one_relay = median(relay_each), one_direct = median(direct_each);
  // The added latency is the difference of the two medians, not the median of paired differences:
  // 12.50 and 10.00 print 2.50.
  std::printf("one read at a time, median of %d: relay %.2f ms, direct %.2f ms, added by the relay %.2f ms\n",
              kConcurrent, one_relay, one_direct, one_relay - one_direct);
  if (failures) std::printf("  %d reads failed!\n", failures);
  curl_global_cleanup();
  return 0;
}
