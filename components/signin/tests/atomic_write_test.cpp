/*
 * Checks, in real temporary folders, how a file is replaced through a numbered temporary beside it
 * and how leftovers of such writes are swept up. The failure tests look at the target as well as
 * the temporary, since a write that fails must leave the old contents in place. The sweep test
 * builds its names by hand in the form that the naming test pins down, so the two have to change
 * together.
 */
#include "components/signin/src/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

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
    // The 5 is the length of ".part". With process id 812, "/x/settings.json.812-7.part" loses the
    // prefix up to the dash and that ending, which leaves 7.
    return std::stoull(p.substr(prefix.size(), p.size() - prefix.size() - 5));
  };
  EXPECT_EQ(counter(second), counter(first) + 1);
}

TEST(WriteFileAtomically, ReplacesTheTargetWithMode0600WhateverTheMask) {
  TempFolder folder;
  const fs::path target = folder.path() / "pellam-cache.json";
  write_bytes(target, "old contents, longer than the new ones");
  fs::permissions(target, fs::perms(0666));
  // With a mask of 0 the system strips no permission bits, so 0600 can only come from the write
  // itself. The mask belongs to the whole process and is put back right after the call.
  const mode_t old_mask = ::umask(0);
  // The length is given because the text holds a zero byte; without it the string would end after
  // "new".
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
  // Passing the name makes the collision certain. The temporary has to be created exclusively:
  // opening the existing file would mix two writers' bytes, and removing it would break the other
  // writer's rename.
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
  // Here the temporary is this call's own, and only the last step fails, so it is removed.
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

namespace {

namespace fs = std::filesystem;
using signin_test::read_bytes;
using signin_test::TempFolder;
using signin_test::write_bytes;

void age(const fs::path& file, std::chrono::minutes by) {
  // last_write_time() takes the file clock's time, whose epoch may differ from the system clock's,
  // so now() comes from that same clock.
  fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

TEST(RemoveStaleTemporaries, RemovesOnlyTheTargetsLeftoversOfEndedOrOldWriters) {
  TempFolder folder;
  const fs::path target = folder.path() / "settings.json";
  const std::string ended = std::to_string(signin_test::ended_process_id());
  const std::string running = std::to_string(::getpid());
  struct Case {
    std::string name;
    std::chrono::minutes age;
    bool removed;
  };
  // An ended process cannot finish its write, so its files go even at 0 minutes. The names that do
  // not match are all 60 minutes old, so their age cannot be what spares them.
  const Case cases[] = {
      {"settings.json." + ended + "-0.part", std::chrono::minutes(0), true},
      {"settings.json." + ended + "-41.part", std::chrono::minutes(0), true},
      // A running writer's file may be a write under way, until it is far too old for that
      // (its process id may then belong to another program).
      {"settings.json." + running + "-3.part", std::chrono::minutes(1), false},
      {"settings.json." + running + "-4.part", std::chrono::minutes(60), true},
      // Not a temporary file of this target.
      {"settings.json", std::chrono::minutes(60), false},
      {"settings.json.unreadable", std::chrono::minutes(60), false},
      {"settings.json." + ended + "-0.part.keep", std::chrono::minutes(60), false},
      {"settings.json." + ended + ".part", std::chrono::minutes(60), false},
      {"settings.json.x" + ended + "-0.part", std::chrono::minutes(60), false},
      {"settings.json.-1-0.part", std::chrono::minutes(60), false},
      {"settings.json.0-0.part", std::chrono::minutes(60), false},
      {"settings.json." + ended + "-0x.part", std::chrono::minutes(60), false},
      {"pellam-cache.json." + ended + "-0.part", std::chrono::minutes(60), false},
      {"pellam-cache.json.part", std::chrono::minutes(60), false},
      {"other-settings.json." + ended + "-0.part", std::chrono::minutes(60), false},
  };
  for (const Case& c : cases) {
    // Each file holds its own name, which lets the last check show that the target's contents were
    // not touched.
    write_bytes(folder.path() / c.name, c.name);
    age(folder.path() / c.name, c.age);
  }
  int expected = 0;
  // Counted from the table, so a new case needs no second edit; the cases above give 3.
  for (const Case& c : cases) expected += c.removed ? 1 : 0;

  EXPECT_EQ(signin::remove_stale_temporaries(target), expected);
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(folder.path() / c.name), !c.removed) << c.name;
  }
  EXPECT_EQ(read_bytes(folder.path() / "settings.json"), "settings.json");
}

TEST(RemoveStaleTemporaries, AMissingFolderIsNoFailure) {
  TempFolder folder;
  // A folder that does not exist counts as nothing to remove, so the sweep may run before the
  // first write.
  EXPECT_EQ(signin::remove_stale_temporaries(folder.path() / "no" / "settings.json"), 0);
}

}  // namespace
