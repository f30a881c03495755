/*
 * Checks the end-of-run summary. VerdictOf judges a session from its outcome counters, the
 * report's error mark, the break flag and an interrupt signal, and ExitStatusOf turns that verdict
 * into a process status. FormatByteSize renders byte counts in binary units with one decimal, and
 * SummaryLine builds the final one-line text from a verdict, the session's run counters and an
 * elapsed time in milliseconds. Each case uses its own TestSession, so counters never carry over
 * from one case to the next.
 */
#include "cli/run_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_session.h"

namespace korvu::cli {
namespace {

// The verdict comes from the run's facts alone: a report line that merely
// says "ERROR" does not make a run fail, a skipped job does.
TEST(RunSummary, VerdictAndExitStatusFromTheFacts) {
  // One row per kind of fact. The expected status is 0 for a clean run, 1 for any error, and 3 for
  // a break or an interrupt with no error behind it.
  struct Case {
    const char* name;
    app::RunOutcome outcome;
    bool error_mark;
    bool break_flag;
    bool interrupted;
    const char* report_line;
    int status;
  } cases[] = {
      {"every job ran", {.JobsRun = 3}, false, false, false, "", 0},
      {"a file named like an error", {.JobsRun = 1}, false, false, false, "+-ERROR_report_2024.txt", 0},
      {"a job skipped", {.JobsRun = 1, .JobsSkipped = 1}, false, false, false, "", 1},
      {"a line failed", {.JobsRun = 1, .FailedLines = 1}, false, false, false, "", 1},
      {"a folder not listed", {.JobsRun = 1, .UnlistedFolders = 1}, false, false, false, "", 1},
      {"deletions held back", {.JobsRun = 1, .HeldDeletions = 1}, false, false, false, "", 1},
      {"a file the comparison could not decide", {.JobsRun = 1, .FileErrors = 1}, false, false, false, "", 1},
      {"a line whose files changed since the preview", {.JobsRun = 1, .ChangedSincePreview = 1}, false, false, false,
       "#-WARNING: changed since preview, not carried out (preview again): x", 1},
      {"the execute driver marked the report", {.JobsRun = 1}, true, false, false, "", 1},
      {"warnings only", {.JobsRun = 1, .Warnings = 4}, false, false, false, "#-WARNING: x", 0},
      {"a sync conflict left undecided", {.JobsRun = 1, .Conflicts = 1}, false, false, false, "", 1},
      {"a break", {.JobsRun = 1, .JobsSkipped = 1}, false, true, false, "", 3},
      {"a break an error asked for", {.JobsRun = 1, .FailedLines = 1, .ErrorBreaks = 1}, false, true, false, "", 1},
      {"a signal not yet seen by a loop", {.JobsRun = 1}, false, false, true, "", 3},
  };
  // A fresh TestSession per row keeps one row's counters and report lines out of the next row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestSession t;
    app::Session& s = t.session;
    s.run.Outcome = c.outcome;
    s.report.error_mark = c.error_mark;
    s.run.BreakFlag = c.break_flag;
    // A time stamp is prefixed as on real report lines. This lets the row with a file named like
    // an error show that the text of a line does not count, only the counters and error_mark.
    s.report.lines.push_back(std::string("2024-05-11_12:00:00 ") + c.report_line);
    // With ErrorBreaks set, a break still yields 1, not 3: a break the error asked for is reported
    // as the error. The interrupted argument alone, with no break flag, gives 3.
    EXPECT_EQ(ExitStatusOf(VerdictOf(s, c.interrupted)), c.status);
  }
}

TEST(RunSummary, ByteSizes) {
  // Negative counts clamp to "0 B", and counts up to 1023 stay in bytes. 1250/1024 = 1.22 gives
  // "1.2 kB". 1048575 is one byte short of 1 MiB, but 1023.999 kB would round to 1024.0, so the
  // unit moves up to "1.0 MB". 1<<62 is 4 EiB and shows as "4.0 EB".
  const std::pair<int64_t, const char*> cases[] = {
      {-5, "0 B"},          {0, "0 B"},
      {1023, "1023 B"},     {1024, "1.0 kB"},
      {1250, "1.2 kB"},     {1048524, "1023.9 kB"},
      {1048575, "1.0 MB"},  {1258291, "1.2 MB"},
      {5LL << 30, "5.0 GB"}, {int64_t{1} << 62, "4.0 EB"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(FormatByteSize(bytes), text);
  }
}

// The line shows "3 deleted" as DeletedFiles plus DeletedDirs. "2 errors" counts the failed line
// plus the unlisted folder, while the skipped job is listed on its own. The 4500 ms elapsed time
// shows as 0:00:04, in whole seconds.
TEST(RunSummary, OneLine) {
  testing::TestSession t;
  app::Session& s = t.session;
  s.run.Outcome = {.JobsRun = 2, .JobsSkipped = 1, .FailedLines = 1, .UnlistedFolders = 1, .DeletedFiles = 2,
                   .DeletedDirs = 1};
  s.run.CopiedFiles = 14;
  s.run.CompletedBytes = 1258291;
  EXPECT_EQ(SummaryLine(Verdict::kDoneWithErrors, s, false, 4500),
            "korvu-cli: done with errors: 2 jobs run, 1 skipped, 14 files copied (1.2 MB), 3 deleted, 2 errors, "
            "0:00:04");
  s.run.PlannedFiles = 3;
  s.run.PlannedBytes = 2048;
  // With the preview flag, the line says "previewed", uses PlannedFiles and PlannedBytes (2048
  // gives "2.0 kB") and leaves out the deleted count.
  EXPECT_EQ(SummaryLine(Verdict::kDoneWithErrors, s, true, 4500),
            "korvu-cli: done with errors: 2 jobs previewed, 1 skipped, 3 files to copy (2.0 kB), 2 errors, 0:00:04");

  s.run.Outcome = {.JobsRun = 1};
  s.run.CopiedFiles = 1;
  s.run.CompletedBytes = 5;
  // Counts of one take the singular: "1 job", "1 file".
  EXPECT_EQ(SummaryLine(Verdict::kDone, s, false, 0),
            "korvu-cli: done: 1 job run, 0 skipped, 1 file copied (5 B), 0 deleted, 0 errors, 0:00:00");
  s.run.Outcome.Conflicts = 2;
  // The conflicts part appears only when Conflicts is nonzero.
  EXPECT_EQ(SummaryLine(Verdict::kDoneWithErrors, s, false, 0),
            "korvu-cli: done with errors: 1 job run, 0 skipped, 1 file copied (5 B), 0 deleted, 0 errors, "
            "2 conflicts to decide, 0:00:00");
  s.run.Outcome.Conflicts = 0;
  // The execute driver's mark alone still counts as an error.
  s.report.error_mark = true;
  // The leading word follows the verdict passed in, here "stopped". 61000 ms shows as 0:01:01.
  EXPECT_EQ(SummaryLine(Verdict::kStopped, s, false, 61000),
            "korvu-cli: stopped: 1 job run, 0 skipped, 1 file copied (5 B), 0 deleted, 1 error, 0:01:01");
}

}  // namespace
}  // namespace korvu::cli
