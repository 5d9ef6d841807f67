#pragma once
// A fresh folder under the system's temporary directory, removed with everything in it when
// the test ends; and a helper that points the configuration home at it for the test.
#include <filesystem>
#include <optional>
#include <string>

namespace signin_test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets XDG_CONFIG_HOME to a fresh folder for as long as it lives, then restores it.
class ConfigHome {
 public:
  ConfigHome();
  ~ConfigHome();
  const std::filesystem::path& home() const { return folder_.path(); }
  // <home>/org.evrinoffice.pellam/settings.json
  std::filesystem::path settings_file() const;

 private:
  TempFolder folder_;
  std::optional<std::string> previous_;
};

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);
// The permission bits of a file, e.g. 0600.
unsigned mode_of(const std::filesystem::path& path);
// Names in a folder that end in ".part".
int count_part_files(const std::filesystem::path& folder);
// The id of a child process that has ended and been reaped, so that nothing runs under it.
int ended_process_id();

}  // namespace signin_test
