// Copies onto a USB stick with exFAT keep their source's time: exfat-fuse
// drops a time change that leaves the access time as it is, which made
// every later run copy every file again. A target that keeps no times at
// all is named in the report.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "execute/copy.h"
#include "execute/dos_time.h"
#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "support/case_mount.h"

namespace korvu::execute {
namespace {

constexpr int64_t kSourceNs = 1'600'000'001'123'456'789;

struct StickTest : ExecFixture, ::testing::Test {
  int64_t WriteNs(std::string_view rel) const {
    struct stat st;
    if (stat(dir.Posix(rel).c_str(), &st) != 0) return -1;
    return st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
};

TEST_F(StickTest, CopiesOnAnExfatStickKeepTheirTime) {
  testing::ExfatMount stick(dir.Posix("trg"));
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT volume: " << stick.why_not();
  struct Case {
    bool native;
    bool creation_dates;
  } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.native ? "native" : "buffered") + (c.creation_dates ? ", NT dates" : ""));
    session.job.WinCopyMethod = c.native;
    session.job.SetNTCreationDate = c.creation_dates;
    dir.WriteFile("src/f", "content");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {kSourceNs / 1'000'000'000, kSourceNs % 1'000'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.Posix("src/f").c_str(), times, 0), 0);
    std::filesystem::remove(dir.Posix("trg/f"));
    session.todo.Clear();
    Label();
    Add("+-f >> ");
    Execute(session, ExecSender::kExecuteButton);
    EXPECT_EQ(dir.ReadFile("trg/f"), "content");
    EXPECT_EQ(WriteNs("trg/f"), DosRoundNs(kSourceNs));
  }
}

// A target that drops the times it is given is named once, with the
// copies of the job, and counted as a warning (not an error).
TEST_F(StickTest, ATargetThatKeepsNoTimesIsNamedOnce) {
  fs.KeepNoTimes(true);
  dir.WriteFile("src/a", "a");
  dir.WriteFile("src/b", "b");
  Label();
  Add("+-a >> ");
  Add("+-b >> ");
  Execute(session, ExecSender::kExecuteButton);
  const std::string warning = "#-WARNING: " + D("trg") + " does not keep file times - compared by size";
  const std::vector<std::string> report = Report();
  EXPECT_EQ(std::count(report.begin(), report.end(), warning), 1);
  EXPECT_EQ(session.run.Outcome.Warnings, 1);
  EXPECT_FALSE(session.run.Outcome.HasErrors());
  EXPECT_EQ(dir.ReadFile("trg/b"), "b");
}

// A rename line gives the backup its source's case through a temporary
// name; one whose entry is gone is a failed line and leaves nothing behind.
TEST_F(StickTest, CaseRenameLinesRenameOrFailCleanly) {
  dir.WriteFile("trg/report.txt", "kept");
  Label();
  Add("~_report.txt >> Report.txt");
  Add("~_gone.txt >> Gone.txt");
  Execute(session, ExecSender::kExecuteButton);
  EXPECT_EQ(dir.ReadFile("trg/Report.txt"), "kept");
  EXPECT_FALSE(dir.Exists("trg/report.txt"));
  EXPECT_EQ(Actions(), (std::vector<std::string>{
                           "  ~rename F: " + D("trg") + "\\report.txt >> Report.txt",
                           "ERROR - rename (" + SystemErrorText(ENOENT) + "): " + D("trg") + "\\gone.txt",
                           "#-== EXEC DONE WITH ERRORS (SEE REPORT): 1",
                       }));
  EXPECT_EQ(session.run.Outcome.FailedLines, 1);
  EXPECT_EQ(TempFilesLeft(), 0);
}

}  // namespace
}  // namespace korvu::execute
