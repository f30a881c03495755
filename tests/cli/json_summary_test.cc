/*
 * Tests the machine-readable end of a run. JsonString escapes text, and JsonSummary prints a
 * RunEnd that MakeRunEnd builds from a session's run state. The tests also check each job's
 * status, how RecordJobLine takes a job's share as the growth of the run's counts, and the journal
 * helpers that check a stream id and pick a priority prefix. The tests fill a TestSession's run
 * state by hand, then compare the whole JSON text or search for a status inside the "jobs" array.
 */
#include "cli/json_summary.h"

#include <gtest/gtest.h>

#include "cli/journal.h"
#include "support/test_session.h"

namespace korvu::cli {
namespace {

TEST(Json, Strings) {
  struct Case {
    std::string text;
    const char* json;
  } cases[] = {
      {"", "\"\""},
      {"C:\\Work\\\"x\"", "\"C:\\\\Work\\\\\\\"x\\\"\""},
      {"a\tb\r\nc", "\"a\\tb\\r\\nc\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"K\xc3\xa4se \xe2\x82\xac", "\"K\xc3\xa4se \xe2\x82\xac\""},
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

// The object holds every count of the outcome by its name, the run's
// totals, and each job with its share.
TEST(Json, SummaryOfARun) {
  // The run's copied_bytes comes from CompletedBytes (5000), but the first job shows 0 because its
  // Share.CopiedBytes is unset. The job with Ran false is "skipped". Each outcome count is printed
  // by name in a fixed order, zeros included.
  testing::TestSession t;
  app::Session& s = t.session;
  s.locations.CurrentBatchPath = "E:\\Daily.bal";
  s.run.Outcome = {.JobsRun = 1, .JobsSkipped = 1, .FailedLines = 2, .DeletedFiles = 3};
  s.run.CopiedFiles = 4;
  s.run.CompletedBytes = 5000;
  app::JobRecord done{"E:\\Daily.bal", "S:\\a > T:\\b", true, {}};
  done.Share.Outcome = {.JobsRun = 1, .FailedLines = 2};
  done.Share.CopiedFiles = 4;
  s.run.Jobs = {done, {"E:\\Daily.bal", "Q:\\a > T:\\c", false, {}}};
  // FailedLines 2 gives exit status 1, "done_with_errors" and "errors":2; 1200 appears as
  // elapsed_ms.
  RunEnd end = MakeRunEnd(s, false, "run", false, false, 1200);
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_EQ(JsonSummary(end),
            "{\"program\":\"korvu-cli\",\"version\":\"" KORVU_VERSION
            "\",\"command\":\"run\",\"dry_run\":false,\"batch_list\":\"E:\\\\Daily.bal\",\"status\":"
            "\"done_with_errors\",\"exit_status\":1,\"elapsed_ms\":1200,\"errors\":2,\"planned_files\":0,"
            "\"planned_bytes\":0,\"copied_files\":4,\"copied_bytes\":5000,\"outcome\":{\"JobsRun\":1,\"JobsSkipped\":1,"
            "\"FailedLines\":2,\"UnlistedFolders\":0,\"HeldDeletions\":0,\"FileErrors\":0,\"Warnings\":0,"
            "\"ErrorBreaks\":0,\"DeletedFiles\":3,\"DeletedDirs\":0,\"Conflicts\":0,\"ChangedSincePreview\":0,"
            "\"UnwrittenOutputs\":0,\"ErrorLines\":0},\"jobs\":[{\"list\":\"E:\\\\Daily.bal\",\"line\":"
            "\"S:\\\\a > T:\\\\b\",\"status\":\"done_with_errors\",\"errors\":2,\"planned_files\":0,\"planned_bytes\":0,"
            "\"copied_files\":4,\"copied_bytes\":0,\"outcome\":{\"JobsRun\":1,\"JobsSkipped\":0,\"FailedLines\":2,"
            "\"UnlistedFolders\":0,\"HeldDeletions\":0,\"FileErrors\":0,\"Warnings\":0,\"ErrorBreaks\":0,"
            "\"DeletedFiles\":0,\"DeletedDirs\":0,\"Conflicts\":0,\"ChangedSincePreview\":0,"
            "\"UnwrittenOutputs\":0,\"ErrorLines\":0}},{\"list\":\"E:\\\\Daily.bal\",\"line\":\"Q:\\\\a > T:\\\\c\","
            "\"status\":\"skipped\",\"errors\":0,\"planned_files\":0,\"planned_bytes\":0,\"copied_files\":0,\"copied_bytes\":0,"
            "\"outcome\":{\"JobsRun\":0,\"JobsSkipped\":0,\"FailedLines\":0,\"UnlistedFolders\":0,\"HeldDeletions\":0,"
            "\"FileErrors\":0,\"Warnings\":0,\"ErrorBreaks\":0,\"DeletedFiles\":0,\"DeletedDirs\":0,\"Conflicts\":0,\"ChangedSincePreview\":0,"
            "\"UnwrittenOutputs\":0,\"ErrorLines\":0}}]}");
}

// A job is "done" in the summary only as the run would be: a line failed
// or held back, a conflict left to decide or an error reported is not done.
TEST(Json, JobStatusTellsEveryFailure) {
  // Run and job get the same counts; only the case with warnings alone stays "done".
  struct Case {
    const char* name;
    app::RunOutcome share;
    const char* status;
  } cases[] = {
      {"clean", {.JobsRun = 1, .Warnings = 2}, "\"status\":\"done\""},
      {"a failed line", {.JobsRun = 1, .FailedLines = 1}, "\"status\":\"done_with_errors\""},
      {"a line held back", {.JobsRun = 1, .ChangedSincePreview = 1}, "\"status\":\"done_with_errors\""},
      {"deletions held", {.JobsRun = 1, .HeldDeletions = 1}, "\"status\":\"done_with_errors\""},
      {"a conflict", {.JobsRun = 1, .Conflicts = 1}, "\"status\":\"done_with_errors\""},
      {"an error line", {.JobsRun = 1, .ErrorLines = 1}, "\"status\":\"done_with_errors\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestSession t;
    app::Session& s = t.session;
    s.run.Outcome = c.share;
    app::JobRecord job{"E:\\Daily.bal", "S:\\a > T:\\b", true, {}};
    job.Share.Outcome = c.share;
    s.run.Jobs = {job};
    const std::string json = JsonSummary(MakeRunEnd(s, false, "run", false, false, 0));
    // The search starts at the jobs array so the run's own status cannot satisfy it.
    const size_t jobs = json.find("\"jobs\":[");
    ASSERT_NE(jobs, std::string::npos);
    EXPECT_NE(json.find(c.status, jobs), std::string::npos) << json;
  }
}

// A job line's share is what the run's counts grew by while it ran; lines
// that are no jobs (comments, definitions) leave no record.
TEST(Json, JobRecordsAreTheLinesShare) {
  // The share is the difference from the counts taken before: JobsRun 3-2=1, Warnings 1-0=1, and
  // CompletedBytes 150-100=50 as Share.CopiedBytes. The "#'" comment line adds no record.
  app::RunState run;
  run.Outcome.JobsRun = 2;
  run.CompletedBytes = 100;
  const app::RunCounts before = app::CountsOf(run);
  app::RecordJobLine(run, "L", "#' comment", before);
  EXPECT_TRUE(run.Jobs.empty());
  run.Outcome.JobsRun = 3;
  run.Outcome.Warnings = 1;
  run.CompletedBytes = 150;
  app::RecordJobLine(run, "L", "job", before);
  ASSERT_EQ(run.Jobs.size(), 1u);
  EXPECT_TRUE(run.Jobs[0].Ran);
  EXPECT_EQ(run.Jobs[0].Share.Outcome.JobsRun, 1);
  EXPECT_EQ(run.Jobs[0].Share.Outcome.Warnings, 1);
  EXPECT_EQ(run.Jobs[0].Share.CopiedBytes, 50);
}

// A "number:number" stream text must match both given numbers, and an empty, partial or
// non-numeric text is rejected. ERROR lines get the syslog error prefix "<3>", while WARNING and
// SKIPPED lines get the warning prefix "<4>".
TEST(Journal, StreamAndPriorities) {
  EXPECT_TRUE(IsJournalStream("8:1234", 8, 1234));
  EXPECT_FALSE(IsJournalStream("8:1234", 8, 1235));
  EXPECT_FALSE(IsJournalStream("8:", 8, 0));
  EXPECT_FALSE(IsJournalStream("x:1", 0, 1));
  EXPECT_FALSE(IsJournalStream("", 0, 0));
  EXPECT_EQ(ProblemPriority("#-# ERROR: Unable to create Target Dir."), "<3>");
  EXPECT_EQ(ProblemPriority("ERROR VVV - Wrong Source date"), "<3>");
  EXPECT_EQ(ProblemPriority("#-VVV WARNING: Target file in use"), "<4>");
  EXPECT_EQ(ProblemPriority("#-SKIPPED: Target drive not ready: E:\\"), "<4>");
}

}  // namespace
}  // namespace korvu::cli
