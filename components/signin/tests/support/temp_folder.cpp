/*
 * Gives tests a self-removing folder, a redirected configuration home and small probes of files
 * and processes. ConfigHome owns a TempFolder, and the variable it changes belongs to the whole
 * process, so instances that overlap must end in reverse order of creation for the first value to
 * come back.
 */
#include "components/signin/tests/support/temp_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace signin_test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "evrin-signin-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
  // string.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The throwing overload would end the process if removal failed inside a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

ConfigHome::ConfigHome() {
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous_ = old;
  ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
}

ConfigHome::~ConfigHome() {
  if (previous_) {
    ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

fs::path ConfigHome::settings_file() const {
  return folder_.path() / "org.evrinoffice.pellam" / "settings.json";
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that can't be opened reads as an empty string, just like an empty one.
  out << in.rdbuf();
  return out.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

int count_part_files(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().string().ends_with(".part")) ++count;
  }
  return count;
}

int ended_process_id() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the test process.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace signin_test
