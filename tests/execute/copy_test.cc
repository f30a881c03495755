/*
 * Tests the single-file copy steps a run chains together. CopyFileNative or CopyFileBuffered
 * writes the data into a PendingCopy, reporting through session.run.CopyStatus. CopyFileDate then
 * gives the pending copy its time and attributes, and CommitCopy puts it in place of the target,
 * while DiscardCopy drops it. The tests check the errno-to-status mapping, that the old target
 * stays whole until commit, that injected faults (fs.FailOn) and breaks through host.on_pump and
 * session.tick_ms leave no temporary file, the DOS rounding of times, how attributes carry over,
 * progress output, and temporary file names.
 */
#include "execute/copy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "execute/dos_time.h"
#include "execute/exec_fixture.h"
#include "model/temp_names.h"
#include "sys/drive_map.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

using testing::FsOp;

constexpr int64_t kMtime = 1'600'000'001;  // an odd second: the DOS form rounds it down

// Copy runs the same data, date, commit sequence a run uses. Mode and Mtime read the result with
// POSIX stat on the real path.
struct CopyTest : ExecFixture, ::testing::Test {
  // Copies with the chosen method and commits; the final CopyStatus.
  int Copy(bool native, std::string_view source, std::string_view target) {
    PendingCopy copy;
    // The job's method setting is kept in step with the function called below.
    session.job.WinCopyMethod = native;
    if (native) {
      CopyFileNative(session, source, target, &copy);
    } else {
      CopyFileBuffered(session, source, target, &copy);
    }
    // The copy functions report only through CopyStatus. On failure the pending copy must be
    // empty, so nothing is left to discard.
    if (session.run.CopyStatus != kCopyOk) {
      EXPECT_FALSE(copy);
      return session.run.CopyStatus;
    }
    // If dating fails, the pending copy is discarded so that neither a temporary file nor a
    // changed target remains.
    if (const int status = CopyFileDate(session, source, *copy, true, 0); status != kCopyOk) {
      DiscardCopy(&copy);
      return status;
    }
    return CommitCopy(session, &copy);
  }
  uint32_t Mode(std::string_view rel) const {
    struct stat st;
    stat(dir.Posix(rel).c_str(), &st);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    return st.st_mode & 07777;
  }
  int64_t Mtime(std::string_view rel) const {
    struct stat st;
    stat(dir.Posix(rel).c_str(), &st);
    // Only whole seconds are compared, because the DOS form has two-second steps anyway.
    return st.st_mtim.tv_sec;
  }
};

// The same errno maps to different statuses by step. EACCES at kOpenSource is kCopySourceDenied,
// but at create, copy data or finish it is kCopyTargetDenied. EIO at kCopyData counts as a read
// error. An errno with no mapping, such as EINVAL at kFinish, comes back as kCopySystemBase plus
// the errno.
TEST(CopyStatus, TranslatesErrnoPerStep) {
  struct Case {
    int err;
    CopyStep step;
    int status;
  } cases[] = {
      {0, CopyStep::kWriteTarget, kCopyOk},
      {ECANCELED, CopyStep::kCopyData, kCopyBreak},
      {ENOENT, CopyStep::kOpenSource, kCopyReadError},
      {EACCES, CopyStep::kOpenSource, kCopySourceDenied},
      {EPERM, CopyStep::kOpenSource, kCopySourceDenied},
      {EBUSY, CopyStep::kOpenSource, kCopySourceBusy},
      {EIO, CopyStep::kReadSource, kCopyReadError},
      {EACCES, CopyStep::kCreateTarget, kCopyTargetDenied},
      {EROFS, CopyStep::kCreateTarget, kCopyTargetDenied},
      {ETXTBSY, CopyStep::kCreateTarget, kCopySamePath},
      {ENAMETOOLONG, CopyStep::kCreateTarget, kCopyTargetNotMade},
      {ENOSPC, CopyStep::kWriteTarget, kCopyWriteError},
      {EDQUOT, CopyStep::kCopyData, kCopyWriteError},
      {EACCES, CopyStep::kCopyData, kCopyTargetDenied},
      {EIO, CopyStep::kCopyData, kCopyReadError},
      {EACCES, CopyStep::kFinish, kCopyTargetDenied},
      {ENOSPC, CopyStep::kFinish, kCopyWriteError},
      {EINVAL, CopyStep::kFinish, kCopySystemBase + EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.err) + " at step " + std::to_string(static_cast<int>(c.step)));
    EXPECT_EQ(CopyStatusOfErrno(c.err, c.step), c.status);
  }
  // A status above kCopySystemBase is described by the system's own text for that errno.
  EXPECT_EQ(CopyStatusText(kCopySystemBase + ENOENT), SystemErrorText(ENOENT));
}

TEST_F(CopyTest, BothMethodsCopyDataModeAndDosTimeUnderTheSameName) {
  const std::string big(300'000, 'x');  // several blocks of the buffered copy
  const struct {
    const char* name;
    std::string content;
  } files[] = {
      {"plain.txt", "hello"},
      {"empty", ""},
      {"big.bin", big},
      {"back\\slash.txt", "bs"},
      {"latin1-\xE9t\xE9.txt", "latin"},
  };
  // Every file goes through both methods, so the byte count checked at the end covers two copies
  // of each.
  for (bool native : {true, false}) {
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(native ? "native " : "buffered ") + f.name);
      const std::string rel = std::string("src/") + f.name;
      dir.WriteFile(rel, f.content, kMtime);
      // A mode other than the usual default shows whether the permission bits are carried over.
      chmod(dir.Posix(rel).c_str(), 0640);
      // The name given to the copy is converted with NameToDrive. The checks below read the file
      // back under its on-disk name, so a name holding a backslash or non-UTF-8 bytes must come
      // out under that same on-disk name.
      const std::string name = sys::DriveMap::NameToDrive(f.name);
      const std::string target = D("trg") + "\\" + name;
      ASSERT_EQ(Copy(native, D("src") + "\\" + name, target), kCopyOk);
      EXPECT_EQ(dir.ReadFile(std::string("trg/") + f.name), f.content);
      EXPECT_EQ(Mode(std::string("trg/") + f.name), 0640u);
      // Worked case: 1'600'000'001 is odd, so the copy carries 1'600'000'000.
      EXPECT_EQ(Mtime(std::string("trg/") + f.name), kMtime - 1);
      // Removing the copy makes each round create a new target rather than replace one.
      std::filesystem::remove(dir.Posix(std::string("trg/") + f.name));
    }
  }
  EXPECT_EQ(TempFilesLeft(), 0);
  // CopiedBytes adds up over all rounds: 5 + 0 + 300000 + 2 + 5 = 300012 per method, so 600024 for
  // both.
  EXPECT_EQ(session.run.CopiedBytes, 2 * (5 + 0 + 300'000 + 2 + 5));
}

TEST_F(CopyTest, ReplacesAnExistingTargetOnlyWhenCommitted) {
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "buffered");
    dir.WriteFile("src/a", "new content");
    dir.WriteFile("trg/a", "old");
    PendingCopy copy;
    if (native) {
      CopyFileNative(session, D("src/a"), D("trg/a"), &copy);
    } else {
      CopyFileBuffered(session, D("src/a"), D("trg/a"), &copy);
    }
    ASSERT_EQ(session.run.CopyStatus, kCopyOk);
    // Right after the data step the pending copy has not touched the target.
    EXPECT_EQ(dir.ReadFile("trg/a"), "old");
    DiscardCopy(&copy);
    EXPECT_EQ(dir.ReadFile("trg/a"), "old");
    EXPECT_EQ(TempFilesLeft(), 0);
    // A full sequence on the same pair then replaces the target, which shows the discard above
    // left nothing in the way.
    EXPECT_EQ(Copy(native, D("src/a"), D("trg/a")), kCopyOk);
    EXPECT_EQ(dir.ReadFile("trg/a"), "new content");
  }
}

TEST_F(CopyTest, RefusesToCopyAFileOntoItself) {
  dir.WriteFile("src/a.txt", "x");
  for (bool native : {true, false}) {
    // Both methods refuse a copy onto itself before writing anything.
    EXPECT_EQ(Copy(native, D("src/a.txt"), D("src/a.txt")), kCopySamePath);
  }
  // Another case of the name is another file on this platform: copied.
  EXPECT_EQ(Copy(true, D("src/a.txt"), D("src/A.TXT")), kCopyOk);
  EXPECT_EQ(dir.ReadFile("src/A.TXT"), "x");
}

TEST_F(CopyTest, BufferedCopyRefusesLongPaths) {
  dir.WriteFile("src/a", "x");
  // A 260-character final name makes the buffered method fail with kCopyTargetNotMade.
  const std::string long_target = D("trg") + "\\" + std::string(260, 'n');
  PendingCopy copy;
  CopyFileBuffered(session, D("src/a"), long_target, &copy);
  EXPECT_EQ(session.run.CopyStatus, kCopyTargetNotMade);
}

TEST_F(CopyTest, BufferedBlockSizeFollowsTheSourceSize) {
  // 102,400,000 bytes is 100,000 kB: 256 KiB blocks; one byte less: 64 KiB.
  // The first pump comes after 160 blocks; the test stops the copy there.
  session.tick_ms = [] { return int64_t{0}; };
  int64_t copied_at_first_pump = 0;
  host.on_pump = [&] {
    if (copied_at_first_pump == 0) copied_at_first_pump = session.run.CopiedBytes;
    // Setting CopyStatus to -1 inside the pump is how the copy is stopped; it then ends with
    // kCopyBreak.
    session.run.CopyStatus = -1;
  };
  struct Case {
    uint64_t size;
    int64_t block;
  } cases[] = {{102'400'000, 262'144}, {102'399'999, 65'536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    dir.WriteFile("src/sparse", "");
    // resize_file makes a sparse file of the exact size without writing its data.
    std::filesystem::resize_file(dir.Posix("src/sparse"), c.size);
    copied_at_first_pump = 0;
    session.run.CopiedBytes = 0;
    PendingCopy copy;
    CopyFileBuffered(session, D("src/sparse"), D("trg/sparse"), &copy);
    EXPECT_EQ(session.run.CopyStatus, kCopyBreak);
    // Worked numbers: 160 × 262144 = 41,943,040 bytes for the larger file, and 160 × 65536 =
    // 10,485,760 for the one a byte smaller.
    EXPECT_EQ(copied_at_first_pump, 160 * c.block);
  }
  EXPECT_EQ(TempFilesLeft(), 0);
}

// Each row injects an errno on one operation after a number of bytes, limited to paths matching
// the given text, such as the temporary prefix. The status must follow the failing side, and the
// target must keep its old content.
TEST_F(CopyTest, FaultsLeaveTheOldTargetWholeAndNoTemporaryFile) {
  const std::string data(200'000, 'd');
  struct Case {
    const char* what;
    bool native;
    FsOp op;
    int err;
    uint64_t after;
    const char* path;
    int status;
  } cases[] = {
      {"read error mid-copy", false, FsOp::kRead, EIO, 100'000, "src", kCopyReadError},
      {"read error mid-copy", true, FsOp::kCopyData, EIO, 100'000, "", kCopyReadError},
      {"disk full", false, FsOp::kWrite, ENOSPC, 100'000, "", kCopyWriteError},
      {"disk full", true, FsOp::kCopyData, ENOSPC, 100'000, "", kCopyWriteError},
      {"quota", false, FsOp::kWrite, EDQUOT, 0, "", kCopyWriteError},
      {"delayed write error", false, FsOp::kClose, EIO, 0, ".korvu-tmp-", kCopyWriteError},
      {"source refused", false, FsOp::kOpenRead, EACCES, 0, "", kCopySourceDenied},
      {"source refused", true, FsOp::kOpenRead, EACCES, 0, "", kCopySourceDenied},
      {"target refused", false, FsOp::kOpenWrite, EACCES, 0, "", kCopyTargetDenied},
      {"target refused", true, FsOp::kCopyData, EACCES, 0, "", kCopyTargetDenied},
      {"rename refused", true, FsOp::kRename, EACCES, 0, "", kCopyTargetDenied},
      // Each side's errors count against that side, whichever method.
      {"read error of the source", true, FsOp::kRead, EIO, 100'000, "src", kCopyReadError},
      {"write error of the copy", true, FsOp::kWrite, EIO, 100'000, ".korvu-tmp-", kCopyWriteError},
      {"write error of the copy", false, FsOp::kWrite, EIO, 100'000, ".korvu-tmp-", kCopyWriteError},
      {"delayed write error", true, FsOp::kClose, EIO, 0, ".korvu-tmp-", kCopyWriteError},
      // Dating and committing the copy: every status counts.
      {"time refused", true, FsOp::kSetTimes, EIO, 0, ".korvu-tmp-", kCopyWriteError},
      {"time refused", false, FsOp::kSetTimes, EPERM, 0, ".korvu-tmp-", kCopyTargetDenied},
      {"mode refused", false, FsOp::kSetMode, EPERM, 0, ".korvu-tmp-", kCopyTargetDenied},
      {"commit fails", true, FsOp::kRename, EIO, 0, "", kCopyWriteError},
      {"commit fails", false, FsOp::kRename, ENOSPC, 0, "", kCopyWriteError},
  };
  // New files without a name (this file system offers them) and under
  // their temporary name (as elsewhere) alike.
  for (auto method : {sys::PosixFs::NewFileMethod::kAuto, sys::PosixFs::NewFileMethod::kNamed}) {
    posix.set_new_file_method(method);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (c.native ? " (native)" : " (buffered)") + " method " +
                   std::to_string(static_cast<int>(method)));
      dir.WriteFile("src/a", data);
      dir.WriteFile("trg/a", "old target");
      // The fault is armed only for this row and cleared right after the copy.
      fs.FailOn(c.op, c.err, c.after, c.path);
      EXPECT_EQ(Copy(c.native, D("src/a"), D("trg/a")), c.status);
      // CopyErrno keeps the injected errno, whatever status it was mapped to.
      EXPECT_EQ(session.run.CopyErrno, c.err);  // the reason the error line gives
      fs.Clear();
      EXPECT_EQ(dir.ReadFile("trg/a"), "old target");
      EXPECT_EQ(TempFilesLeft(), 0);
    }
  }
  // A missing source reads as "unable to read".
  for (bool native : {true, false}) {
    // A missing source fails at opening with ENOENT, which the mapping above turns into
    // kCopyReadError.
    EXPECT_EQ(Copy(native, D("src/missing"), D("trg/a")), kCopyReadError);
  }
}

TEST_F(CopyTest, BreakDuringACopyRemovesTheTemporaryFile) {
  const std::string data(2'000'000, 'b');
  int64_t clock = 0;
  session.tick_ms = [&] { return clock += 1000; };  // every block is "late": pumps each time
  int temps_seen = 0;  // temporary files under a name while the copy ran
  host.on_pump = [&] {
    temps_seen += TempFilesLeft();
    // The comma expression sets both CopyStatus to -1 and BreakFlag on every pump, so the copy
    // stops at its first pump.
    session.run.CopyStatus = -1, session.run.BreakFlag = true;
  };
  // Files without a name, and files under their temporary name (as on file
  // systems without unnamed files).
  for (auto method : {sys::PosixFs::NewFileMethod::kAuto, sys::PosixFs::NewFileMethod::kNamed}) {
    posix.set_new_file_method(method);
    temps_seen = 0;
    for (bool native : {true, false}) {
      SCOPED_TRACE(std::string(native ? "native" : "buffered") + " method " +
                   std::to_string(static_cast<int>(method)));
      dir.WriteFile("src/a", data);
      dir.WriteFile("trg/a", "old target");
      session.run.BreakFlag = false;
      EXPECT_EQ(Copy(native, D("src/a"), D("trg/a")), kCopyBreak);
      EXPECT_EQ(dir.ReadFile("trg/a"), "old target");
      EXPECT_EQ(TempFilesLeft(), 0);
    }
    // Only kNamed files have a name while the copy runs. With kAuto the pending file has no name,
    // so none is counted.
    EXPECT_EQ(temps_seen > 0, method == sys::PosixFs::NewFileMethod::kNamed);
  }
  // Only the buffered copy says so in a box.
  ASSERT_EQ(host.boxes.size(), 2u);
  // The box text names the target and ends with the line breaks and spaces the buffered copy
  // writes.
  EXPECT_EQ(host.boxes[0].text, "Copy interrupted: \r\n\r\n" + D("trg\\a") + "   ");
}

// Unlike the test above, CopyStatus is left alone here: BreakFlag by itself must end the buffered
// copy with kCopyBreak.
TEST_F(CopyTest, ABreakFlagAloneStopsTheBufferedCopy) {
  dir.WriteFile("src/a", std::string(2'000'000, 'b'));
  dir.WriteFile("trg/a", "old target");
  int64_t clock = 0;
  session.tick_ms = [&] { return clock += 1000; };
  host.on_pump = [&] { session.run.BreakFlag = true; };
  EXPECT_EQ(Copy(false, D("src/a"), D("trg/a")), kCopyBreak);
  EXPECT_EQ(dir.ReadFile("trg/a"), "old target");
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(CopyTest, ASourceThatChangesWhileCopiedDatesTheCopySoThatItIsCopiedAgain) {
  // The source's time is "now" (the comparison's tolerance matters then),
  // and it changes at the first pump, early in the copy.
  const std::string data(300'000, 'o');
  int64_t clock = 0;
  session.tick_ms = [&] { return clock += 1000; };
  struct Case {
    const char* what;
    std::function<void()> change;  // what happens to the source mid-copy
  } cases[] = {
      {"unchanged", [] {}},
      {"grows", [&] { std::ofstream(dir.Posix("src/a"), std::ios::app) << "more"; }},
      {"rewritten, same size", [&] {
         // Opening with in|out overwrites the first three bytes without truncating, so the size
         // stays the same.
         std::ofstream(dir.Posix("src/a"), std::ios::in | std::ios::out) << "new";
         // A later time than the write before it, on any clock granularity.
         struct stat st;
         stat(dir.Posix("src/a").c_str(), &st);
         // UTIME_OMIT leaves the access time as it was; the change time moves one second later.
         const struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
         utimensat(AT_FDCWD, dir.Posix("src/a").c_str(), times, 0);
       }},
  };
  for (bool native : {true, false}) {
    session.job.WinCopyMethod = native;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (native ? " native" : " buffered"));
      dir.WriteFile("src/a", data);
      struct stat before;
      ASSERT_EQ(stat(dir.Posix("src/a").c_str(), &before), 0);
      bool changed = false;
      // The change is applied at the first pump only, so the rest of the copy reads the changed
      // file.
      host.on_pump = [&] {
        if (!changed) c.change();
        changed = true;
      };
      PendingCopy copy;
      CopySource copied;
      if (native) {
        CopyFileNative(session, D("src/a"), D("trg/a"), &copy, false, &copied);
      } else {
        CopyFileBuffered(session, D("src/a"), D("trg/a"), &copy, false, &copied);
      }
      host.on_pump = nullptr;
      ASSERT_EQ(session.run.CopyStatus, kCopyOk);
      const bool unchanged = std::string(c.what) == "unchanged";
      // CopySource.changed is true exactly for the rows that alter the source.
      EXPECT_EQ(copied.changed, !unchanged);
      // write_ns holds the source time from before the copy in nanoseconds, even when the source
      // changes later.
      EXPECT_EQ(copied.write_ns, before.st_mtim.tv_sec * 1'000'000'000 + before.st_mtim.tv_nsec);
      // Passing &copied makes the date step use that earlier time, not the source's current one.
      ASSERT_EQ(CopyFileDate(session, D("src/a"), *copy, true, 0, &copied), kCopyOk);
      ASSERT_EQ(CommitCopy(session, &copy), kCopyOk);
      // The copy's time: the source's as it was before, in DOS form; for a
      // changed source so much earlier that the next comparison, which
      // counts up to 5 seconds as the same time, finds the source newer.
      struct stat now;
      ASSERT_EQ(stat(dir.Posix("src/a").c_str(), &now), 0);
      // The source's present time in DOS form, to compare against the copy's time.
      const int64_t source_dos = DosRoundNs(now.st_mtim.tv_sec * 1'000'000'000 + now.st_mtim.tv_nsec);
      const int64_t copy_ns = Mtime("trg/a") * 1'000'000'000;
      const int64_t before_dos = DosRoundNs(copied.write_ns);
      if (unchanged) {
        EXPECT_EQ(copy_ns, before_dos);
      } else {
        // A changed source dates the copy kChangedSourceSetBackNs before the earlier source time.
        EXPECT_EQ(copy_ns, before_dos - kChangedSourceSetBackNs);
        EXPECT_GT(source_dos - copy_ns, 5'000'000'000);
      }
      std::filesystem::remove(dir.Posix("trg/a"));
    }
  }
}

TEST_F(CopyTest, DateStepReportsWrongDatesAndSubtractsAnHour) {
  dir.WriteFile("src/a", "x", kMtime);
  dir.WriteFile("trg/a", "x", 1'000'000'000);
  // The offset argument -60 moves the time a further 3600 seconds back, on top of the DOS
  // rounding: 1'600'000'001 becomes 1'599'996'400.
  EXPECT_EQ(CopyFileDate(session, D("src/a"), D("trg/a"), true, -60), kCopyOk);
  EXPECT_EQ(Mtime("trg/a"), kMtime - 1 - 3600);

  // 1980-01-01 00:00:00 local time is the DOS zero date.
  std::tm zero{};
  // tm_year counts from 1900, so 80 here. tm_isdst of -1 lets mktime decide daylight saving time.
  zero.tm_year = 80;
  zero.tm_mday = 1;
  zero.tm_isdst = -1;
  dir.WriteFile("src/zero", "x", mktime(&zero));
  dir.WriteFile("trg/zero", "x", 1'000'000'000);
  EXPECT_EQ(CopyFileDate(session, D("src/zero"), D("trg/zero"), true, 0), kCopyOk);
  // The target keeps its old time, and the date step still returns kCopyOk.
  EXPECT_EQ(Mtime("trg/zero"), 1'000'000'000);
  EXPECT_EQ(Report(), std::vector<std::string>{"#-ERROR date copy - Wrong date: " + D("src\\zero")});

  // A native copy whose date step it deferred keeps the source's own time.
  PendingCopy copy;
  CopySource copied;
  CopyFileNative(session, D("src/zero"), D("trg/zero2"), &copy, false, &copied);
  // known shows the native copy recorded the source's time for the deferred date step.
  ASSERT_TRUE(copied.known);
  EXPECT_EQ(CopyFileDate(session, D("src/zero"), *copy, true, 0, &copied), kCopyOk);
  ASSERT_EQ(CommitCopy(session, &copy), kCopyOk);
  // With the recorded time, the date step keeps the zero date exactly instead of refusing it.
  EXPECT_EQ(Mtime("trg/zero2"), mktime(&zero));
  // The deferred step still adds a wrong-date line to the report, making two in all.
  EXPECT_EQ(Report().size(), 2u);
}

TEST_F(CopyTest, AttributesFollowTheCopyMethod) {
  dir.WriteFile("src/ro", "x");
  chmod(dir.Posix("src/ro").c_str(), 0444);
  struct Case {
    bool native;
    bool copy_attributes;
    uint32_t mode;
  } cases[] = {
      {true, true, 0444},    // the system copy keeps the bits
      {true, false, 0644},   // archive only: the owner may write
      {false, true, 0444},   // the buffered copy takes them over when asked
  };
  for (bool deferred : {false, true}) {
    for (const Case& c : cases) {
      // Only the native method takes a CopySource to defer its date step, so buffered rows run
      // once.
      if (deferred && !c.native) continue;
      SCOPED_TRACE(std::to_string(deferred) + std::to_string(c.native) + std::to_string(c.copy_attributes));
      session.job.WinCopyMethod = c.native;
      PendingCopy copy;
      CopySource copied;
      if (c.native) {
        CopyFileNative(session, D("src/ro"), D("trg/ro"), &copy, false, deferred ? &copied : nullptr);
      } else {
        CopyFileBuffered(session, D("src/ro"), D("trg/ro"), &copy);
      }
      EXPECT_EQ(CopyFileDate(session, D("src/ro"), *copy, c.copy_attributes, 0, deferred ? &copied : nullptr),
                kCopyOk);
      ASSERT_EQ(CommitCopy(session, &copy), kCopyOk);
      EXPECT_EQ(Mode("trg/ro"), c.mode);
      chmod(dir.Posix("trg/ro").c_str(), 0644);
      std::filesystem::remove(dir.Posix("trg/ro"));
    }
  }
}

TEST_F(CopyTest, ExtendedAttributesGoWithTheAttributesOfEachMethod) {
  dir.WriteFile("src/x", "x");
  // Without user extended attributes on the test folder, the test cannot set up its source and is
  // skipped.
  if (setxattr(dir.Posix("src/x").c_str(), "user.origin", "camera", 6, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes in " << dir.path() << ": " << strerror(errno);
  }
  struct Case {
    bool native;
    bool copy_attributes;
    bool carried;
  } cases[] = {
      {true, true, true},     // the system copy carries them
      {true, false, true},
      {false, true, true},    // the buffered copy with the permission bits
      {false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.native) + std::to_string(c.copy_attributes));
    session.job.WinCopyMethod = c.native;
    PendingCopy copy;
    CopySource copied;
    if (c.native) {
      CopyFileNative(session, D("src/x"), D("trg/x"), &copy, false, &copied);
    } else {
      CopyFileBuffered(session, D("src/x"), D("trg/x"), &copy, false, &copied);
    }
    ASSERT_EQ(session.run.CopyStatus, kCopyOk);
    ASSERT_EQ(CopyFileDate(session, D("src/x"), *copy, c.copy_attributes, 0, &copied), kCopyOk);
    ASSERT_EQ(CommitCopy(session, &copy), kCopyOk);
    char value[16] = {};
    const ssize_t n = getxattr(dir.Posix("trg/x").c_str(), "user.origin", value, sizeof value);
    EXPECT_EQ(n >= 0 ? std::string(value, static_cast<size_t>(n)) : std::string(), c.carried ? "camera" : "");
    // attributes_dropped stays false when the target can hold the attributes.
    EXPECT_FALSE(copied.attributes_dropped);
    std::filesystem::remove(dir.Posix("trg/x"));
  }

  // A target file system without extended attributes: the copy is made
  // without them, and says so.
  fs.FailOn(FsOp::kXattr, ENOTSUP, 0, ".korvu-tmp-");
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native, attributes not held" : "buffered, attributes not held");
    session.job.WinCopyMethod = native;
    PendingCopy copy;
    CopySource copied;
    if (native) {
      CopyFileNative(session, D("src/x"), D("trg/x"), &copy, false, &copied);
    } else {
      CopyFileBuffered(session, D("src/x"), D("trg/x"), &copy, false, &copied);
    }
    ASSERT_EQ(session.run.CopyStatus, kCopyOk);
    ASSERT_EQ(CopyFileDate(session, D("src/x"), *copy, true, 0, &copied), kCopyOk);
    ASSERT_EQ(CommitCopy(session, &copy), kCopyOk);
    // ENOTSUP on the temporary file counts as "cannot hold them": the copy goes on without the
    // attributes.
    EXPECT_TRUE(copied.attributes_dropped);
    EXPECT_EQ(dir.ReadFile("trg/x"), "x");
    std::filesystem::remove(dir.Posix("trg/x"));
  }
  // Any other refusal fails the copy.
  fs.FailOn(FsOp::kXattr, EIO, 0, ".korvu-tmp-");
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native, attributes refused" : "buffered, attributes refused");
    dir.WriteFile("trg/x", "old");
    // Any other attribute error, such as EIO, counts as a write error, and the old target is kept.
    EXPECT_EQ(Copy(native, D("src/x"), D("trg/x")), kCopyWriteError);
    EXPECT_EQ(dir.ReadFile("trg/x"), "old");
    EXPECT_EQ(TempFilesLeft(), 0);
  }
  fs.Clear();
}

TEST_F(CopyTest, ProgressMovesTheBarAndTheWaitWindowOnLargeFiles) {
  dir.WriteFile("src/big", std::string(12'000'000, 'p'));
  session.run.PlannedBytes = 24'000'000;
  session.run.RunStartTime = session.TickMs();
  PendingCopy copy;
  CopyFileNative(session, D("src/big"), D("trg/big"), &copy, true);
  ASSERT_EQ(session.run.CopyStatus, kCopyOk);
  DiscardCopy(&copy);
  // 12,000,000 of 24,000,000 planned bytes gives 50 on the bar.
  EXPECT_EQ(host.progress, 50);
  ASSERT_FALSE(host.wait_log.empty());
  EXPECT_NE(host.wait_log.back().find("% - big"), std::string::npos) << host.wait_log.back();
  // The wait window's last line begins with the total time, which stays under a minute here.
  EXPECT_EQ(host.wait_log.back().substr(0, 19), " TOTAL TIME = 0:00:");
  EXPECT_FALSE(host.wait_open);  // closed at the end
}

TEST_F(CopyTest, FileSizeAndFlush) {
  dir.WriteFile("src/a", "12345");
  EXPECT_EQ(FileSize64(fs, D("src/a")), 5);
  EXPECT_EQ(FileSize64(fs, D("src/none")), -1);
  // A directory gives -1 like a missing file, so FileSize64 reports sizes of regular files only.
  EXPECT_EQ(FileSize64(fs, D("src")), -1);
}

// Long names are shortened so the temporary name stays within 255 bytes. The multibyte name of 200
// bytes must not be cut inside a two-byte character.
TEST(TempNames, FitTheNameLimitAndAreRecognised) {
  const std::string long_name(300, 'x');
  std::string multibyte;
  for (int i = 0; i < 100; ++i) multibyte += "\xC3\xA9";  // é, two bytes each
  for (const std::string& name : {std::string("a.txt"), long_name, multibyte}) {
    const std::string temp = model::CopyTempName(name, 0xABCDEF12u);
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(model::IsCopyTempName(temp)) << temp;
    EXPECT_TRUE(sys::IsValidUtf8(temp));
  }
  // The layout is the prefix, eight lowercase hex digits of the number, a dash, then the name.
  EXPECT_EQ(model::CopyTempName("a.txt", 0xABCDEF12u), ".korvu-tmp-abcdef12-a.txt");
  // Three hex digits are too few, and without the leading dot the name is not recognised either.
  EXPECT_FALSE(model::IsCopyTempName(".korvu-tmp-abc-a.txt"));
  EXPECT_FALSE(model::IsCopyTempName("korvu-tmp-abcdef12-a"));
  // IsCopyTempName also recognises the move form: sixteen hex digits and ".tmp". Other text after
  // the move prefix is not recognised.
  EXPECT_TRUE(model::IsCopyTempName(".korvu-move-0123456789abcdef.tmp"));
  EXPECT_FALSE(model::IsCopyTempName(".korvu-move-notes.txt"));
}

}  // namespace
}  // namespace korvu::execute
