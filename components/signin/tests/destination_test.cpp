#include "components/signin/src/destination.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "components/platform/src/start_decisions.h"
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
    // The environment is kept first; the arguments' file appearing says both are there.
    signin_test::write_bytes(script, "#!/bin/sh\nenv > \"" + environment_record().string() + "\"\n"
                                     "printf '%s|' \"$@\" > \"" + record().string() + ".tmp\"\n"
                                     "mv \"" + record().string() + ".tmp\" \"" + record().string() + "\"\n");
    ::chmod(script.c_str(), 0700);
    ::setenv("PATH", (folder_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeOpener() { ::setenv("PATH", old_path_.c_str(), 1); }
  std::filesystem::path record() const { return folder_.path() / "opened"; }
  std::filesystem::path environment_record() const { return folder_.path() / "environment"; }
  // The arguments the opener was started with, once it has run.
  std::string opened() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(record()); ++i) std::this_thread::sleep_for(10ms);
    return signin_test::read_bytes(record());
  }
  // The opener's value of `name`, once it has run; nullopt when it had none.
  std::optional<std::string> variable(const std::string& name) const {
    opened();
    std::istringstream lines(signin_test::read_bytes(environment_record()));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
    }
    return std::nullopt;
  }
  void forget() const {
    std::filesystem::remove(record());
    std::filesystem::remove(environment_record());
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

TEST(OpenInBrowser, TheAddressIsReadAsABrowserReadsIt) {
  FakeOpener opener;
  const char* const refused[] = {
      // User information: the host is what follows the "@".
      "http://127.0.0.1:@evil.example/",
      "http://127.0.0.1:4000@evil.example/",
      "http://127.0.0.1:4000:x@evil.example/",
      "http://127.0.0.1:4000%40evil.example/",  // an encoded "@" is not a port
      "https://user@office.example/",
      "https://:@office.example/",
      "https://office.example@evil.example/",
      // Only the sign-in listener's own address is plain http: 127.0.0.1 and a port.
      "http://127.0.0.1:/callback",
      "http://127.0.0.1:80/",
      "http://127.0.0.1:99999/",
      "http://127.0.0.1:4000x/",
      "http://127.0.0.1.evil.example:4000/",
      "http://127.0.0.1:4000.evil.example/",
      "http://[::1]:4000/",
      "http://[::ffff:127.0.0.1]:4000/",
      "http://localhost:4000/",
      "http://0x7f.1:4000/",
      // The scheme as the listener writes it, and an https address that is no address.
      "HTTPS://office.example/",
      "Https://office.example/",
      "HTTP://127.0.0.1:4000/",
      "https:office.example",
      "https:\\\\office.example",
      "https://",
      "https://[::1/",
      "https://office example/",
  };
  for (const char* url : refused) {
    EXPECT_EQ(signin::open_in_browser(url), "Only a secure web address can be opened") << url;
  }
  EXPECT_FALSE(std::filesystem::exists(opener.record()));

  // What the browser is given is what was checked, written out again.
  const std::pair<const char*, const char*> opened[] = {
      {"https://office.example/account/authorize/?redirect=http%3A%2F%2F127.0.0.1%3A4000%2Fcallback&app=pellam",
       "https://office.example/account/authorize/?redirect=http%3A%2F%2F127.0.0.1%3A4000%2Fcallback&app=pellam"},
      // A backslash ends the host for a browser too, so the "@" after it is in the path.
      {"http://127.0.0.1:4000\\@evil.example/", "http://127.0.0.1:4000/@evil.example/"},
      {"https://Office.Example:443/a/../b", "https://office.example/b"},
      {"https://office.example:8443/x y", "https://office.example:8443/x%20y"},
      {"https://[0:0:0:0:0:0:0:1]:8443/", "https://[::1]:8443/"},
      {"https://office.example/%2e%2e/callback", "https://office.example/callback"},
  };
  for (const auto& [url, sent] : opened) {
    opener.forget();
    EXPECT_EQ(signin::open_in_browser(url), std::nullopt) << url;
    EXPECT_EQ(opener.opened(), std::string(sent) + "|") << url;
  }
}

TEST(OpenInBrowser, TheBrowserStartsWithThePersonsOwnBackend) {
  FakeOpener opener;
  const char* const names[] = {"GDK_BACKEND", "WAYLAND_DISPLAY", "DISPLAY", "XDG_CURRENT_DESKTOP"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  const std::string address = "https://office.example/";
  // A desktop whose windows the window manager frames: the window goes to XWayland.
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  ::setenv("DISPLAY", ":0", 1);
  ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);

  // The person's own choice is kept, and left alone by the host.
  ::setenv("GDK_BACKEND", "wayland", 1);
  platform::prefer_server_side_decorations();
  ASSERT_EQ(signin::open_in_browser(address), std::nullopt);
  EXPECT_EQ(opener.variable("GDK_BACKEND"), "wayland");
  opener.forget();

  // No choice of the person's: the host picks x11 for its own window alone.
  ::unsetenv("GDK_BACKEND");
  platform::prefer_server_side_decorations();
  ASSERT_STREQ(std::getenv("GDK_BACKEND"), "x11");
  ASSERT_EQ(signin::open_in_browser(address), std::nullopt);
  EXPECT_EQ(opener.variable("GDK_BACKEND"), std::nullopt);
  EXPECT_EQ(opener.variable("WAYLAND_DISPLAY"), "wayland-0");
  EXPECT_EQ(opener.variable("XDG_CURRENT_DESKTOP"), "KDE");

  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (saved[i]) {
      ::setenv(names[i], saved[i]->c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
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
