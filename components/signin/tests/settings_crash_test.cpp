// A writer killed at any moment leaves a settings file that parses and holds either the
// value before the interrupted write or the one after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "components/signin/src/settings.h"
#include "components/signin/tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using signin::json;

// Each write carries a counter and padding whose length follows from it, so a file mixed
// from two writes would show.
std::string padding_for(long n) { return std::string(static_cast<std::size_t>(n % 40) * 300, 'x'); }

// Tells the parent through `ready` once the first write is in place, so every kill lands
// while writes are going on, then writes until it is killed.
[[noreturn]] void write_forever(const fs::path& file, int ready) {
  const auto write_once = [&] {
    signin::update_at(file, [](json& s) {
      long n = s.value("n", 0L) + 1;
      s["n"] = n;
      s["pad"] = padding_for(n);
    });
  };
  write_once();
  const char byte = 1;
  if (::write(ready, &byte, 1) != 1) ::_exit(1);
  for (;;) write_once();
}

TEST(SettingsCrash, AKilledWriterNeverLeavesAHalfWrittenFile) {
  signin_test::TempFolder folder;
  const fs::path file = folder.path() / "settings.json";
  ASSERT_FALSE(signin::update_at(file, [](json& s) {
    s["n"] = 0;
    s["pad"] = "";
    s["someOtherApp"] = "kept";
  }));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 4000);

  long last = 0;
  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      write_forever(file, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "round " << round;
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    json parsed = json::parse(signin_test::read_bytes(file), nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << "round " << round;
    long n = parsed.at("n").get<long>();
    ASSERT_GT(n, last) << "round " << round;  // at least the write it reported
    ASSERT_EQ(parsed.at("pad"), padding_for(n)) << "round " << round;
    ASSERT_EQ(parsed.at("someOtherApp"), "kept") << "round " << round;
    ASSERT_EQ(signin_test::mode_of(file), 0600u) << "round " << round;
    last = n;
    // The killed writer may leave its temporary file; a real host would not reuse its name.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (entry.path().string().ends_with(".part")) fs::remove(entry.path());
    }
  }
}

}  // namespace
