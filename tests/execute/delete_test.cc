/*
 * Tests the delete side of the execute layer: recycle-bin deletion, tree deletion with its two
 * flags, shredding, file times through the DOS form, and naming and moving old versions. Each test
 * builds real entries under the fixture's dir and calls one operation with drive-letter paths made
 * by D(). It then checks both the disk and the fixture's fs, which counts calls per FsOp and
 * injects errors through FailOn. A break is raised mid-run through host.on_pump.
 */
#include "execute/delete.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/busy.h"
#include "execute/copy.h"
#include "execute/dos_time.h"
#include "execute/exec_fixture.h"
#include "execute/old_versions.h"
#include "sys/locale_format.h"

namespace korvu::execute {
namespace {

using testing::FsOp;

struct DeleteTest : ExecFixture, ::testing::Test {};

// Drive X is mapped onto xroot. Both root spellings and a missing path are refused with either
// flag value, and no trash call is ever counted.
TEST_F(DeleteTest, RecycleBinRefusesRootsAndMissingPaths) {
  drives.Set('X', dir.Posix("xroot"));
  dir.WriteFile("xroot/keep", "x");
  for (const std::string& path : {std::string("X:\\"), std::string("X:"), D("missing")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DeleteToRecycleBin(fs, path, false));
    EXPECT_FALSE(DeleteToRecycleBin(fs, path, true));
  }
  EXPECT_TRUE(dir.Exists("xroot/keep"));
  EXPECT_EQ(fs.calls(FsOp::kTrash), 0);
}

TEST_F(DeleteTest, FinalDeletionTakesEverythingButNeverFollowsLinks) {
  dir.WriteFile("outside/precious", "keep me");
  dir.WriteFile("trg/tree/.hidden", "h");
  dir.WriteFile("trg/tree/sub/ro", "r");
  // A read-only file inside the tree must still be taken by the final deletion.
  chmod(dir.Posix("trg/tree/sub/ro").c_str(), 0444);
  // Both links point outside the tree. The later check on outside/precious shows that deletion
  // removed the links, not what they point to.
  symlink(dir.Posix("outside").c_str(), dir.Posix("trg/tree/link-to-folder").c_str());
  symlink(dir.Posix("outside/precious").c_str(), dir.Posix("trg/tree/link-to-file").c_str());
  EXPECT_TRUE(DeleteToRecycleBin(fs, D("trg\\tree"), false));
  EXPECT_FALSE(dir.Exists("trg/tree"));
  EXPECT_EQ(dir.ReadFile("outside/precious"), "keep me");

  // A link given as the folder goes itself.
  symlink(dir.Posix("outside").c_str(), dir.Posix("trg/link").c_str());
  // The path given is itself a symlink, so only the link goes and its target folder is untouched.
  EXPECT_TRUE(DeleteDirTree(fs, D("trg\\link"), true, true));
  EXPECT_FALSE(dir.Exists("trg/link"));
  EXPECT_EQ(dir.ReadFile("outside/precious"), "keep me");
}

TEST_F(DeleteTest, DirTreeFlags) {
  // Traced from the table: without include_special the dot file stays and the call returns false;
  // without recursive, sub stays and the call returns false. Only both flags together remove the
  // folder and return true. The plain file goes in every case.
  struct Case {
    bool include_special;
    bool recursive;
    bool removed;
    bool hidden_left;
    bool sub_left;
  } cases[] = {
      {false, true, false, true, false},
      {true, false, false, false, true},
      {true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.include_special) + std::to_string(c.recursive));
    dir.WriteFile("trg/t/.hidden", "h");
    dir.WriteFile("trg/t/plain", "p");
    dir.WriteFile("trg/t/sub/x", "x");
    chmod(dir.Posix("trg/t").c_str(), 0755);
    EXPECT_EQ(DeleteDirTree(fs, D("trg\\t"), c.include_special, c.recursive), c.removed);
    EXPECT_EQ(dir.Exists("trg/t/.hidden"), c.hidden_left);
    EXPECT_EQ(dir.Exists("trg/t/sub"), c.sub_left);
    EXPECT_FALSE(dir.Exists("trg/t/plain"));
    // The tree is cleared so each case starts from the same three entries.
    std::filesystem::remove_all(dir.Posix("trg/t"));
  }
  EXPECT_FALSE(DeleteDirTree(fs, "X:\\a", true, true));  // 4 characters: never
}

TEST_F(DeleteTest, ShredOverwritesInPlaceThenDeletes) {
  dir.WriteFile("src/secret", std::string(100'000, 's'));
  EXPECT_EQ(ShredFile(session, D("src\\secret")), 0);
  EXPECT_EQ(session.run.CopyStatus, kCopyOk);
  EXPECT_FALSE(dir.Exists("src/secret"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Posix("src")));
  // These counts pin one overwrite pass for a 100,000-byte file through a single open for writing.
  // Changing the piece size or the number of passes changes them.
  EXPECT_EQ(fs.calls(FsOp::kWrite), 4);
  EXPECT_EQ(fs.calls(FsOp::kOpenWrite), 1);

  // A break stops the overwriting; the file still goes.
  dir.WriteFile("src/big", std::string(32'768 * 400, 'b'));
  // The pump hook breaks the session while the overwrite runs. ShredFile returns ECANCELED,
  // CopyStatus stays kCopyOk and the file is still removed. The write count adds to the earlier 4
  // because the counts are not cleared.
  host.on_pump = [&] { app::Break(session); };
  EXPECT_EQ(ShredFile(session, D("src\\big")), ECANCELED);
  EXPECT_EQ(session.run.CopyStatus, kCopyOk);
  EXPECT_FALSE(dir.Exists("src/big"));
  EXPECT_EQ(fs.calls(FsOp::kWrite), 4 + 160);
}

TEST_F(DeleteTest, ShredLeavesLinksSystemEntriesAndLongPathsAlone) {
  dir.WriteFile("outside/data", "keep me");
  symlink(dir.Posix("outside/data").c_str(), dir.Posix("src/link").c_str());
  mkfifo(dir.Posix("src/fifo").c_str(), 0644);
  // The three cases are a symlink, a FIFO and a 260-character name. Each is refused with a nonzero
  // return and kCopyNotDone, so the link, the FIFO and the link's target all stay.
  for (const std::string& path : {D("src\\link"), D("src\\fifo"), D("src\\") + std::string(260, 'n')}) {
    SCOPED_TRACE(path);
    EXPECT_NE(ShredFile(session, path), 0);
    EXPECT_EQ(session.run.CopyStatus, kCopyNotDone);
  }
  EXPECT_TRUE(dir.Exists("src/link"));
  EXPECT_TRUE(dir.Exists("src/fifo"));
  EXPECT_EQ(dir.ReadFile("outside/data"), "keep me");
}

// A file with a second name elsewhere: shredding this name would destroy
// what the other name shows. Only this name goes.
TEST_F(DeleteTest, ShredNeverOverwritesDataAnotherNameShows) {
  dir.WriteFile("src/shared", "still needed");
  dir.MakeDir("outside");
  // The hard link gives the data a second name. ShredFile returns EMLINK, unlinks only this name
  // and makes no write.
  ASSERT_EQ(link(dir.Posix("src/shared").c_str(), dir.Posix("outside/other-name").c_str()), 0);
  EXPECT_EQ(ShredFile(session, D("src\\shared")), EMLINK);
  EXPECT_FALSE(dir.Exists("src/shared"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Posix("src")));
  EXPECT_EQ(dir.ReadFile("outside/other-name"), "still needed");
  EXPECT_EQ(fs.calls(FsOp::kWrite), 0);
}

TEST_F(DeleteTest, FileTimesGoThroughTheDosForm) {
  dir.WriteFile("src/a", "x", 1'600'000'000);
  EntryTimes times;
  ASSERT_TRUE(GetFileTimesLocal(fs, D("src\\a"), &times));
  EXPECT_EQ(times.write_ns, int64_t{1'600'000'000} * 1'000'000'000);
  EXPECT_FALSE(GetFileTimesLocal(fs, D("src\\none"), &times));

  // A write time of 1,600,000,003.5 s is stored as 1,600,000,002 s, since the DOS form keeps only
  // even seconds. Access is passed as kTimeOmit, so it stays at the time WriteFile set.
  ASSERT_TRUE(SetFileTimesLocal(fs, D("src\\a"), sys::kTimeOmit, sys::kTimeOmit, int64_t{1'600'000'003'500'000'000}));
  ASSERT_TRUE(GetFileTimesLocal(fs, D("src\\a"), &times));
  EXPECT_EQ(times.write_ns, int64_t{1'600'000'002} * 1'000'000'000);  // even seconds
  EXPECT_EQ(times.access_ns, int64_t{1'600'000'000} * 1'000'000'000);  // left alone
  EXPECT_FALSE(SetFileTimesLocal(fs, D("src\\none"), 0, 0, 0));
}

TEST_F(DeleteTest, OldVersionNamesAndClashes) {
  // The marker picks how much of the date the pattern keeps: '@' down to seconds, '3' down to the
  // hour, '6' the year only. Marker '4' gives the day, as the expected names below show.
  EXPECT_EQ(std::string(VersionDatePattern('@')), "yyyy-mm-dd_hh-nn-ss");
  EXPECT_EQ(std::string(VersionDatePattern('3')), "yyyy-mm-dd_hh");
  EXPECT_EQ(std::string(VersionDatePattern('6')), "yyyy");
  const int64_t t = int64_t{1'600'000'001} * 1'000'000'000;
  const std::string day = sys::FormatDateTime("yyyy-mm-dd", DosLocalTime(t));
  EXPECT_EQ(KeptVersionName("D:\\Data\\report.doc", t, '4'), "D:\\Data\\report@bak@" + day + ".doc");
  EXPECT_EQ(KeptVersionName("D:\\Data\\noext", t, '4'), "D:\\Data\\noext@bak@" + day);
  // A dot in a folder name is not taken as the file's extension.
  EXPECT_EQ(KeptVersionName("D:\\a.b\\noext", t, '4'), "D:\\a.b\\noext@bak@" + day);
  EXPECT_EQ(OldVersionsPath("D:\\Data\\Old", "D:\\Data", "2021-05-06"), "D:\\Data\\@bak@\\[2021-05-06]\\Old");

  // Two versions of one day, marker 4: the later one replaces the earlier.
  dir.WriteFile("trg/r.txt", "first", 1'600'000'000);
  // Both saves fall on the same day with marker '4', so they share one name and the later content
  // replaces the earlier.
  EXPECT_TRUE(KeepOldVersionInPlace(session, D("trg\\r.txt"), '4'));
  dir.WriteFile("trg/r.txt", "second", 1'600'000'100);
  EXPECT_TRUE(KeepOldVersionInPlace(session, D("trg\\r.txt"), '4'));
  EXPECT_EQ(dir.ReadFile("trg/r@bak@" + day + ".txt"), "second");
  EXPECT_FALSE(dir.Exists("trg/r.txt"));

  // The same stamp twice in the dated folder: the older old version goes.
  session.run.JobStartTime = 1'700'000'000;
  const std::string year = "[" + sys::FormatDateTime("yyyy", sys::LocalTime(1'700'000'000)) + "]";
  dir.WriteFile("trg/m.txt", "first");
  EXPECT_TRUE(MoveToOldVersionsDir(session, D("trg\\m.txt"), D("trg"), '6'));
  dir.WriteFile("trg/m.txt", "second");
  EXPECT_TRUE(MoveToOldVersionsDir(session, D("trg\\m.txt"), D("trg"), '6'));
  EXPECT_EQ(dir.ReadFile("trg/@bak@/" + year + "/m.txt"), "second");

  // Nothing there: nothing done, nothing reported.
  const size_t reported = session.report.lines.size();
  // A missing source returns true and adds no report line.
  EXPECT_TRUE(KeepOldVersionInPlace(session, D("trg\\none.txt"), '@'));
  EXPECT_TRUE(MoveToOldVersionsDir(session, D("nowhere\\none.txt"), D("nowhere"), '@'));
  EXPECT_EQ(session.report.lines.size(), reported);

  // A failed rename is reported.
  dir.WriteFile("trg/f.txt", "x");
  // With rename failing with EACCES, the call returns false and the last report line starts with
  // "ERROR @move: ".
  fs.FailOn(FsOp::kRename, EACCES);
  EXPECT_FALSE(KeepOldVersionInPlace(session, D("trg\\f.txt"), '6'));
  EXPECT_EQ(Report().back().substr(0, 13), "ERROR @move: ");
}

}  // namespace
}  // namespace korvu::execute
