#pragma once
// Points XDG_CONFIG_HOME at a fresh temporary folder for as long as it lives, so a test gets
// its own settings file and local copy; the folder is removed afterwards and the old value
// restored.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace host_test {

class ScratchConfigHome {
 public:
  ScratchConfigHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "evrin-host-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    home_ = pattern;
    if (const char* old = ::getenv("XDG_CONFIG_HOME")) previous_ = old;
    ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  }
  ~ScratchConfigHome() {
    if (previous_) {
      ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ignored;
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(home_, ignored);
  }
  ScratchConfigHome(const ScratchConfigHome&) = delete;
  ScratchConfigHome& operator=(const ScratchConfigHome&) = delete;

  // The application's settings folder (created on first use by the settings code).
  std::filesystem::path folder() const { return home_ / "org.evrinoffice.pellam"; }
  std::filesystem::path settings_file() const { return folder() / "settings.json"; }

  // Replaces the settings file with these exact bytes.
  void write_settings(const std::string& bytes) const {
    std::filesystem::create_directories(folder());
    write_file(settings_file(), bytes);
  }

  static void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path home_;
  std::optional<std::string> previous_;
};

}  // namespace host_test
