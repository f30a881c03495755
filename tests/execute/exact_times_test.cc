// "ExactFileTimes": copies get the source's modification time to the
// nanosecond instead of its two-second DOS form.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "execute/dos_time.h"
#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"

namespace korvu::execute {
namespace {

// An odd second with a fraction: the DOS form drops both.
constexpr int64_t kSourceNs = 1'600'000'001'123'456'789;

// Joins the execute session fixture with gtest and adds two helpers that set and read a file's
// modification time as a single count of nanoseconds.
struct ExactTimesTest : ExecFixture, ::testing::Test {
  void SetSourceTime(std::string_view rel, int64_t ns) {
    // UTIME_OMIT in the first entry leaves the access time alone, so only the modification time
    // changes. kSourceNs splits into 1'600'000'001 seconds and 123'456'789 nanoseconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000, ns % 1'000'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.Posix(rel).c_str(), times, 0), 0);
  }
  int64_t WriteNs(std::string_view rel) const {
    struct stat st;
    // Returns -1 for a target that is not there, so a copy that was never made fails the
    // comparison instead of reading an unset stat.
    if (stat(dir.Posix(rel).c_str(), &st) != 0) return -1;
    return st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
};

// Each case picks the exact-time option, the copy method and the one-hour shift, then checks the
// nanosecond time the copy ends up with.
TEST_F(ExactTimesTest, CopiesKeepNanosecondsOnlyWhenAsked) {
  struct Case {
    bool exact;
    bool native;
    bool subtract_hour;
    // In the DOS form with the hour shift, the source time is rounded, an hour of nanoseconds is
    // taken off, and the result is rounded again. The exact form takes the hour off kSourceNs as
    // it is.
    int64_t expected;
  } cases[] = {
      {false, true, false, DosRoundNs(kSourceNs)},
      {false, false, false, DosRoundNs(kSourceNs)},
      {true, true, false, kSourceNs},
      {true, false, false, kSourceNs},
      {false, false, true, DosRoundNs(DosRoundNs(kSourceNs) - 3'600'000'000'000)},
      {true, false, true, kSourceNs - 3'600'000'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exact ? "exact" : "DOS form") + (c.native ? ", native" : ", buffered") +
                 (c.subtract_hour ? ", minus 1 h" : ""));
    session.job.ExactFileTimes = c.exact;
    session.job.WinCopyMethod = c.native;
    session.job.Subtract1h = c.subtract_hour;
    dir.WriteFile("src/f", "content");
    SetSourceTime("src/f", kSourceNs);
    // Removing the target first makes every case a fresh copy, whatever the case before it left.
    std::filesystem::remove(dir.Posix("trg/f"));
    // Clearing the list keeps the earlier case's finished lines out of this run.
    session.todo.Clear();
    Label();
    Add("+ f >> f");
    Execute(session, ExecSender::kExecuteButton);
    EXPECT_EQ(dir.ReadFile("trg/f"), "content");
    EXPECT_EQ(WriteNs("trg/f"), c.expected);
    EXPECT_EQ(session.run.Outcome.FailedLines, 0);
  }
}

// Copies of a previewed list go through the copy pool, whose workers give
// the copies their times: those keep the exact time too.
TEST_F(ExactTimesTest, PooledCopiesKeepNanoseconds) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "DOS form");
    std::filesystem::remove_all(dir.Posix("trg"));
    dir.MakeDir("trg");
    for (int i = 0; i < 8; ++i) {
      const std::string name = "src/f" + std::to_string(i);
      dir.WriteFile(name, "content " + std::to_string(i));
      // The sources are two seconds apart so each copy has its own time. In the exact form each
      // also keeps kSourceNs's fraction.
      SetSourceTime(name, kSourceNs + int64_t{i} * 2'000'000'000);
    }
    session.todo.Clear();
    model::SelectMode(session.job, 'u');
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg");
    session.job.QuietMode = 1;
    session.job.WinCopyMethod = true;
    session.job.ExactFileTimes = exact;
    // The preview lists the folders in the foreground, so the to-do list is complete before
    // Execute starts.
    preview::RunPreview(session, session.job, false, {.background_listing = false});
    Execute(session, ExecSender::kExecuteButton);
    for (int i = 0; i < 8; ++i) {
      const int64_t source = kSourceNs + int64_t{i} * 2'000'000'000;
      EXPECT_EQ(WriteNs("trg/f" + std::to_string(i)), exact ? source : DosRoundNs(source)) << i;
    }
    EXPECT_EQ(session.run.Outcome.FailedLines, 0);
  }
}

}  // namespace
}  // namespace korvu::execute
