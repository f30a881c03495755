/*
 * Tests the usage log of batch lists. Each list has its own section in the settings file, named by
 * its path without the drive letter, holding LastExecDate, WarnDaysAgo and TotCopykByte. The tests
 * cover turning those values into a summary with the days since the last run and any overdue days,
 * recording a run, listing every list, setting the interval, running the overdue lists and the
 * reminder. The fixture fixes the clock at kNow and the time zone at UTC, and makes the
 * millisecond tick jump so waits end at once. It reads and writes data/Korvu.ini in the session's
 * folder. UsageList adds a batch folder with three dated lists and files that must be left out.
 */
#include "batch/usage_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/test_session.h"
#include "support/todo_lines.h"

namespace korvu::batch {
namespace {

// Ten days after 2024-05-01, which gives the "10 days ago" many cases expect.
constexpr std::time_t kNow = 1715428800;  // 2024-05-11 12:00:00 UTC

class UsageLog : public ::testing::Test {
 protected:
  void SetUp() override {
    s.now = [] { return kNow; };
    // Each call returns 1000 ms more than the last, so any loop waiting on the tick ends after a
    // few calls.
    s.tick_ms = [this] { return tick_ += 1000; };  // waits pass at once
  }

  // Joins BatchDir and the name with a backslash, as the lists' paths are written.
  std::string Batch(const std::string& name) const { return s.locations.BatchDir + "\\" + name; }
  void WriteIni(const std::string& text) const { t.dir.WriteFile("data/Korvu.ini", text); }
  std::string ReadIni() const { return t.dir.ReadFile("data/Korvu.ini"); }
  // The to-do list's texts.
  std::vector<std::string> Todo() const { return testing::TodoTexts(s.todo); }

  // Declared before the session, so UTC is in force while the session is built and stays in force
  // until the session is destroyed.
  testing::ScopedTimeZone utc{"UTC0"};
  testing::TestSession t;
  app::Session& s = t.session;
  int64_t tick_ = 0;
};

// The section drops the drive letter and colon, or the leading pair of backslashes of a network
// path.
TEST_F(UsageLog, SectionName) {
  EXPECT_EQ(UsageSectionName("E:\\Korvu\\daily.bal"), "\\Korvu\\daily.bal");
  EXPECT_EQ(UsageSectionName("\\\\nas\\jobs\\daily.bal"), "nas\\jobs\\daily.bal");
}

// Overdue days are days ago minus the interval: ten days ago with interval 7 gives 3. Exactly
// seven days with interval 7 is not overdue, and interval 0 never is. "7x" is read as interval 0.
// Altlook 1 drops the "/int." part. A date not in full yyyy-mm-dd form, or with a month of 13,
// leaves only the kB part.
TEST_F(UsageLog, Summary) {
  struct Case {
    const char* keys;  // lines of the list's section
    int altlook;
    const char* summary;
  } cases[] = {
      {"LastExecDate=2024-05-01\r\nWarnDaysAgo=7\r\nTotCopykByte=1,234", 0,
       "2024-05-01 (  10 days ago)/int. 7  >OVERDUE DAYS:    3  kB: 1,234"},
      {"LastExecDate=2024-05-04\r\nWarnDaysAgo=7", 0, "2024-05-04 (   7 days ago)/int. 7"},
      {"LastExecDate=2024-05-03\r\nWarnDaysAgo=7", 0, "2024-05-03 (   8 days ago)/int. 7  >OVERDUE DAYS:    1"},
      {"LastExecDate=2023-05-01\r\nWarnDaysAgo=0", 0, "2023-05-01 ( 376 days ago)/int. 0"},
      {"LastExecDate=2024-05-01", 0, "2024-05-01 (  10 days ago)/int. 0"},
      {"LastExecDate=2024-05-01\r\nWarnDaysAgo=7x", 0, "2024-05-01 (  10 days ago)/int. 0"},
      {"LastExecDate=2024-05-01\r\nWarnDaysAgo=7", 1, "2024-05-01 (  10 days ago)  >OVERDUE DAYS:    3"},
      {"LastExecDate=2024-05-11\r\nWarnDaysAgo=120", 0, "2024-05-11 (   0 days ago)/int.120"},
      {"LastExecDate=2024-5-1\r\nWarnDaysAgo=1\r\nTotCopykByte=5", 0, "  kB: 5"},
      {"LastExecDate=2024-13-01\r\nWarnDaysAgo=1\r\nTotCopykByte=5", 0, "  kB: 5"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    s.job.Altlook = c.altlook;
    // SaveLastExecDate=1 is in the [Korvu] section of every case; the list's section comes after
    // it.
    WriteIni(std::string("[Korvu]\r\nSaveLastExecDate=1\r\n[\\Jobs\\daily.bal]\r\n") + c.keys + "\r\n");
    EXPECT_EQ(UsageSummary(s, "E:\\Jobs\\daily.bal"), c.summary);
    // IsOverdueSummary must agree with the presence of ">OVERDUE" in each summary, including the
    // empty one.
    EXPECT_EQ(IsOverdueSummary(c.summary), std::string(c.summary).find(">OVERDUE") != std::string::npos);
  }
}

TEST_F(UsageLog, NoSettingsFileNoSummary) {
  EXPECT_EQ(UsageSummary(s, "E:\\Jobs\\daily.bal"), "");
}

// Other sections and lines are kept. The interval text "  14 " is stored trimmed. 1234 KiB plus
// 512 bytes is stored as "1,235", since half a kilobyte rounds up.
TEST_F(UsageLog, ExecutionIsRecordedBesideOtherLines) {
  WriteIni("[Korvu]\r\nQuietMode=1\r\n[\\Jobs\\daily.bal]\r\nWarnDaysAgo=7\r\nLastExecDate=2020-01-01\r\n");
  s.run.CopiedBytes = 1234 * 1024 + 512;
  EXPECT_TRUE(UpdateUsageLog(s, "E:\\Jobs\\daily.bal", "@"));
  // Another drive letter, the same section.
  EXPECT_TRUE(UpdateUsageLog(s, "F:\\Jobs\\daily.bal", "  14 "));
  EXPECT_EQ(ReadIni(),
            "[Korvu]\r\nQuietMode=1\r\n[\\Jobs\\daily.bal]\r\nWarnDaysAgo=14\r\nLastExecDate=2024-05-11\r\n"
            "TotCopykByte=1,235\r\n");
}

// Bytes become kilobytes rounded to the nearest, half up (511 gives 0, 512 gives 1, 1536 gives 2),
// grouped by commas. The last case expects a very large count to keep only its leading digits.
TEST_F(UsageLog, CopiedKilobytes) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0"},
      {511, "0"},
      {512, "1"},
      {1536, "2"},
      {1024LL * 1234567, "1,234,567"},
      {1024LL * 1234567890123456LL, "1,234,567,890,120,000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatCopiedKB(c.bytes), c.text);
  }
}

// After a break, the caption shows the summary, but the stored date stays at 2024-05-01; the next
// unbroken run writes today's date and the kB count.
TEST_F(UsageLog, LogBatchExecutionSkipsTheDateAfterABreak) {
  s.locations.CurrentBatchPath = "E:\\Jobs\\daily.bal";
  WriteIni("[\\Jobs\\daily.bal]\r\nLastExecDate=2024-05-01\r\n");
  s.run.BreakFlag = true;
  LogBatchExecution(s, 1);
  EXPECT_EQ(t.host.caption, " Korvu - E:\\Jobs\\daily.bal  2024-05-01 (  10 days ago)/int. 0");
  s.run.BreakFlag = false;
  LogBatchExecution(s, 1);
  EXPECT_EQ(t.host.caption, " Korvu - E:\\Jobs\\daily.bal  2024-05-11 (   0 days ago)/int. 0  kB: 0");
  // With 0 the caption is only the program name and the list's path, without the usage summary.
  EXPECT_EQ(BatchCaption(s, 0), " Korvu - E:\\Jobs\\daily.bal");
}

// Only a run that ran every job resets the date: a skipped backup keeps
// showing as overdue. Failed lines inside a job that ran do not hold it back.
TEST_F(UsageLog, LogBatchExecutionNeedsEveryJobRun) {
  // A run counts only if it was not broken off, ran at least one job and skipped none. Failed
  // lines, unlisted folders and held deletions do not matter. An uncounted run keeps the list
  // overdue.
  struct Case {
    const char* name;
    bool broke;
    app::RunOutcome outcome;
    bool logged;
  } cases[] = {
      {"every job ran", false, {.JobsRun = 2}, true},
      {"a job skipped", false, {.JobsRun = 1, .JobsSkipped = 1}, false},
      {"only skipped jobs", false, {.JobsSkipped = 3}, false},
      {"broken off", true, {.JobsRun = 1}, false},
      {"lines failed, folders unlisted, deletions held", false,
       {.JobsRun = 1, .FailedLines = 2, .UnlistedFolders = 1, .HeldDeletions = 1}, true},
  };
  s.locations.CurrentBatchPath = "E:\\Jobs\\daily.bal";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni("[\\Jobs\\daily.bal]\r\nLastExecDate=2024-05-01\r\nWarnDaysAgo=7\r\n");
    s.run.BreakFlag = c.broke;
    s.run.Outcome = c.outcome;
    EXPECT_EQ(RanEveryJob(s), c.logged);
    LogBatchExecution(s, 1);
    EXPECT_EQ(IsOverdueSummary(UsageSummary(s, s.locations.CurrentBatchPath)), !c.logged);
  }
}

// A record that cannot be made is an error of the run, told as one: the
// list would keep showing as overdue, or look done by an older entry. A
// settings file that cannot be read is left as it is, never replaced by
// the usage lines alone.
TEST_F(UsageLog, RecordThatCannotBeWrittenIsAnErrorOfTheRun) {
  // Each case makes one file operation fail once: reading the settings file, writing the new file
  // or renaming it into place.
  struct Case {
    const char* name;
    testing::FsOp op;
    sys::Error err;
    const char* reason;
  } cases[] = {
      {"settings file unreadable", testing::FsOp::kOpenRead, EACCES, "Permission denied"},
      {"no room for the new file", testing::FsOp::kWrite, ENOSPC, "No space left on device"},
      {"not renamed into place", testing::FsOp::kRename, EACCES, "Permission denied"},
  };
  s.locations.CurrentBatchPath = "E:\\Jobs\\daily.bal";
  const std::string before = "[Drives]\r\nS=/srv\r\n[\\Jobs\\daily.bal]\r\nLastExecDate=2024-05-01\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(before);
    s.run.Outcome = {.JobsRun = 1};
    s.report.lines.clear();
    t.host.problem_lines.clear();
    t.faults.FailOn(c.op, c.err);
    LogBatchExecution(s, 1);
    t.faults.Clear();
    // The settings file must be byte for byte as before, including the other section.
    EXPECT_EQ(ReadIni(), before);
    // The failure is counted both as an unwritten output and as an error line.
    EXPECT_EQ(s.run.Outcome.UnwrittenOutputs, 1);
    EXPECT_EQ(s.run.Outcome.ErrorLines, 1);
    const std::string line =
        std::string("ERROR - Usage log not written (") + c.reason + "): " + s.locations.SettingsFile;
    EXPECT_EQ(t.host.problem_lines, std::vector<std::string>{line});
    ASSERT_EQ(s.report.lines.size(), 1u);
    // The report line may carry a prefix, but must end with the same text the host was given.
    EXPECT_TRUE(s.report.lines[0].ends_with(line)) << s.report.lines[0];
  }
}

// The folder holds three lists, one with an upper-case ".BAL", plus a text file, a hidden ".bal"
// file and a folder named like a list, which the listing leaves out.
class UsageList : public UsageLog {
 protected:
  void SetUp() override {
    UsageLog::SetUp();
    t.dir.WriteFile("data/batch/Weekly.bal", "");
    t.dir.WriteFile("data/batch/a.bal", "");
    t.dir.WriteFile("data/batch/Monthly.BAL", "");
    t.dir.WriteFile("data/batch/notes.txt", "");
    t.dir.WriteFile("data/batch/.hidden.bal", "");
    t.dir.MakeDir("data/batch/folder.bal");
    // Takes Batch("x"), drops the drive letter with its colon and the final "x", and puts "[" in
    // front, so each section name below is completed by appending a file name.
    const std::string section = "[" + Batch("x").substr(2, Batch("x").size() - 3);
    WriteIni(section + "a.bal]\r\nLastExecDate=2024-05-01\r\nWarnDaysAgo=7\r\n" +         //
             section + "Monthly.BAL]\r\nLastExecDate=2024-04-01\r\nWarnDaysAgo=30\r\n" +  //
             section + "Weekly.bal]\r\nLastExecDate=2024-05-09\r\nWarnDaysAgo=7\r\n");
  }
};

// Lines are sorted without regard to case ("a" before "Monthly"). Overdue lists are marked "#-"
// and counted as warnings; names are right-aligned.
TEST_F(UsageList, ListsEveryBatchListWithOverdueOnesAsWarnings) {
  ListUsageDetails(s, 1);
  EXPECT_EQ(Todo(), (std::vector<std::string>{
                        "# ==    BATCH NAME   LAST USED DATE",
                        "#-               a   2024-05-01 (  10 days ago)/int. 7  >OVERDUE DAYS:    3",
                        "#-         Monthly   2024-04-01 (  40 days ago)/int.30  >OVERDUE DAYS:   10",
                        "#           Weekly   2024-05-09 (   2 days ago)/int. 7",
                    }));
  EXPECT_EQ(s.run.WarningCount, 2);

  // With logging off, a warning line is put at the top and the three lists still follow, five
  // lines in all.
  ListUsageDetails(s, 0);
  EXPECT_EQ(Todo().front(), "#--- WARNING - LOGGING BATCH USE IS NOT ENABLED ---");
  EXPECT_EQ(Todo().size(), 5u);
}

// The three inputs are a cancel, " 14 " and "abc". A cancel returns false and stores nothing. The
// box is preset with the stored interval, or "0" for a list that has none. The text is stored as
// typed, even when it is not a number. A list without LastExecDate has an empty summary.
TEST_F(UsageList, DueIntervalIsOfferedAndStoredAsTyped) {
  t.host.inputs = {std::nullopt, " 14 ", "abc"};
  EXPECT_FALSE(SetDueInterval(s, Batch("Weekly.bal")));
  EXPECT_TRUE(SetDueInterval(s, Batch("Weekly.bal")));
  EXPECT_TRUE(SetDueInterval(s, Batch("new.bal")));
  ASSERT_EQ(t.host.input_boxes.size(), 3u);
  EXPECT_EQ(t.host.input_boxes[0],
            (testing::ScriptedHost::Input{"SET: Weekly.bal", "Interval between backups in days (0=disable)", "7",
                                          std::nullopt}));
  EXPECT_EQ(t.host.input_boxes[1].preset, "7");
  EXPECT_EQ(t.host.input_boxes[2].preset, "0");
  EXPECT_NE(ReadIni().find("Weekly.bal]\r\nLastExecDate=2024-05-09\r\nWarnDaysAgo=14\r\n"), std::string::npos);
  EXPECT_NE(ReadIni().find("new.bal]\r\nWarnDaysAgo=abc\r\n"), std::string::npos);
  EXPECT_EQ(UsageSummary(s, Batch("new.bal")), "");
}

// One "Yes" answer starts the run. Overdue lists run in listing order, and the run stops after the
// second because it was broken off. The old report lines are replaced by one stamped "FILE" line
// and a blank line for each list run, then the still-overdue detail line. The sleep choice in the
// power menu ends with one suspend launch.
TEST_F(UsageList, RunOverdueStopsAfterABreakAndEndsWithListAndPower) {
  s.job.MakeReport = true;
  s.report.lines.push_back("old line");
  execute::PowerMenu power;
  power.mnSleepPCwhenDone1 = true;
  std::vector<std::string> ran;
  auto run_list = [&](const std::string& path) {
    ran.push_back(path);
    s.locations.CurrentBatchPath = path;  // as SetCurrentBatch does
    s.run.BreakFlag = ran.size() == 2;  // the second list is broken off
    LogBatchExecution(s, 1);
  };
  t.host.answers = {app::Answer::kYes};
  EXPECT_TRUE(RunOverdueJobs(s, 1, run_list, &power));

  EXPECT_EQ(ran, (std::vector<std::string>{Batch("a.bal"), Batch("Monthly.BAL")}));
  const std::string stamp = "2024-05-11_12:00:00 ";
  EXPECT_EQ(s.report.lines,
            (std::vector<std::string>{
                stamp + " # **** FILE: " + Batch("a.bal"), "", stamp + " # **** FILE: " + Batch("Monthly.BAL"), "",
                stamp + "#-         Monthly   2024-04-01 (  40 days ago)/int.30  >OVERDUE DAYS:   10"}));
  // The usage list is shown again: the broken run kept its old date.
  EXPECT_EQ(Todo(), (std::vector<std::string>{
                        "# ==    BATCH NAME   LAST USED DATE",
                        "#                a   2024-05-11 (   0 days ago)/int. 7  kB: 0",
                        "#-         Monthly   2024-04-01 (  40 days ago)/int.30  >OVERDUE DAYS:   10",
                        "#           Weekly   2024-05-09 (   2 days ago)/int. 7",
                    }));
  EXPECT_EQ(t.host.launches, (std::vector<std::vector<std::string>>{{"systemctl", "suspend"}}));
}

// A "No" answer runs nothing and returns false; the question is shown once, with Yes and No
// buttons.
TEST_F(UsageList, RunOverdueAsksFirst) {
  bool ran = false;
  t.host.answers = {app::Answer::kNo};
  EXPECT_FALSE(RunOverdueJobs(s, 1, [&](const std::string&) { ran = true; }, nullptr));
  EXPECT_FALSE(ran);
  ASSERT_EQ(t.host.boxes.size(), 1u);
  EXPECT_EQ(t.host.boxes[0].text, "Do you want to run all overdue batch jobs now ?   ");
  EXPECT_EQ(t.host.boxes[0].buttons, app::Buttons::kYesNo);
}

// At level 1 the reminder only lists the four lines and asks nothing. At level 2 it also calls the
// tab callback once and asks once whether to run the overdue jobs.
TEST_F(UsageList, ReminderOffersOverdueJobsOnlyAtLevelTwo) {
  int tab_shown = 0;
  auto show_tab = [&] { ++tab_shown; };
  EXPECT_FALSE(UsageReminder(s, 1, {}, nullptr, show_tab));
  EXPECT_EQ(Todo().size(), 4u);
  EXPECT_TRUE(t.host.boxes.empty());

  t.host.answers = {app::Answer::kNo};
  EXPECT_TRUE(UsageReminder(s, 2, {}, nullptr, show_tab));
  EXPECT_EQ(tab_shown, 1);
  EXPECT_EQ(t.host.boxes.size(), 1u);
}

}  // namespace
}  // namespace korvu::batch

namespace korvu::batch {
namespace {

// Overdue lists are named with their extension, in the listing's order; a single detail line has
// the same form as in the listing.
TEST_F(UsageList, OverdueListsAndOneListsLine) {
  EXPECT_EQ(OverdueBatchLists(s), (std::vector<std::string>{"a.bal", "Monthly.BAL"}));
  EXPECT_EQ(UsageDetailLine(s, Batch("Weekly.bal")), "#           Weekly   2024-05-09 (   2 days ago)/int. 7");
  EXPECT_EQ(UsageDetailLine(s, Batch("a.bal")),
            "#-               a   2024-05-01 (  10 days ago)/int. 7  >OVERDUE DAYS:    3");
}

// A batch folder at a drive root: its lists are "E:\a.bal", whose usage
// section is "\a.bal", however the folder is written.
TEST_F(UsageLog, ListsInABatchFolderAtADriveRoot) {
  // The folder written without or with its backslash gives the same list path and section.
  for (const char* folder : {"E:", "E:\\"}) {
    SCOPED_TRACE(folder);
    s.locations.BatchDir = folder;
    EXPECT_EQ(InBatchDir(s, "a.bal"), "E:\\a.bal");
    EXPECT_EQ(UsageSectionName(InBatchDir(s, "a.bal")), "\\a.bal");
  }
}

}  // namespace
}  // namespace korvu::batch
