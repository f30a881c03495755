#include "app/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/test_session.h"

namespace korvu::app {
namespace {

using std::string_literals::operator""s;

// UTF-16 little-endian form of ASCII text.
std::string Utf16Ascii(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

constexpr std::time_t kNow = 1709474709;  // 2024-03-03 14:05:09 UTC
constexpr char kStamp[] = "2024-03-03_14:05:09 ";

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    s.now = [] { return kNow; };
    s.locations.CurrentBatchPath = t.session.locations.BatchDir + "\\Daily.bal";
  }

  testing::ScopedTimeZone utc{"UTC0"};
  testing::TestSession t;
  Session& s = t.session;
};

// Which lines the report keeps, and which the host hears of as problems
// (those go to the host whether or not the report keeps them).
TEST_F(Report, FiltersByMakeReport) {
  struct Case {
    const char* text;
    bool kept_without_make_report;
    bool problem;
  } cases[] = {
      {"#-VVV WARNING: x", true, true},
      {"#-New Target Directory: T:\\B", true, true},
      {"# ERROR in x", true, true},
      {"ERROR - recycle bin: x", true, true},
      {"#........ERROR", false, false},               // "ERROR" not within the first ten characters
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 ERROR", true, true},  // ten characters, fourteen bytes
      {"error copy", false, false},                   // upper case only
      {"  WARNING x", false, true},                   // a warning the report keeps only in a full report
      {"+-file.txt >> ", false, false},
      {"#'note", false, false},
      {"  +copy OK: x", false, false},
  };
  for (const bool make_report : {false, true}) {
    s.job.MakeReport = make_report;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (make_report ? " (make report)" : ""));
      ClearReport(s);
      t.host.problem_lines.clear();
      AddReportLine(s, c.text);
      const std::vector<std::string> want =
          (make_report || c.kept_without_make_report) ? std::vector<std::string>{kStamp + std::string(c.text)}
                                                      : std::vector<std::string>{};
      EXPECT_EQ(s.report.lines, want);
      EXPECT_EQ(t.host.problem_lines, c.problem ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    }
  }
}

// A heading stands out in the report like a warning, but is no problem.
TEST_F(Report, HeadingsAreKeptButNoProblem) {
  s.job.MakeReport = false;
  AddReportHeading(s, "#-# Batch START run: C:\\x.bal");
  AddReportHeading(s, "  plain");
  EXPECT_EQ(s.report.lines, (std::vector<std::string>{kStamp + "#-# Batch START run: C:\\x.bal"s}));
  EXPECT_TRUE(t.host.problem_lines.empty());
  // A to-do warning reaches the host once.
  AddTodoLine(s, "#-SKIPPED: Source drive not ready: Q:\\   ");
  EXPECT_EQ(t.host.problem_lines, (std::vector<std::string>{"#-SKIPPED: Source drive not ready: Q:\\   "}));
}

TEST_F(Report, FirstLineBreakBecomesABlankAndAnEmptyLine) {
  s.job.MakeReport = true;
  AddReportLine(s, "a\r\nb\r\nc");
  AddReportLine(s, "\r\n# **** FILE: C:\\x.bal");
  EXPECT_EQ(s.report.lines, (std::vector<std::string>{kStamp + "a b\r\nc"s, "", kStamp + " # **** FILE: C:\\x.bal"s, ""}));
  EXPECT_EQ(FormatReportTimestamp(s), kStamp);
}

// The run's facts count the warnings of the plan with those of execution;
// an error line or the closing line of a run is no warning there, though
// the program's own warning count (WarningCount) takes every "#-" line.
TEST_F(Report, WarningLinesAreFactsOfTheRun) {
  struct Case {
    const char* line;
    int warnings;
    int error_lines;
  } cases[] = {
      {"#-WARNING: Directory does not exist  S:\\A", 1, 0},
      {"#-New Target Directory: T:\\B", 1, 0},
      {"#-# ERROR: SKIPPED subtree - access denied: S:\\A", 0, 1},
      {"#-== EXEC DONE WITH ERRORS (SEE REPORT): 2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    s.run = RunState();
    AddTodoLine(s, c.line);
    EXPECT_EQ(s.run.WarningCount, 1);
    EXPECT_EQ(s.run.Outcome.Warnings, c.warnings);
    EXPECT_EQ(s.run.Outcome.ErrorLines, c.error_lines);
  }
}

TEST_F(Report, AddTodoLineCountsWarningsAndEchoesThem) {
  s.job.MakeReport = false;
  EXPECT_EQ(AddTodoLine(s, "#-warning"), 0u);
  EXPECT_EQ(AddTodoLine(s, "#'note"), 1u);
  EXPECT_EQ(AddTodoLine(s, "# == header"), 2u);
  EXPECT_EQ(AddTodoLine(s, "+-a.txt"), 3u);
  EXPECT_EQ(s.run.WarningCount, 1);
  EXPECT_EQ(s.report.lines, (std::vector<std::string>{kStamp + "#-warning"s}));
  ASSERT_EQ(s.todo.size(), 4u);
  EXPECT_EQ(s.todo[1].Text, "#'note");
  EXPECT_EQ(s.todo[3].State, model::kDisabled);

  s.job.MakeReport = true;  // a note is reported in a full report, still not counted
  AddTodoLine(s, "#'note 2");
  AddTodoLine(s, "#x");
  EXPECT_EQ(s.run.WarningCount, 1);
  EXPECT_EQ(s.report.lines.back(), kStamp + "#'note 2"s);
  EXPECT_EQ(s.report.lines.size(), 2u);

  s.report.error_mark = true;
  const int repaints = t.host.repaint_count;
  ClearTodoList(s);
  ClearReport(s);
  EXPECT_TRUE(s.todo.empty());
  EXPECT_TRUE(s.report.lines.empty());
  EXPECT_EQ(t.host.repaint_count, repaints + 1);
  EXPECT_EQ(s.run.WarningCount, 1);  // the clear command resets it, not the list clear
  EXPECT_TRUE(s.report.error_mark);
}

TEST_F(Report, SavesInBothEncodings) {
  s.report.lines = {"2024 a\xC3\xA9", "", "b"};
  const std::string dir = s.locations.BatchDir;
  EXPECT_TRUE(SaveReport(s, dir + "\\ansi.txt", false));
  EXPECT_EQ(t.dir.ReadFile("data/batch/ansi.txt"), "2024 a\xC3\xA9\r\n\r\nb\r\n");
  EXPECT_TRUE(SaveReport(s, dir + "\\uni.txt", true));
  EXPECT_EQ(t.dir.ReadFile("data/batch/uni.txt"), "\xFF\xFE" + Utf16Ascii("2024 a") + "\xE9\0"s + Utf16Ascii("\r\n\r\nb\r\n"));
  EXPECT_FALSE(SaveReport(s, dir + "\\missing\\x.txt", false));
  EXPECT_EQ(s.report.lines.size(), 3u);
}

TEST_F(Report, FileNames) {
  // Two saves in the same second propose the same name.
  const std::string want = s.locations.BatchDir + "\\Daily@2024-03-03_14-05-09.txt";
  EXPECT_EQ(ProposedReportFileName(s), want);
  EXPECT_EQ(ProposedReportFileName(s), want);
  s.locations.CurrentBatchPath = "E:\\jobs\\my.list.bal";
  EXPECT_EQ(ProposedReportFileName(s), s.locations.BatchDir + "\\my.list@2024-03-03_14-05-09.txt");

  s.locations.CurrentBatchPath = s.locations.BatchDir + "\\Daily.bal";
  s.report.lines = {"x"};
  SaveReportAfterRun(s);
  EXPECT_EQ(t.dir.ReadFile("data/batch/Daily.txt"), "x\r\n");
  s.report.lines = {"y"};
  SaveReportAfterRun(s);  // each run overwrites the last
  EXPECT_EQ(t.dir.ReadFile("data/batch/Daily.txt"), "y\r\n");
  EXPECT_EQ(s.run.Outcome.UnwrittenOutputs, 0);
}

// Nobody watches an unattended run: a report of /Rs that cannot be saved
// is an error of the run, on the console and in the report that is left.
TEST_F(Report, ReportAfterRunThatCannotBeSavedIsAnError) {
  s.locations.CurrentBatchPath = s.locations.BatchDir + "\\Daily.bal";
  s.report.lines = {"x"};
  t.faults.FailOn(testing::FsOp::kOpenWrite, EACCES);
  SaveReportAfterRun(s);
  t.faults.Clear();
  EXPECT_FALSE(t.dir.Exists("data/batch/Daily.txt"));
  EXPECT_EQ(s.run.Outcome.UnwrittenOutputs, 1);
  EXPECT_EQ(s.run.Outcome.ErrorLines, 1);
  const std::string line = "ERROR - Report not saved (Permission denied): " + s.locations.BatchDir + "\\Daily.txt";
  EXPECT_EQ(t.host.problem_lines, std::vector<std::string>{line});
  ASSERT_EQ(s.report.lines.size(), 2u);
  EXPECT_TRUE(s.report.lines[1].ends_with(line)) << s.report.lines[1];
}

}  // namespace
}  // namespace korvu::app
