// End-to-end tests of korvu-cli on real trees (the fixture: cli_e2e_fixture.h):
// runs, previews, answers, exit status, signals, odd names, drives, locks.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "cli/cli_e2e_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "sys/target_lock.h"

extern char** environ;

namespace korvu::cli {
namespace {

const char kJob[] = "S:\\A\\*.* > T:\\B /us\r\n";

TEST_F(CliE2e, PreviewWritesTheTodoList) {
  WriteList("list.bal", std::string("#' daily\r\n") + kJob);
  const Result r = Run({"--answers", "no", "list.bal", "/l"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("todo.txt"),
            "0\t#' daily\n"
            "0\t#-New Target Directory: T:\\B\n"
            "0\t# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /us ==\n"
            "1\t=[S:\\A\t >> T:\\B\n"
            "1\t[-S:\\A\t >> T:\\B\n"
            "1\t+-a.txt\t >> \n"
            "1\t=[S:\\A\\sub\t >> T:\\B\\sub\n"
            "1\t[-S:\\A\\sub\t >> T:\\B\\sub\n"
            "1\t+-b.txt\t >> \n"
            "0\t# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1\n");
  EXPECT_NE(r.err.find("[Confirm] Create Target directory now: \\n\\n(No=Create later, Cancel=Skip line)\\n\\n"
                       "T:\\B => no"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(dir_.Exists("trg/B"));
}

TEST_F(CliE2e, RunCopiesAndASecondRunCopiesNothing) {
  WriteList("list.bal", kJob);
  Result r = Run({"--answers", "yes", "list.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha");
  EXPECT_EQ(Read("trg/B/sub/b.txt"), "beta");
  EXPECT_EQ(Read("todo.txt"),
            "0\t# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /us ==\n"
            "0\t=[S:\\A\t >> T:\\B\n"
            "0\t+>a.txt\t >> \n"
            "0\t=[S:\\A\\sub\t >> T:\\B\\sub\n"
            "0\t[>S:\\A\\sub\t >> T:\\B\\sub\n"
            "0\t+>b.txt\t >> \n"
            "0\t# == RUN done!\n");
  // The usage log: a section named after the list's path without its drive.
  std::string section = dir_.Posix("data/list.bal");
  for (char& c : section) {
    if (c == '/') c = '\\';
  }
  // (Lines the program adds end in CR LF; the test's own lines in LF.)
  std::string ini = Read("data/Korvu.ini");
  std::erase(ini, '\r');
  EXPECT_NE(ini.find("[" + section + "]\nLastExecDate=" + Today() + "\nTotCopykByte=0\n"), std::string::npos)
      << ini;

  r = Run({"list.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("todo.txt"),
            "0\t# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /us ==\n"
            "0\t# == RUN done!\n");
}

TEST_F(CliE2e, UnattendedRunSavesTheReportBesideTheList) {
  WriteList("Daily.bal", kJob);
  const Result r = Run({"Daily.bal", "/Rs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha");
  const std::string saved = Read("data/Daily.txt");
  EXPECT_NE(saved.find("#-# Batch START run: C:" + std::string(1, '\\')), std::string::npos) << saved;
  EXPECT_NE(saved.find("  +copy OK: S:\\A\\a.txt > T:\\B\\a.txt\r\n"), std::string::npos) << saved;
  // The report of --report-out is the same report with LF line ends.
  const std::string report = Read("report.txt");
  EXPECT_NE(report.find("#=# BATCH RUN done! "), std::string::npos) << report;
  EXPECT_EQ(report.find('\r'), std::string::npos);
  // No question was asked: quiet mode 2 creates the target later.
  EXPECT_EQ(r.err.find("=> "), std::string::npos) << r.err;

  // "/RS" runs unattended too, but saves nothing.
  dir_.WriteFile("data/Daily.txt", "old");
  EXPECT_EQ(Run({"Daily.bal", "/RS"}).status, 0);
  EXPECT_EQ(Read("data/Daily.txt"), "old");
}

TEST_F(CliE2e, AnswersDriveTheQuestions) {
  WriteList("seg.bal",
            "#'?Photos\r\nS:\\A\\*.* > T:\\P /u\r\n#'?.\r\n"
            "#'?Docs\r\nS:\\A\\*.* > T:\\D /u\r\n#'?.\r\n");
  const Result r = Run({"--answers", "no,yes,yes", "seg.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir_.Exists("trg/P"));
  EXPECT_EQ(Read("trg/D/a.txt"), "alpha");
  EXPECT_NE(r.err.find("[Korvu question] Process SEGMENT ?\\n\\nPhotos    => no"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[Korvu question] Process SEGMENT ?\\n\\nDocs    => yes"), std::string::npos) << r.err;

  // Unanswered, a question takes its negative choice: Cancel here, which
  // ends the run (exit status 3).
  const Result stopped = Run({"seg.bal", "/r"});
  EXPECT_EQ(stopped.status, 3) << stopped.err;
  EXPECT_NE(Read("todo.txt").find("0\t#'?Photos\n"), std::string::npos);
}

TEST_F(CliE2e, ExitStatus) {
  WriteList("good.bal", kJob);
  WriteList("empty.bal", "");
  WriteList("broken.bal", "garbage\r\n");
  dir_.WriteFile("trg/file", "not a folder");
  WriteList("error.bal", "S:\\A\\*.* > T:\\file\\B /u\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // a text stderr holds
  } cases[] = {
      {{"good.bal", "/R"}, 0, ""},
      {{"good.bal"}, 0, ""},
      {{"--bogus", "good.bal", "/r"}, 2, "unknown option: --bogus"},
      {{"good.bal", "/r", "extra"}, 2, "too many parameters"},
      {{"good.bal", "/x"}, 2, "unknown second parameter: /x"},
      {{"--answers", "maybe", "good.bal", "/r"}, 2, "--answers"},
      {{"missing.bal", "/r"}, 2, "batch list not found"},
      {{"missing.bal"}, 2, "batch list not found"},
      {{"empty.bal", "/r"}, 2, "the batch list is empty"},
      {{"no-such-folder", "/r"}, 2, "not a batch list"},
      {{"broken.bal", "/r"}, 3, "Invalid batch line"},
      {{"--answers", "ok", "broken.bal", "/r"}, 1, "Invalid batch line"},
      {{"--answers", "yes", "error.bal", "/r"}, 1, "Create Target directory now"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_NE(Read("todo.txt").find("#-# ERROR: Unable to create Target Dir. (Not a directory): T:\\file\\B"),
            std::string::npos);
}

// The test kit's own check: a run with status 0 whose stderr or report
// tells of an error fails the test that ran it.
TEST(CliE2eKit, StatusZeroAfterAnErrorLineFails) {
  EXPECT_NONFATAL_FAILURE(
      ExpectNoErrorLineWithSuccess({0, "", "x\nERROR - option not set to allow del.Dir: T:\\B\n"}, ""),
      "status 0 after an error line on stderr");
  EXPECT_NONFATAL_FAILURE(ExpectNoErrorLineWithSuccess({0, "", "<3>#-# ERROR: SKIPPED subtree\n"}, ""),
                          "on stderr");
  EXPECT_NONFATAL_FAILURE(ExpectNoErrorLineWithSuccess({0, "", ""}, "2026-12-18_04:40:00 ERROR - recycle bin: x\n"),
                          "status 0 after an error line in the report");
  // Not with a status that says so, nor for lines that name no error.
  ExpectNoErrorLineWithSuccess({1, "", "ERROR - x\n"}, "2026-12-18_04:40:00 ERROR - x\n");
  ExpectNoErrorLineWithSuccess({0, "", "#-WARNING: x\nkorvu-cli: done: 1 job run, 0 errors\n"},
                               "2026-12-18_04:40:00   +copy OK: a > b, no ERROR here\n");
}

// A settings file that is there but cannot be read stops the run before
// anything is touched: the defaults would lose the deletion limit, and the
// mirror would delete 4 of the 5 backup files. A missing file still means
// the defaults.
TEST_F(CliE2e, SettingsFileThatCannotBeReadStopsTheRun) {
  struct Case {
    const char* kind;
    void (*make)(testing::TempDir& dir);
  } cases[] = {
      {"folder", [](testing::TempDir& dir) { dir.MakeDir("data/Korvu.ini"); }},
      {"fifo", [](testing::TempDir& dir) { ASSERT_EQ(mkfifo(dir.Posix("data/Korvu.ini").c_str(), 0644), 0); }},
      {"link to /dev/zero",
       [](testing::TempDir& dir) { ASSERT_EQ(symlink("/dev/zero", dir.Posix("data/Korvu.ini").c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove_all(Path("trg/B"));
    dir_.WriteFile("trg/B/a.txt", "alpha");
    for (int i = 1; i <= 4; ++i) dir_.WriteFile("trg/B/old" + std::to_string(i) + ".txt", "old");
    // Through C: (the root file system): the drives of the settings file
    // would be lost with it.
    std::string src = "C:" + Path("src/A"), trg = "C:" + Path("trg/B");
    std::replace(src.begin(), src.end(), '/', '\\');
    std::replace(trg.begin(), trg.end(), '/', '\\');
    WriteList("mirror.bal", src + "\\*.* > " + trg + " /m\r\n");
    std::filesystem::remove_all(Path("data/Korvu.ini"));
    c.make(dir_);
    const Result r = Run({"mirror.bal", "/R"});
    EXPECT_EQ(r.status, 2) << r.err;
    // Root refuses a link to a device before reading it: others may write
    // to what it leads to.
    const bool refused = r.err.find("korvu-cli: refusing to run as root with the settings file " +
                                    Path("data/Korvu.ini")) != std::string::npos;
    EXPECT_TRUE(refused || r.err.find("korvu-cli: cannot read the settings file " + Path("data/Korvu.ini")) !=
                               std::string::npos)
        << r.err;
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(dir_.Exists("trg/B/old" + std::to_string(i) + ".txt"));
  }
  // A missing file is no error.
  std::filesystem::remove_all(Path("data/Korvu.ini"));
  WriteList("show.bal", "#' nothing to do\r\n");
  EXPECT_EQ(Run({"show.bal", "/l"}).status, 0);
}

// Output the user asked for that does not arrive is a failed run, said on
// stderr: a script must not take an old or missing file for this run's.
TEST_F(CliE2e, OutputThatCannotBeWrittenIsAnError) {
  WriteList("Daily.bal", kJob);
  dir_.MakeDir("data/Folder.txt");  // where /Rs would save the report of Folder.bal
  WriteList("Folder.bal", kJob);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* to;   // stdout's place; empty: a file of the test
    std::string err;  // what stderr holds
  } cases[] = {
      {"--todo-out", {"--todo-out", Path("none/todo.txt"), "Daily.bal", "/R"}, "",
       "korvu-cli: cannot write " + Path("none/todo.txt") + ": No such file or directory"},
      {"--report-out", {"--report-out", Path("none/report.txt"), "Daily.bal", "/R"}, "",
       "korvu-cli: cannot write " + Path("none/report.txt") + ": No such file or directory"},
      {"report of /Rs", {"Folder.bal", "/Rs"}, "", "ERROR - Report not saved (Is a directory): "},
      {"--json on a full disk", {"--json", "Daily.bal", "/R"}, "/dev/full",
       "korvu-cli: cannot write standard output: No space left on device"},
      {"the list's lines on a full disk", {"Daily.bal"}, "/dev/full",
       "korvu-cli: cannot write standard output: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stdout_to_ = c.to;
    const Result r = Run(c.args);
    stdout_to_.clear();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// A job stopped at a safety question that nobody answered OK (no terminal,
// no --answers: the negative choice) did not run: it is skipped, and the
// run is not done. The questions: erasing a drive's root, mirroring onto a
// drive's root, a system folder.
TEST_F(CliE2e, JobsStoppedAtASafetyQuestionAreSkipped) {
  dir_.WriteFile("eroot/e.txt", "erase me not");
  dir_.WriteFile("froot/surplus.txt", "keep");
  dir_.MakeDir("trg/B");
  dir_.MakeDir("trg/Etc");
  dir_.WriteFile("data/Korvu.ini", Read("data/Korvu.ini") + "E=" + Path("eroot") + "\nE.type=3\nF=" +
                                       Path("froot") + "\nF.type=3\n");
  WriteList("safety.bal", "E:\\*.* > (nul) /e\r\n"
                          "S:\\A\\*.* > F:\\ /m\r\n"
                          "C:\\etc\\hostname > T:\\Etc /u\r\n" +
                              std::string(kJob));
  // OK to the first question of the erase (its source data will be lost),
  // so that it comes to the root's question.
  const Result r = Run({"--answers", "ok", "safety.bal", "/r"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("korvu-cli: done with errors: 1 job run, 3 skipped"), std::string::npos) << r.err;
  for (const char* question : {"ERASE SOURCE <ROOT> FILES ?", "MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES IN:",
                               "DANGER -Process Windows directory ?"}) {
    EXPECT_NE(r.err.find(question), std::string::npos) << question << "\n" << r.err;
  }
  EXPECT_EQ(Read("eroot/e.txt"), "erase me not");
  EXPECT_EQ(Read("froot/surplus.txt"), "keep");
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha");
}

// A move whose copy fails keeps its source, whatever keeps old versions:
// a folder stands where the copy of a.txt would go.
TEST_F(CliE2e, MoveKeepsTheSourceOfAFailedCopy) {
  for (const char* options : {"x", "xv", "xi", "xi3", "h", "hv"}) {
    SCOPED_TRACE(options);
    dir_.WriteFile("src/A/a.txt", "alpha");
    dir_.WriteFile("trg/B/a.txt/inside", "a folder's file");
    WriteList("move.bal", std::string("S:\\A\\*.* > T:\\B /u") + options + "\r\n");
    const Result r = Run({"move.bal", "/R"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Read("src/A/a.txt"), "alpha");
    EXPECT_EQ(Read("trg/B/a.txt/inside"), "a folder's file");
    std::filesystem::remove_all(Path("trg/B"));
  }
}

// A two-way sync where the same files changed on both sides: the newer
// edit wins on both sides and the older one is kept where it was, as an
// old version ("v", "i") or in the trash. No edit is lost.
TEST_F(CliE2e, TwoWaySyncKeepsTheOverwrittenEdits) {
  const std::time_t now = std::time(nullptr);
  const struct {
    const char* options;
    const char* kept_left;   // where the source side's older edit is kept, "" for the trash
    const char* kept_right;  // the same for the target side
  } cases[] = {
      {"", "", ""},
      {"v", "src/A/r@bak@", "trg/B/l@bak@"},
      {"i", "src/A/@bak@/[", "trg/B/@bak@/["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("/U") + c.options);
    dir_.WriteFile("src/A/l.txt", "left: newer edit", now - 100);
    dir_.WriteFile("trg/B/l.txt", "right: older edit", now - 5000);
    dir_.WriteFile("src/A/r.txt", "left: older edit", now - 5000);
    dir_.WriteFile("trg/B/r.txt", "right: newer edit", now - 100);
    WriteList("sync.bal", std::string("S:\\A\\*.* > T:\\B /U") + c.options + "\r\n");
    const Result r = Run({"sync.bal", "/R"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* side : {"src/A", "trg/B"}) {
      EXPECT_EQ(Read(std::string(side) + "/l.txt"), "left: newer edit");
      EXPECT_EQ(Read(std::string(side) + "/r.txt"), "right: newer edit");
    }
    // Where each older edit is now: every file of both sides and of the
    // trash, by content.
    std::map<std::string, std::vector<std::string>> found;
    for (const char* root : {"src/A", "trg/B", "home/.local/share/Trash/files"}) {
      if (!dir_.Exists(root)) continue;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(Path(root))) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = entry.path().string().substr(dir_.path().size() + 1);
        found[dir_.ReadFile(rel)].push_back(rel);
      }
    }
    const std::string trash = "home/.local/share/Trash/files/";
    const std::vector<std::string>& left = found["left: older edit"];
    const std::vector<std::string>& right = found["right: older edit"];
    ASSERT_EQ(left.size(), 1u) << r.err;
    ASSERT_EQ(right.size(), 1u) << r.err;
    EXPECT_TRUE(left[0].starts_with(*c.kept_left != '\0' ? c.kept_left : trash + "r.txt")) << left[0];
    EXPECT_TRUE(right[0].starts_with(*c.kept_right != '\0' ? c.kept_right : trash + "l.txt")) << right[0];
    std::filesystem::remove_all(Path("home/.local/share/Trash"));
    std::filesystem::remove_all(Path("state"));  // each case is a first sync
    std::filesystem::remove_all(Path("src/A/@bak@"));
    std::filesystem::remove_all(Path("trg/B"));
    for (const auto& entry : std::filesystem::directory_iterator(Path("src/A"))) {
      if (entry.path().filename().string().find("@bak@") != std::string::npos) std::filesystem::remove(entry.path());
    }
  }
}

// A two-way sync that remembers, run three times with edits between the
// runs: changes and deletions go across whatever the dates say, a file
// changed on both sides keeps both versions, nothing is lost (what is
// deleted or overwritten is in the trash), and the state lives in the
// user's state folder. With SyncConflicts=ask a conflict is left to the
// user and the run ends with status 1.
TEST_F(CliE2e, TwoWaySyncRemembersBetweenRuns) {
  const std::time_t now = std::time(nullptr);
  WriteList("sync.bal", "S:\\A\\*.* > T:\\B /Us\r\n");
  Result r = Run({"sync.bal", "/R"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/sub/b.txt"), "beta");
  ASSERT_TRUE(dir_.Exists("state/korvu"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("state/korvu")),
                          std::filesystem::directory_iterator()),
            1);

  // An edit dated before the last run, a deletion and a new file.
  dir_.WriteFile("src/A/a.txt", "alpha, edited", now - 90000);
  std::filesystem::remove(Path("trg/B/sub/b.txt"));
  dir_.WriteFile("trg/B/new.txt", "new on the right", now - 500);
  r = Run({"sync.bal", "/R"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* side : {"src/A", "trg/B"}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(Read(std::string(side) + "/a.txt"), "alpha, edited");
    EXPECT_EQ(Read(std::string(side) + "/sub/b.txt"), "(missing)");
    EXPECT_EQ(Read(std::string(side) + "/new.txt"), "new on the right");
  }
  EXPECT_EQ(Read("home/.local/share/Trash/files/b.txt"), "beta");

  // The same file edited on both sides, and a deletion on the left.
  dir_.WriteFile("src/A/a.txt", "left edit", now - 200);
  dir_.WriteFile("trg/B/a.txt", "right edit, newer", now - 100);
  std::filesystem::remove(Path("src/A/new.txt"));
  r = Run({"sync.bal", "/R"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::tm tm{};
  const std::time_t left_time = now - 200;
  localtime_r(&left_time, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
  const std::string kept = std::string("a@conflict@") + stamp + ".txt";
  for (const char* side : {"src/A", "trg/B"}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(Read(std::string(side) + "/a.txt"), "right edit, newer");
    EXPECT_EQ(Read(std::string(side) + "/" + kept), "left edit");
    EXPECT_EQ(Read(std::string(side) + "/new.txt"), "(missing)");
  }
  EXPECT_EQ(Read("home/.local/share/Trash/files/new.txt"), "new on the right");
  EXPECT_NE(Read("todo.txt").find("# CONFLICT: changed on both sides, the newer one kept, the other as " + kept),
            std::string::npos);

  // Asked: the conflict waits, both sides keep their edit, status 1.
  WriteIni("SyncConflicts=ask\n");
  dir_.WriteFile("src/A/a.txt", "left again", now - 60);
  dir_.WriteFile("trg/B/a.txt", "right again", now - 30);
  r = Run({"sync.bal", "/R"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Read("src/A/a.txt"), "left again");
  EXPECT_EQ(Read("trg/B/a.txt"), "right again");
  EXPECT_NE(Read("todo.txt").find("#-CONFLICT: changed on both sides, check the line to keep: a.txt"),
            std::string::npos);
  EXPECT_NE(Read("report.txt").find("#-CONFLICT: changed on both sides"), std::string::npos);
}

// Bad input: each bad line gets its message, the rest of the list goes on,
// nothing of a rejected line reaches the disk, and the skipped lines make
// the run one with errors.
TEST_F(CliE2e, BadLinesAreRejectedAndTheRestRuns) {
  WriteList("bad.bal",
            "garbage line\r\n"
            "S:\\A\\*.* > T:\\Date /u t=[]\r\n"
            "S:\\A\\*.* > T:\\Size /u z=[5]\r\n"
            "|NO SUCH DISK|\\A\\*.* > T:\\Name /u\r\n"
            "S:\\Missing\\*.* > T:\\Missing /u\r\n"
            "S:\\A\\*.* > T:\\" +
                std::string(1 << 20, 'x') +
                " /u\r\n"
                "S:\\A\\*.* > |backup disk|\\Good /u\r\n");
  const Result r = Run({"--answers", "ok,no,yes", "bad.bal", "/r"});
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
  EXPECT_EQ(Read("todo.txt"),
            "0\t#-SKIPPED: DRIVE NOT FOUND |NO SUCH DISK|\n"
            "0\t#-# WARNING: Source Directory not found: S:\\Missing\n"
            "0\t#-SKIPPED: Batch line too long (1048593 bytes): S:\\A\\*.* > T:\\" +
                std::string(66, 'x') +
                " ...\n"
                "0\t# == Update (backup) - S:\\A\\*.*\t >  T:\\Good  /u ==\n"
                "0\t=[S:\\A\t >> T:\\Good\n"
                "0\t+>a.txt\t >> \n"
                "0\t# == RUN done!\n");
  for (const char* box : {"[Korvu question] Invalid batch line: \\n\\ngarbage line\\n\\nSkip and continue ?    => ok",
                          "[Korvu error] Skipped - No date given:  u t=[]   ",
                          "[Korvu error] Skipped - Invalid size on:  u z=[5]   ",
                          "[Warning] Source Directory not found: \\n\\nS:\\Missing\\n\\n(No=Skip line)\\n\\nCreate "
                          "directory ? => no"}) {
    EXPECT_NE(r.err.find(box), std::string::npos) << box;
  }
  EXPECT_EQ(Read("trg/Good/a.txt"), "alpha");
  for (const char* untouched : {"trg/Date", "trg/Size", "trg/Name", "trg/Missing", "src/Missing"}) {
    EXPECT_FALSE(dir_.Exists(untouched)) << untouched;
  }
}

TEST_F(CliE2e, BadListFiles) {
  dir_.WriteFile("data/binary.bal", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0", 12));
  WriteList("huge.bal", std::string((16 << 20) + 10, '#'));
  for (const char* name : {"binary.bal", "huge.bal"}) {
    SCOPED_TRACE(name);
    const Result r = Run({name, "/r"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_FALSE(dir_.Exists("todo.txt"));
  }
}

TEST_F(CliE2e, BatchLineAsFirstParameter) {
  const Result r = Run({"--answers", "yes", "S:\\A\\*.* > T:\\Line /u", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/Line/a.txt"), "alpha");

  // Without a second parameter the program prints the lines it loaded.
  WriteList("Korvu.bal", "# the default list\r\nS:\\A\\*.* > T:\\X /u\r\n");
  const Result listed = Run({});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "# the default list\nS:\\A\\*.* > T:\\X /u\n");
}

// True when a line of `text` begins with `start` and holds `holds`.
bool HasLine(const std::string& text, const std::string& start, const std::string& holds) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start) && line.find(holds) != std::string::npos) return true;
  }
  return false;
}

std::string LastLine(const std::string& text) {
  std::string last;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) last = line;
  }
  return last;
}

// The exit status is a fact of the run, and the console says why: each
// error and warning line goes to stderr as it happens, a summary line ends
// stderr. Only a run that ran every job records its date in the usage log.
TEST_F(CliE2e, OutcomeOnTheConsole) {
  dir_.WriteFile("trg/file", "in the way of a folder");
  dir_.MakeDir("trg/Fail/a.txt");  // a folder in the way of a file
  dir_.WriteFile("src/L/x.txt", "x");
  dir_.WriteFile("src/L/sub/y.txt", "y");
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> args;
    int status;
    std::string line_start;  // a line on stderr begins so ("" = none looked for) ...
    std::string line_holds;  // ... and holds this
    std::string summary;     // the start of stderr's last line
    bool logged;             // the usage log got today's date
    bool needs_unprivileged = false;
  } cases[] = {
      {"every job ran", "S:\\A\\*.* > T:\\Ok /us\r\n", {"case.bal", "/R"}, 0, "", "",
       "korvu-cli: done: 1 job run, 0 skipped, 2 files copied (9 B), 0 deleted, 0 errors, ", true},
      {"source drive not ready", "Q:\\A\\*.* > T:\\Q /us\r\n", {"case.bal", "/R"}, 1,
       "#-SKIPPED: Source drive not ready: Q:\\", "", "korvu-cli: done with errors: 0 jobs run, 1 skipped, ", false},
      {"source folder missing", "S:\\Missing\\*.* > T:\\M /us\r\n", {"case.bal", "/R"}, 1,
       "#-# WARNING: Source Directory not found", "S:\\Missing", "korvu-cli: done with errors: 0 jobs run, 1 skipped, ",
       false},
      {"invalid batch line", "garbage\r\nS:\\A\\*.* > T:\\Ok2 /us\r\n", {"--answers", "ok,yes", "case.bal", "/r"}, 1,
       "[Korvu question] Invalid batch line", "=> ok", "korvu-cli: done with errors: 1 job run, 1 skipped, ", false},
      {"target not creatable", "S:\\A\\*.* > T:\\file\\B /us\r\n", {"--answers", "yes", "case.bal", "/r"}, 1,
       "#-# ERROR: Unable to create Target Dir.", "T:\\file\\B", "korvu-cli: done with errors: 0 jobs run, 1 skipped, ",
       false},
      // Unattended, the target folder is made by the execution, which fails.
      {"target not creatable unattended", "S:\\A\\*.* > T:\\file\\C /us\r\n", {"case.bal", "/R"}, 1,
       "ERROR create dir.", "T:\\file\\C", "korvu-cli: done with errors: 0 jobs run, 1 skipped, ", false},
      // The job ran; its failed line shows in the status, not in the log.
      {"a copy fails", "S:\\A\\*.* > T:\\Fail /us\r\n", {"case.bal", "/R"}, 1, "ERROR", "T:\\Fail\\a.txt",
       "korvu-cli: done with errors: 1 job run, 0 skipped, ", true},
      {"a source folder cannot be listed", "S:\\L\\*.* > T:\\L /us\r\n", {"case.bal", "/R"}, 1, "#-", "S:\\L\\sub",
       "korvu-cli: done with errors: 1 job run, 0 skipped, ", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_unprivileged && geteuid() == 0) {
      // Permissions do not bite for root.
      std::printf("[ SKIPPED  ] %s: needs an unprivileged user\n", c.name);
      continue;
    }
    // [Drives] with a letter whose folder is missing.
    WriteIni("");
    dir_.WriteFile("data/Korvu.ini", Read("data/Korvu.ini") + "Q=" + dir_.Posix("nowhere") + "\nQ.type=3\n");
    WriteList("case.bal", c.list);
    if (c.needs_unprivileged) chmod(Path("src/L/sub").c_str(), 0);
    const Result r = Run(c.args);
    if (c.needs_unprivileged) chmod(Path("src/L/sub").c_str(), 0755);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.line_start.empty()) {
      EXPECT_TRUE(HasLine(r.err, c.line_start, c.line_holds)) << r.err;
    }
    EXPECT_TRUE(LastLine(r.err).starts_with(c.summary)) << r.err;
    EXPECT_EQ(Read("data/Korvu.ini").find("\nLastExecDate=" + Today()) != std::string::npos, c.logged);
  }
  // Only the listing of a list prints no summary.
  WriteList("case.bal", kJob);
  const Result listed = Run({"case.bal"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.err.find("korvu-cli: "), std::string::npos) << listed.err;
}

// SIGTERM and SIGHUP (a stopped service, a closed terminal) break the run
// as the first Ctrl+C does, here while a question waits at a terminal: the
// question takes its negative answer, no later job starts, the report is
// written, exit status 3. After SIGHUP stderr is gone (a closed pipe): the
// run must not die writing to it.
TEST_F(CliE2e, TerminationSignalsStopTheRunCleanly) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    // Each signal has targets of its own.
    const std::string tag = sig == SIGTERM ? "Term" : "Hup";
    WriteIni("MakeReport=1\n");
    dir_.MakeDir("trg/Done" + tag);
    WriteList("three.bal", "S:\\A\\*.* > T:\\Done" + tag + " /us\r\nS:\\A\\*.* > T:\\Asked" + tag +
                               " /us\r\nS:\\A\\*.* > T:\\Never" + tag + " /us\r\n");

    // Standard input is a terminal, so the question waits for an answer.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      GTEST_SKIP() << "no pseudo-terminal here";
    }
    const std::string terminal = ptsname(master);
    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    const std::vector<std::string> args = {cli_, "--data-dir", dir_.Posix("data"), "--todo-out", Path("todo.txt"),
                                           "--report-out", Path("report.txt"), "three.bal", "/r"};
    const std::vector<std::string> env = ChildEnv();
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(env);
    const std::string out_path = Path("stdout.txt");
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open(terminal.c_str(), O_RDWR | O_NOCTTY);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err_pipe[1], 2);
      close(master);
      close(err_pipe[0]);
      close(err_pipe[1]);
      chdir(dir_.path().c_str());
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(err_pipe[1]);

    // Read stderr until the question waits, then until the end (or, after
    // SIGHUP, not at all: the reading end is closed).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string err;
    bool asked = false;
    bool reading = true;
    while (reading && std::chrono::steady_clock::now() < deadline) {
      pollfd p{err_pipe[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      err.append(buffer, static_cast<size_t>(n));
      if (!asked && err.find("T:\\Asked" + tag + " => [") != std::string::npos) {
        asked = true;
        if (sig == SIGHUP) {
          close(err_pipe[0]);
          reading = false;
        }
        kill(pid, sig);
      }
    }
    if (reading) close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(10000);
    }
    close(master);

    ASSERT_TRUE(asked) << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status << "\n" << err;
    const std::string report = Read("report.txt");
    EXPECT_NE(report.find("  +copy OK: S:\\A\\a.txt > T:\\Done" + tag + "\\a.txt"), std::string::npos) << report;
    EXPECT_NE(report.find(" # BREAK #"), std::string::npos) << report;
    EXPECT_FALSE(dir_.Exists("trg/Asked" + tag));
    EXPECT_FALSE(dir_.Exists("trg/Never" + tag));
    EXPECT_EQ(Read("data/Korvu.ini").find("\nLastExecDate="), std::string::npos);
    if (sig == SIGTERM) {
      EXPECT_NE(err.find("korvu-cli: SIGTERM received"), std::string::npos) << err;
      EXPECT_TRUE(LastLine(err).starts_with("korvu-cli: stopped: 1 job run, 1 skipped, 2 files copied")) << err;
    }
  }
}

// Names that end in a blank or hold an arrow are backed up under their own
// names with their own content, and a mirror deletes the stale "b " and
// keeps the current "b".
TEST_F(CliE2e, OddNamesAreCopiedAndDeletedExactly) {
  WriteIni("UseRecycleBin=0\n");
  const int64_t t = 1'700'000'000;
  dir_.WriteFile("src/N/note ", "note with blank");
  dir_.WriteFile("src/N/dir /x", "in blank folder");
  dir_.WriteFile("src/N/x >> y.txt", "arrow inside");
  dir_.WriteFile("src/N/x", "just x");
  dir_.MakeDir("trg/N");
  dir_.WriteFile("src/M/b", "current b", t);
  dir_.WriteFile("trg/M/b", "current b", t);
  dir_.WriteFile("trg/M/b ", "stale b", t);
  WriteList("odd.bal", "S:\\M\\*.* > T:\\M /ms\r\nS:\\N\\*.* > T:\\N /us\r\n");
  const Result r = Run({"odd.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("todo.txt"),
            "0\t# == Mirror - S:\\M\\*.*\t >  T:\\M  /ms ==\n"
            "0\t#-WARNING: RECYCLE BIN IS NOT USED - DELETE IS FINAL!\n"
            "0\t=[S:\\M\t >> T:\\M\n"
            "0\t*>## delete target file\t >> b \n"
            "0\t# == Update (backup) - S:\\N\\*.*\t >  T:\\N  /us ==\n"
            "0\t=[S:\\N\t >> T:\\N\n"
            "0\t+>note \t >> \n"
            "0\t+>x\t >> \n"
            "0\t+>x >> y.txt\t >> \n"
            "0\t=[S:\\N\\dir \t >> T:\\N\\dir \n"
            "0\t[>S:\\N\\dir \t >> T:\\N\\dir \n"
            "0\t+>x\t >> \n"
            "0\t# == RUN done!\n");
  EXPECT_EQ(Read("trg/N/note "), "note with blank");
  EXPECT_EQ(Read("trg/N/dir /x"), "in blank folder");
  EXPECT_EQ(Read("trg/N/x >> y.txt"), "arrow inside");
  EXPECT_EQ(Read("trg/N/x"), "just x");
  std::set<std::string> names;  // nothing else landed in the backup
  for (const auto& entry : std::filesystem::directory_iterator(Path("trg/N"))) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"dir ", "note ", "x", "x >> y.txt"}));
  EXPECT_EQ(Read("trg/M/b"), "current b");
  EXPECT_FALSE(dir_.Exists("trg/M/b "));
  EXPECT_EQ(Read("src/M/b"), "current b");
}

// A drive letter whose folder is a mount point of the fstab with nothing
// mounted (the backup disk is not plugged in) is not ready: the mirror to
// it writes nothing onto the system disk, the mirror from it deletes
// nothing of the backup.
TEST_F(CliE2e, EmptyMountPointIsNotADrive) {
  dir_.MakeDir("mnt");
  dir_.WriteFile("trg/B/keep.txt", "keep me");
  dir_.WriteFile("data/Korvu.ini", Read("data/Korvu.ini") + "U=" + Path("mnt") + "\nU.label=USB BACKUP\n");
  dir_.WriteFile("fstab", "LABEL=USB\\040BACKUP " + Path("mnt") + " ext4 noauto,nofail 0 2\n");
  WriteList("Daily.bal", "S:\\A\\*.* > U:\\B /ms\r\nU:\\*.* > T:\\B /ms\r\nS:\\A\\*.* > |USB BACKUP|\\C /u\r\n");
  const Result r = Run({"Daily.bal", "/Rs"});
  EXPECT_EQ(Read("todo.txt"),
            "0\t#-WARNING: Quietmode Max may overwrite system and drive root files, use system folders\n"
            "0\t#-SKIPPED: Target drive not ready: U:\\   \n"
            "0\t#-SKIPPED: Source drive not ready: U:\\   \n"
            "0\t#-SKIPPED: DRIVE NOT FOUND |USB BACKUP|\n"
            "0\t# == RUN done!\n")
      << r.err;
  EXPECT_EQ(Read("trg/B/keep.txt"), "keep me");
  EXPECT_EQ(rmdir(Path("mnt").c_str()), 0);  // nothing was written into the mount point
}

// Two runs on one target: while another run holds it (here the test, with
// the same lock), the job is skipped with a line that says so.
TEST_F(CliE2e, SecondRunOnTheSameTargetSkipsIt) {
  WriteList("Daily.bal", kJob);
  dir_.MakeDir("trg/B");
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", Path("run"));
  sys::TargetLock first_run;
  ASSERT_EQ(first_run.Lock(Path("trg/B")), sys::TargetLock::Status::kLocked);
  Result r = Run({"Daily.bal", "/Rs"});
  EXPECT_EQ(Read("todo.txt"),
            "0\t#-WARNING: Quietmode Max may overwrite system and drive root files, use system folders\n"
            "0\t#-SKIPPED: Target in use by another Korvu run: T:\\B\n"
            "0\t# == RUN done!\n")
      << r.err;
  EXPECT_FALSE(dir_.Exists("trg/B/a.txt"));

  first_run.Release();
  r = Run({"Daily.bal", "/Rs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha");
}

TEST_F(CliE2e, ALaterRunRemovesStrayTemporaryFilesWhereItCopies) {
  WriteList("list.bal", kJob);
  ASSERT_EQ(Run({"--answers", "yes", "list.bal", "/r"}).status, 0);
  // Left by a run that died mid-copy: one where the next run copies, one
  // in a folder it does not write to.
  const std::time_t an_hour_ago = std::time(nullptr) - 3600;
  for (const char* name : {"trg/B/.korvu-tmp-0badc0de-a.txt", "trg/B/sub/.korvu-tmp-0badc0de-b.txt"}) {
    dir_.WriteFile(name, "partial", an_hour_ago);
    if (setxattr(dir_.Posix(name).c_str(), sys::kPendingCopyMark, "1", 1, 0) != 0) GTEST_SKIP() << "no xattrs";
  }
  dir_.WriteFile("src/A/a.txt", "alpha 2", std::time(nullptr) + 60);
  const Result r = Run({"list.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha 2");
  EXPECT_FALSE(dir_.Exists("trg/B/.korvu-tmp-0badc0de-a.txt"));
  EXPECT_TRUE(dir_.Exists("trg/B/sub/.korvu-tmp-0badc0de-b.txt"));
  EXPECT_NE(Read("report.txt").find("#-Removed stray temporary file of an interrupted copy: T:\\B\\.korvu-tmp-0badc0de-a.txt"),
            std::string::npos)
      << Read("report.txt");
}

}  // namespace
}  // namespace korvu::cli

namespace korvu::cli {
namespace {

// Three states of a folder, backed up by a mirror that keeps versions in a
// new dir and by an update that keeps them in place; restoring as of a
// moment after each run gives back that state byte for byte.
TEST_F(CliE2e, RestoreAsOfGivesBackEachSavedState) {
  using Tree = std::map<std::string, std::string>;
  auto tree = [&](const std::string& rel) {
    Tree t;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Path(rel))) {
      if (!e.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(e.path(), Path(rel)).string();
      t[name] = dir_.ReadFile(rel + "/" + name);
    }
    return t;
  };
  auto stamp = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buffer);
  };
  auto wait_past = [](std::time_t t) {
    while (std::time(nullptr) <= t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  const std::time_t base = std::time(nullptr) - 10'000;
  std::filesystem::remove_all(Path("src/A"));
  dir_.WriteFile("src/A/a.txt", "first a", base);
  dir_.WriteFile("src/A/gone.txt", "deleted later", base);
  dir_.WriteFile("src/A/old.txt", "renamed later", base);
  dir_.WriteFile("src/A/sub/b.txt", "unchanged", base);
  WriteList("mirror.bal", "S:\\A\\*.* > T:\\B /msi\r\n");
  WriteList("update.bal", "S:\\A\\*.* > T:\\B /usv\r\n");

  std::vector<std::pair<std::time_t, Tree>> states;
  ASSERT_EQ(Run({"mirror.bal", "/R"}).status, 0);
  states.push_back({base + 100, tree("src/A")});

  dir_.WriteFile("src/A/a.txt", "second a, longer", base + 500);
  std::filesystem::remove(Path("src/A/gone.txt"));
  std::filesystem::rename(Path("src/A/old.txt"), Path("src/A/new.txt"));
  wait_past(std::time(nullptr));
  ASSERT_EQ(Run({"mirror.bal", "/R"}).status, 0);
  const std::time_t second = std::time(nullptr);
  states.push_back({second, tree("src/A")});

  wait_past(second + 2);
  dir_.WriteFile("src/A/a.txt", "third a");
  ASSERT_EQ(Run({"update.bal", "/R"}).status, 0);
  wait_past(std::time(nullptr));
  states.push_back({std::time(nullptr), tree("src/A")});

  int n = 0;
  for (const auto& [at, expected] : states) {
    SCOPED_TRACE(stamp(at));
    const std::string into = "restored" + std::to_string(n++);
    const Result plan = Run({"--restore-as-of", stamp(at), "T:\\B", Path(into), "/l"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_FALSE(dir_.Exists(into));
    const Result r = Run({"--restore-as-of", stamp(at), "T:\\B", Path(into), "/r"});
    EXPECT_EQ(r.status, 0) << r.err << Read("todo.txt");
    EXPECT_EQ(tree(into), expected) << Read("todo.txt");
  }
  const Result bad = Run({"--restore-as-of", "yesterday", "T:\\B", Path("x"), "/r"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("not a time"), std::string::npos) << bad.err;
}

// A mirror into its source's parent would delete its own source (the
// target lacks the source's folder): the job is refused, nothing is
// deleted, the run exits 1.
TEST_F(CliE2e, MirrorIntoTheSourcesParentIsRefused) {
  dir_.WriteFile("src/photos/2024/p1.jpg", "photo");
  dir_.WriteFile("src/photos/top.jpg", "top");
  WriteList("list.bal", "S:\\photos\\2024\\*.* > S:\\photos /ms\r\n");
  const Result r = Run({"list.bal", "/R"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(Read("todo.txt").find("#-ERROR: the source folder lies inside the target of a mirror: "
                                  "S:\\photos\\2024 > S:\\photos"),
            std::string::npos)
      << Read("todo.txt");
  EXPECT_EQ(Read("src/photos/2024/p1.jpg"), "photo");
  EXPECT_EQ(Read("src/photos/top.jpg"), "top");
}

// A backup into a folder inside its own source never copies the backup
// into itself: the second run finds nothing to do.
TEST_F(CliE2e, BackupInsideItsSourceIsNotCopiedIntoItself) {
  dir_.MakeDir("src/A/bak");
  WriteList("list.bal", "S:\\A\\*.* > S:\\A\\bak /us\r\n");
  Result r = Run({"list.bal", "/R"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("src/A/bak/a.txt"), "alpha");
  EXPECT_EQ(Read("src/A/bak/sub/b.txt"), "beta");
  r = Run({"list.bal", "/R"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir_.Exists("src/A/bak/bak"));
  EXPECT_EQ(Read("todo.txt").find("bak\\bak"), std::string::npos) << Read("todo.txt");
}

// A restore over a local file edited since the backup keeps the edit: in
// the trash with the recycle bin on, else as an old version beside it.
TEST_F(CliE2e, RestoreKeepsALocalEditNewerThanTheBackup) {
  for (const bool trash : {true, false}) {
    SCOPED_TRACE(trash ? "trash" : "no trash");
    std::filesystem::remove_all(Path("src/A"));
    std::filesystem::remove_all(Path("home/.local/share/Trash"));
    dir_.WriteFile("trg/B/f.txt", "backup", 1'600'000'000);
    dir_.WriteFile("src/A/f.txt", "local edit", 1'600'100'000);
    WriteIni(trash ? "UseRecycleBin=1\n" : "UseRecycleBin=0\n");
    WriteList("list.bal", "S:\\A\\*.* > T:\\B /os\r\n");
    const Result r = Run({"list.bal", "/R"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("src/A/f.txt"), "backup");
    EXPECT_EQ(Read("home/.local/share/Trash/files/f.txt"), trash ? "local edit" : "(missing)");
    std::vector<std::string> versions;
    for (const auto& entry : std::filesystem::directory_iterator(Path("src/A"))) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("f@bak@")) versions.push_back(Read("src/A/" + name));
    }
    EXPECT_EQ(versions, trash ? std::vector<std::string>{} : std::vector<std::string>{"local edit"});
  }
}

// A user's own files that only look like unfinished copies (no mark) are
// the user's: backed up with the hidden files, and never removed.
TEST_F(CliE2e, FilesNamedLikeUnfinishedCopiesAreTheUsers) {
  const std::time_t an_hour_ago = std::time(nullptr) - 3600;
  dir_.WriteFile("src/A/.korvu-tmp-0badc0de-notes.txt", "mine", an_hour_ago);
  dir_.WriteFile("trg/B/.korvu-tmp-0badc0de-old.txt", "mine too", an_hour_ago);
  dir_.WriteFile("src/A/a.txt", "alpha");
  WriteList("list.bal", "S:\\A\\*.* > T:\\B /usj\r\n");
  const Result r = Run({"list.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/.korvu-tmp-0badc0de-notes.txt"), "mine");
  EXPECT_EQ(Read("trg/B/.korvu-tmp-0badc0de-old.txt"), "mine too");
  EXPECT_EQ(Read("src/A/.korvu-tmp-0badc0de-notes.txt"), "mine");
}

}  // namespace
}  // namespace korvu::cli
