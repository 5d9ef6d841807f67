#include "components/signin/src/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/signin/tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using signin_test::count_part_files;
using signin_test::mode_of;
using signin_test::read_bytes;
using signin_test::TempFolder;
using signin_test::write_bytes;

TEST(NextTemporaryPath, NamesTheProcessAndCountsUp) {
  const fs::path target = "/x/settings.json";
  const std::string prefix = "/x/settings.json." + std::to_string(::getpid()) + "-";
  std::string first = signin::next_temporary_path(target).string();
  std::string second = signin::next_temporary_path(target).string();
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  ASSERT_TRUE(first.ends_with(".part")) << first;
  const auto counter = [&](const std::string& p) {
    return std::stoull(p.substr(prefix.size(), p.size() - prefix.size() - 5));
  };
  EXPECT_EQ(counter(second), counter(first) + 1);
}

TEST(WriteFileAtomically, ReplacesTheTargetWithMode0600WhateverTheMask) {
  TempFolder folder;
  const fs::path target = folder.path() / "pellam-cache.json";
  write_bytes(target, "old contents, longer than the new ones");
  fs::permissions(target, fs::perms(0666));
  const mode_t old_mask = ::umask(0);
  const std::string bytes("new\0bytes", 9);
  EXPECT_FALSE(signin::write_file_atomically(target, bytes));
  ::umask(old_mask);
  EXPECT_EQ(read_bytes(target), bytes);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(count_part_files(folder.path()), 0);
}

TEST(WriteFileAtomically, AnExistingTemporaryIsNeitherUsedNorRemoved) {
  TempFolder folder;
  const fs::path target = folder.path() / "settings.json";
  const fs::path temporary = folder.path() / "settings.json.1-0.part";
  write_bytes(target, "old");
  write_bytes(temporary, "another writer's");
  auto error = signin::write_file_atomically(target, "new", temporary);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "File exists");
  EXPECT_EQ(read_bytes(target), "old");
  EXPECT_EQ(read_bytes(temporary), "another writer's");
}

TEST(WriteFileAtomically, AFailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
  TempFolder folder;
  const fs::path target = folder.path() / "busy";
  fs::create_directory(target);
  write_bytes(target / "inside", "x");  // a non-empty folder cannot be renamed over
  auto error = signin::write_file_atomically(target, "new");
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(count_part_files(folder.path()), 0);
}

TEST(WriteFileAtomically, AMissingFolderIsTheSystemsError) {
  TempFolder folder;
  auto error = signin::write_file_atomically(folder.path() / "no" / "file", "x");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "No such file or directory");
}

}  // namespace
