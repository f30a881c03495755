// The store of a two-way sync's state: records looked up by path, the
// file's bytes read back exactly, anything damaged or foreign refused, the
// file's name and folder, and a write that replaces the old file whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/sync_state.h"
#include "support/faulty_fs.h"
#include "support/scoped_env.h"
#include "support/test_session.h"
#include "sys/crc32.h"

namespace korvu::app {
namespace {

constexpr std::string_view kLeft = "C:\\data\\Docs";
constexpr std::string_view kRight = "E:\\Docs copy";

SyncState Sample() {
  SyncState state;
  // Added out of order and with a duplicate: Finish sorts and keeps the first.
  EXPECT_TRUE(state.Add("b\\x.txt", 10, 1'700'000'000'123'456'789, 1'700'000'002'000'000'000));
  EXPECT_TRUE(state.Add("a.txt", 0, -5, -5));
  EXPECT_TRUE(state.Add("b\\w.txt", 1ULL << 40, 0, 3));
  EXPECT_TRUE(state.Add("a.txt", 99, 1, 1));
  EXPECT_TRUE(state.Add("\xC3\xA9t\xC3\xA9.doc", 7, 1'600'000'000'000'000'000, 1'599'999'999'000'000'000));
  state.Finish();
  return state;
}

TEST(SyncState, FindsEachRecordByItsPath) {
  const SyncState state = Sample();
  ASSERT_EQ(state.size(), 4u);
  const struct {
    const char* path;
    bool found;
    uint64_t size;
    int64_t left, right;
  } cases[] = {
      {"a.txt", true, 0, -5, -5},
      {"b\\w.txt", true, 1ULL << 40, 0, 3},
      {"b\\x.txt", true, 10, 1'700'000'000'123'456'789, 1'700'000'002'000'000'000},
      {"\xC3\xA9t\xC3\xA9.doc", true, 7, 1'600'000'000'000'000'000, 1'599'999'999'000'000'000},
      {"A.txt", false, 0, 0, 0},
      {"b", false, 0, 0, 0},
      {"b\\x.txt2", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SyncRecord r;
    ASSERT_EQ(state.Find(c.path, &r), c.found);
    if (!c.found) continue;
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(r.left_mtime_ns, c.left);
    EXPECT_EQ(r.right_mtime_ns, c.right);
  }
}

TEST(SyncState, BytesReadBackExactly) {
  const SyncState state = Sample();
  const std::string bytes = EncodeSyncState(kLeft, kRight, state);
  SyncState back;
  ASSERT_TRUE(DecodeSyncState(bytes, kLeft, kRight, &back));
  ASSERT_EQ(back.size(), state.size());
  for (size_t i = 0; i < state.size(); ++i) {
    const SyncRecord a = state.At(i);
    const SyncRecord b = back.At(i);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.left_mtime_ns, b.left_mtime_ns);
    EXPECT_EQ(a.right_mtime_ns, b.right_mtime_ns);
  }
  // An empty state is a state too.
  ASSERT_TRUE(DecodeSyncState(EncodeSyncState(kLeft, kRight, SyncState()), kLeft, kRight, &back));
  EXPECT_TRUE(back.empty());
}

// Whatever is wrong with the bytes, nothing of them is taken: the pair is
// then synced as on its first run.
TEST(SyncState, DamagedOrForeignBytesAreRefused) {
  const std::string good = EncodeSyncState(kLeft, kRight, Sample());
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x01;
  // Another version, with its checksum made right: the version follows the
  // 8-byte magic, the checksum ends the file.
  std::string other_version = good.substr(0, good.size() - 4);
  other_version[8] = 2;
  const uint32_t crc = sys::Crc32(0, other_version.data(), other_version.size());
  for (int i = 0; i < 4; ++i) other_version.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  const struct {
    const char* name;
    std::string bytes;
    std::string_view left, right;
  } cases[] = {
      {"empty", "", kLeft, kRight},
      {"cut short", good.substr(0, good.size() - 7), kLeft, kRight},
      {"one bit flipped", flipped, kLeft, kRight},
      {"another version", other_version, kLeft, kRight},
      {"text file", "hello, this is not a state file", kLeft, kRight},
      {"another left folder", good, "C:\\data\\docs", kRight},
      {"sides swapped", good, kRight, kLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncState state = Sample();
    EXPECT_FALSE(DecodeSyncState(c.bytes, c.left, c.right, &state));
    EXPECT_TRUE(state.empty());
  }
}

// One file per pair, named by both folders; the two sides of a pair, or
// two folders of the same last name, never share a file.
TEST(SyncState, FileNameComesFromBothFolders) {
  const std::string name = SyncStateFileName(kLeft, kRight);
  EXPECT_EQ(name.substr(0, 14), "Docs~Docscopy~");
  EXPECT_EQ(name.substr(name.size() - 5), ".sync");
  EXPECT_EQ(name.size(), std::string("Docs~Docscopy~").size() + 16 + 5);
  EXPECT_EQ(SyncStateFileName(kLeft, kRight), name);
  EXPECT_NE(SyncStateFileName(kRight, kLeft), name);
  EXPECT_NE(SyncStateFileName("C:\\other\\Docs", kRight), name);
  EXPECT_EQ(SyncStateFileName("C:", "E:\\").substr(0, 10), "root~root~");
}

TEST(SyncState, FolderIsTheUsersStateFolder) {
  sys::DriveMap drives;
  testing::ScopedEnv env;
  env.Set("HOME", "/home/ann");
  env.Set("XDG_STATE_HOME", "/var/state/ann/");
  EXPECT_EQ(SyncStateFolder(drives), "C:\\var\\state\\ann\\korvu");
  env.Set("XDG_STATE_HOME", "relative/is/ignored");
  EXPECT_EQ(SyncStateFolder(drives), "C:\\home\\ann\\.local\\state\\korvu");
  env.Set("XDG_STATE_HOME", nullptr);
  EXPECT_EQ(SyncStateFolder(drives), "C:\\home\\ann\\.local\\state\\korvu");
  env.Set("HOME", nullptr);
  EXPECT_EQ(SyncStateFolder(drives), "");
}

struct SyncStateFile : testing::TestSession, ::testing::Test {
  std::string Folder() const { return dir.Drive("state/korvu"); }
};

// Saved into a folder made for it, and loaded back; a pair without a file
// says so, a damaged file too.
TEST_F(SyncStateFile, SavedAndLoaded) {
  SyncState state;
  EXPECT_EQ(LoadSyncState(faults, Folder(), kLeft, kRight, &state), ENOENT);
  ASSERT_EQ(SaveSyncState(faults, Folder(), kLeft, kRight, Sample()), 0);
  ASSERT_EQ(LoadSyncState(faults, Folder(), kLeft, kRight, &state), 0);
  EXPECT_EQ(state.size(), 4u);
  // Nothing but the state file is left in the folder.
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.Posix("state/korvu")),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1);

  dir.WriteFile("state/korvu/" + SyncStateFileName(kLeft, kRight), "damaged");
  EXPECT_EQ(LoadSyncState(faults, Folder(), kLeft, kRight, &state), EBADMSG);
  EXPECT_TRUE(state.empty());
}

// A write that fails on the way (the new file, its flush, the rename)
// leaves the old state whole and no stray file beside it.
TEST_F(SyncStateFile, FailedWriteKeepsTheOldState) {
  SyncState old;
  ASSERT_TRUE(old.Add("kept.txt", 1, 2, 3));
  ASSERT_EQ(SaveSyncState(faults, Folder(), kLeft, kRight, old), 0);
  const std::string file = "state/korvu/" + SyncStateFileName(kLeft, kRight);
  const std::string before = dir.ReadFile(file);
  for (const testing::FsOp op : {testing::FsOp::kOpenWrite, testing::FsOp::kWrite, testing::FsOp::kSync,
                                 testing::FsOp::kRename}) {
    SCOPED_TRACE(static_cast<int>(op));
    faults.FailOn(op, ENOSPC);
    EXPECT_EQ(SaveSyncState(faults, Folder(), kLeft, kRight, Sample()), ENOSPC);
    faults.Clear();
    EXPECT_EQ(dir.ReadFile(file), before);
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.Posix("state/korvu")),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
  }
}

}  // namespace
}  // namespace korvu::app
