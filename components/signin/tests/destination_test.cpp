#include "components/signin/src/destination.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "components/signin/src/browser.h"
#include "components/signin/tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

TEST(TokenDestinationAllowed, HttpsAnywhereHttpOnlyToThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"https://office.example", true},
      {"https://office.example:8443/path?q#f", true},
      {"  https://office.example  ", true},
      {"https://", false},
      {"https:///path", false},
      {"https://user@office.example", false},
      {"https://office.example\\@evil.example", false},
      {"https://office .example", false},
      {"https://office\x01.example", false},
      {"HTTPS://office.example", false},
      {"http://localhost", true},
      {"http://localhost:8000/x", true},
      {"http://127.0.0.1:5173", true},
      {"http://[::1]:8080", true},
      {"http://[::1]", true},
      {"http://localhost?x", true},
      {"http://localhost:", false},
      {"http://127.0.0.1:80x", false},
      {"http://[::1]x", false},
      {"http://[::1]:", false},
      {"http://localhost.evil.example", false},
      {"http://127.0.0.2", false},
      {"http://10.0.0.5:8000", false},
      {"http://192.168.1.2", false},
      {"http://office.example", false},
      {"http://user@localhost", false},
      {"HTTP://localhost", false},
      {"ftp://office.example", false},
      {"office.example", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases) {
    EXPECT_EQ(signin::token_destination_allowed(address), allowed) << address;
  }
}

TEST(AccountSiteFrom, TrimsAndFallsBackToTheSuiteSite) {
  const std::string refused = "The account site is not a secure address, so nothing was sent.";
  const std::pair<std::optional<std::string>, std::string> allowed[] = {
      {std::nullopt, signin::suite_site()},
      {"", signin::suite_site()},
      {"   ", signin::suite_site()},
      {"///", signin::suite_site()},
      {"  https://account.example///  ", "https://account.example"},
      {"http://localhost:8000/", "http://localhost:8000"},
      {"https://account.example/base/", "https://account.example/base"},
  };
  for (const auto& [configured, base] : allowed) {
    auto result = signin::account_site_from(configured);
    ASSERT_FALSE(signin::failed(result)) << configured.value_or("(none)");
    EXPECT_EQ(std::get<std::string>(result), base);
  }
  for (const char* configured : {"http://account.example", "http://192.168.0.4:8000", "account.example"}) {
    auto result = signin::account_site_from(std::string(configured));
    ASSERT_TRUE(signin::failed(result)) << configured;
    EXPECT_EQ(std::get<signin::Failure>(result).sentence, refused);
  }
  EXPECT_TRUE(signin::suite_site().starts_with("https://"));
}

// Puts a stand-in xdg-open first on PATH that writes its arguments to a file.
class FakeOpener {
 public:
  FakeOpener() : old_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const auto script = folder_.path() / "xdg-open";
    signin_test::write_bytes(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + record().string() + ".tmp\"\n"
                                     "mv \"" + record().string() + ".tmp\" \"" + record().string() + "\"\n");
    ::chmod(script.c_str(), 0700);
    ::setenv("PATH", (folder_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeOpener() { ::setenv("PATH", old_path_.c_str(), 1); }
  std::filesystem::path record() const { return folder_.path() / "opened"; }
  // The arguments the opener was started with, once it has run.
  std::string opened() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(record()); ++i) std::this_thread::sleep_for(10ms);
    return signin_test::read_bytes(record());
  }

 private:
  signin_test::TempFolder folder_;
  std::string old_path_;
};

TEST(OpenInBrowser, OnlySecureOrLoopbackListenerAddressesAreOpened) {
  FakeOpener opener;
  for (const char* refused : {"http://localhost:3000", "http://127.0.0.1", "file:///etc/passwd",
                              "-https://x.example", "javascript:alert(1)", ""}) {
    EXPECT_EQ(signin::open_in_browser(refused), "Only a secure web address can be opened") << refused;
  }
  EXPECT_FALSE(std::filesystem::exists(opener.record()));
  EXPECT_EQ(signin::open_in_browser("  http://127.0.0.1:4000/x \n"), std::nullopt);
  EXPECT_EQ(opener.opened(), "http://127.0.0.1:4000/x|");
}

TEST(OpenInBrowser, AMissingOpenerIsReported) {
  signin_test::TempFolder empty;
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", empty.path().c_str(), 1);
  auto error = signin::open_in_browser("https://office.example/account/authorize/?x=1");
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Could not open the browser: ")) << *error;
}

}  // namespace
