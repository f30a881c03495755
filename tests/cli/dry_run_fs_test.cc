#include "cli/dry_run_fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "support/temp_dir.h"
#include "sys/drive_map.h"
#include "sys/paths.h"
#include "sys/posix_fs.h"

namespace korvu::cli {
namespace {

class DryRun : public ::testing::Test {
 protected:
  DryRun() { dir.WriteFile("real/a.txt", "alpha"); }

  testing::TempDir dir;
  sys::DriveMap drives;
  sys::PosixFs real{drives};
  DryRunFs fs{real};
};

// A folder the dry run creates looks like an empty folder from then on,
// with every level above it; the disk stays as it was.
TEST_F(DryRun, CreatedFoldersAreOnlyNoted) {
  const std::string target = dir.Drive("new/deep");
  EXPECT_FALSE(sys::DirExistsLong(fs, target));
  EXPECT_TRUE(sys::ForceDirsLong(fs, target));
  EXPECT_TRUE(sys::DirExistsLong(fs, target));
  EXPECT_TRUE(sys::DirExistsLong(fs, dir.Drive("new")));
  EXPECT_FALSE(dir.Exists("new"));

  sys::DirEntry entry;
  ASSERT_EQ(fs.Stat(target, &entry), 0);
  EXPECT_TRUE(entry.IsDirectory());
  EXPECT_EQ(entry.name, "deep");
  std::vector<sys::DirEntry> entries = {entry};
  EXPECT_EQ(fs.ListDir(target, &entries), 0);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(fs.created().count(dir.Posix("new/deep")), 1u);
}

// A real folder is what the disk says, whatever was "created" in it.
TEST_F(DryRun, RealFoldersStayAsTheyAre) {
  EXPECT_EQ(fs.CreateDirs(dir.Drive("real/sub")), 0);
  std::vector<sys::DirEntry> entries;
  ASSERT_EQ(fs.ListDir(dir.Drive("real"), &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(fs.ListDir(dir.Drive("missing"), &entries), ENOENT);
}

// Every other change is refused, and nothing reaches the disk.
TEST_F(DryRun, ChangesAreRefused) {
  const std::string file = dir.Drive("real/a.txt");
  const std::string other = dir.Drive("real/b.txt");
  std::unique_ptr<sys::File> out;
  std::unique_ptr<sys::NewFile> created;
  EXPECT_EQ(fs.OpenWrite(other, sys::OpenMode::kTruncate, &out), EROFS);
  EXPECT_EQ(fs.CopyData(file, other, {}), EROFS);
  EXPECT_EQ(fs.CreateNewFile(other, other + ".tmp", 0644, &created), EROFS);
  EXPECT_EQ(fs.CopyToNewFile(file, other, other + ".tmp", {}, nullptr, &created), EROFS);
  EXPECT_EQ(fs.DeleteFile(file), EROFS);
  EXPECT_EQ(fs.Trash(file), EROFS);
  EXPECT_EQ(fs.Rename(file, other, true), EROFS);
  EXPECT_EQ(fs.SetTimes(file, 0, 0), EROFS);
  EXPECT_EQ(fs.SetMode(file, 0600), EROFS);
  EXPECT_EQ(fs.SetReadOnly(file, true), EROFS);
  EXPECT_EQ(fs.RemoveDir(dir.Drive("real")), EROFS);
  EXPECT_EQ(dir.ReadFile("real/a.txt"), "alpha");
  EXPECT_FALSE(dir.Exists("real/b.txt"));
}

}  // namespace
}  // namespace korvu::cli
