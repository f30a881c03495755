/*
 * Drives Execute over hand-built to-do lists in a temporary folder and checks what it leaves:
 * files on disk, rewritten list lines, report lines, and the boxes, captions and launches recorded
 * by the scripted host. Each test builds lines with Label (a "=[" source and target pair) and Add.
 * It may arm FaultyFs faults or queue host answers, then calls Run and clears the faults so later
 * steps touch the disk normally. Table-driven tests reset the list, report lines, boxes and
 * answers at the top of each pass, because session state carries over from one Run to the next.
 * The last test checks ShellQuote and CopyErrorLine directly, without a session.
 */
#include "execute/execute.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/busy.h"
#include "execute/copy.h"
#include "execute/exec_fixture.h"
#include "sys/locale_format.h"
#include "sys/target_lock.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

using app::Answer;
using testing::FsOp;

// The closing text of every overwrite question, compared as part of the full box text.
constexpr const char* kOverwriteQuestion = "Overwrite this file anyway ([All]= all special files) ? ";

struct ExecuteTest : ExecFixture, ::testing::Test {
  // Defaults to the Manual tab's Execute button, the only sender that refreshes the folder panels
  // as it goes.
  void Run(ExecSender sender = ExecSender::kExecuteButton) { Execute(session, sender); }
  // The host's recorded box texts end in three blanks, so every expected box text gets them
  // appended.
  std::string Boxed(std::string text) const { return text + "   "; }
};

TEST_F(ExecuteTest, CarriesOutEveryLineKind) {
  dir.WriteFile("src/a.txt", "new file");
  dir.WriteFile("src/b.txt", "newer b");
  dir.WriteFile("trg/b.txt", "older b");
  dir.WriteFile("src/c.txt", "older c");
  dir.WriteFile("trg/c.txt", "newer c");
  dir.WriteFile("trg/old.txt", "surplus");
  dir.WriteFile("trg/olddir/inner.txt", "surplus");
  // A job header line. After the run, the first caption shows it from its dash on, with the tab
  // shown as three blanks.
  session.todo.Add("# == Mirror Src to Target - C:\\x\tD:\\y m ==");
  Label();
  // A folder line: the "[-" target folder is made as its own step before any copy into it.
  Add("[-" + D("src\\new") + " >> " + D("trg\\new"));
  Add("+-a.txt >> ");
  Add("+ b.txt >> b.txt");
  // The reverse state turns the copy around. The report shows trg\c.txt copied over src\c.txt, and
  // the marker becomes "<" instead of ">".
  Add("+*c.txt >> c.txt", model::kReverse);
  Add("*_## delete target file >> old.txt");
  Add("$_## delete target DIRECTORY >> " + D("trg\\olddir"));
  // An enabled warning line is no action, so it is left with its text unchanged.
  Add("#-VVV WARNING: size difference, same date: x", model::kEnabled);
  // A disabled line is passed over, so its text keeps its "+ " marker.
  Add("+ skipped.txt >> skipped.txt", model::kDisabled);

  Run();

  // Every line carried out gets ">" (or "<" when reversed) as its second character, all states end
  // at 0, and "# == EXEC done!" is appended.
  EXPECT_EQ(Todo(), (std::vector<std::string>{
                        "0|# == Mirror Src to Target - C:\\x\tD:\\y m ==",
                        "0|=[" + D("src") + "\t >> " + D("trg"),
                        "0|[>" + D("src\\new") + "\t >> " + D("trg\\new"),
                        "0|+>a.txt\t >> ",
                        "0|+>b.txt\t >> b.txt",
                        "0|+<c.txt\t >> c.txt",
                        "0|*>## delete target file\t >> old.txt",
                        "0|$>## delete target DIRECTORY\t >> " + D("trg\\olddir"),
                        "0|#-VVV WARNING: size difference, same date: x",
                        "0|+ skipped.txt\t >> skipped.txt",
                        "0|# == EXEC done!",
                    }));
  EXPECT_EQ(Actions(), (std::vector<std::string>{
                           "  [create D: " + D("trg\\new"),
                           "  +copy OK: " + D("src\\a.txt") + " > " + D("trg\\a.txt"),
                           "  +copy OK: " + D("src\\b.txt") + " > " + D("trg\\b.txt"),
                           "  +copy OK: " + D("trg\\c.txt") + " > " + D("src\\c.txt"),
                           "  *delete F: " + D("trg\\old.txt"),
                           "  $delete D: " + D("trg\\olddir"),
                       }));
  // Only the first 45 characters are compared because the rest of the closing report line holds
  // the elapsed time. The copy count is 3: a, b and c.
  EXPECT_EQ(Report().back().substr(0, 45), "#=# EXEC done! 100% Ln, Copy: 3, kB: 0, Time:");
  EXPECT_TRUE(dir.Exists("trg/new"));
  EXPECT_EQ(dir.ReadFile("trg/a.txt"), "new file");
  EXPECT_EQ(dir.ReadFile("trg/b.txt"), "newer b");
  EXPECT_EQ(dir.ReadFile("src/c.txt"), "newer c");
  EXPECT_FALSE(dir.Exists("trg/old.txt"));
  EXPECT_FALSE(dir.Exists("trg/olddir"));
  EXPECT_EQ(TempFilesLeft(), 0);

  EXPECT_EQ(host.caption_log.front(), " Korvu - - C:\\x   D:\\y m ==");
  EXPECT_EQ(host.caption, " Korvu - " + session.locations.CurrentBatchPath);
  // The second status field gives the deletion counts: one file (old.txt) and one folder (olddir).
  EXPECT_EQ(host.status[1].substr(0, 40), "# EXEC done! Del. files: 1,  dirs 1,  Ti");
  EXPECT_EQ(host.panel_colour, app::PanelColour::kDone);
  EXPECT_EQ(session.run.CopiedFiles, 3);
  EXPECT_FALSE(session.run.Busy);
  EXPECT_TRUE(host.report_tab_shown);
  EXPECT_FALSE(host.break_button_visible);
  EXPECT_EQ(host.unexpected_questions, 0);
  // The folder panels show each folder as it is made; at the end the list's
  // top line is the fifth from its end.
  EXPECT_EQ(host.folder_panel_refreshes, 1);
  EXPECT_EQ(host.list_top, static_cast<int>(session.todo.size()) - 5);
}

// Folders made for a backup are never more open than their source: a copy
// of a private folder must not be readable by other users.
TEST_F(ExecuteTest, MadeFoldersAreNeverMoreOpenThanTheirSource) {
  // made_mode is the mode the new folder and its subfolder must end up with. Without copied
  // attributes, the source mode is masked by sys::OpenFolderMode and the owner's rwx is always
  // added.
  struct Case {
    uint32_t source_mode;
    bool copy_attributes;
    uint32_t made_mode;
  } cases[] = {
      {0700, false, 0700}, {0700, true, 0700}, {0750, true, 0750},
      {0755, true, 0755},  {0500, true, 0700},  // its owner can still fill it
      {0755, false, (0755 & sys::OpenFolderMode()) | 0700},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "d" + std::to_string(n++);
    SCOPED_TRACE(name + " " + std::to_string(c.source_mode) + (c.copy_attributes ? " attributes" : ""));
    dir.MakeDir("src/" + name + "/sub");
    dir.WriteFile("src/" + name + "/sub/f", "x");
    // Both the folder and its subfolder get the case's source mode before the run, so each made
    // folder has a source to compare with.
    for (const char* folder : {"", "/sub"}) chmod(dir.Posix("src/" + name + folder).c_str(), c.source_mode);
    session.job.CopyFileAttrib = c.copy_attributes;
    session.todo.Clear();
    Label();
    // The folder's own line, and a copy whose folder is made on demand.
    Add("[-" + D("src\\" + name) + " >> " + D("trg\\" + name));
    // A second pair for the subfolder. Its copy line has no folder line of its own, so Execute has
    // to make trg\name\sub on demand.
    Label("src\\" + name + "\\sub", "trg\\" + name + "\\sub");
    Add("+-f >> ");
    Run();
    for (const char* folder : {"", "/sub"}) {
      SCOPED_TRACE(folder);
      struct stat st;
      ASSERT_EQ(stat(dir.Posix("trg/" + name + folder).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.made_mode);
    }
    EXPECT_EQ(dir.ReadFile("trg/" + name + "/sub/f"), "x");
    // Gives the owner full rights on the sources again, so a 0500 folder from this case can still
    // be written and removed.
    for (const char* folder : {"", "/sub"}) chmod(dir.Posix("src/" + name + folder).c_str(), 0700);
  }
}

// Only the Manual tab's Execute refreshes the folder panels as it goes.
TEST_F(ExecuteTest, OnlyTheExecuteButtonRefreshesTheFolderPanels) {
  // Both senders other than the Execute button are tried. The count is reset each pass so each
  // sender is judged alone.
  for (const ExecSender sender : {ExecSender::kExecuteBatchButton, ExecSender::kBatchRun}) {
    SCOPED_TRACE(static_cast<int>(sender));
    session.todo.Clear();
    host.folder_panel_refreshes = 0;
    Label();
    Add("[-" + D("src\new") + " >> " + D("trg\new" + std::to_string(static_cast<int>(sender))));
    Run(sender);
    EXPECT_EQ(host.folder_panel_refreshes, 0);
  }
}

TEST_F(ExecuteTest, EmptyListIsRefused) {
  // Nothing is on the list, so the run stops at the information box and appends no summary line.
  Run();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Korvu information");
  EXPECT_EQ(host.boxes[0].text, Boxed("Nothing to do - You should Preview list first!"));
  EXPECT_TRUE(session.todo.empty());
}

TEST_F(ExecuteTest, DisabledLinesArePassedOver) {
  dir.WriteFile("src/a", "a");
  Label();
  // The pair line itself is disabled too, so no line of the list is carried out, yet the run still
  // ends with "done".
  session.todo[0].State = model::kDisabled;
  Add("+-a >> ", model::kDisabled);
  Run();
  EXPECT_EQ(Todo(), (std::vector<std::string>{"0|=[" + D("src") + "\t >> " + D("trg"), "0|+-a\t >> ",
                                              "0|# == EXEC done!"}));
  EXPECT_FALSE(dir.Exists("trg/a"));
  EXPECT_EQ(host.panel_colour, app::PanelColour::kDone);
}

TEST_F(ExecuteTest, BusyRunOnlyAsksTheBusyQuestion) {
  Label();
  session.run.Busy = true;
  // Even a Yes answer only concerns the busy question: the run does not go on, and the pair line
  // stays enabled.
  host.answers = {Answer::kYes};
  Run();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, Boxed(std::string(app::kBusyQuestionText)));
  EXPECT_EQ(session.todo[0].State, model::kEnabled);
}

// While another run works on the job's target, Execute is refused: nothing
// is copied and the skipped job is counted.
TEST_F(ExecuteTest, TargetInUseByAnotherRunIsRefused) {
  dir.WriteFile("src/a", "a");
  session.job.TargetDir = D("trg");
  Label();
  Add("+-a >> ");
  // A lock taken on the target folder here makes the target look busy to Execute.
  sys::TargetLock other_run;
  ASSERT_EQ(other_run.Lock(dir.Posix("trg")), sys::TargetLock::Status::kLocked);
  Run();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Korvu error");
  EXPECT_EQ(host.boxes[0].text, Boxed("Target in use by another Korvu run: " + D("trg")));
  // The refusal is also written into the list as a SKIPPED line, and the job counts as skipped.
  EXPECT_EQ(Todo().back(), "0|#-SKIPPED: Target in use by another Korvu run: " + D("trg"));
  EXPECT_EQ(session.run.Outcome.JobsSkipped, 1);
  EXPECT_FALSE(session.run.Busy);
  EXPECT_FALSE(dir.Exists("trg/a"));

  // With the lock released, the same list runs and the copy is made.
  other_run.Release();
  Run();
  EXPECT_EQ(dir.ReadFile("trg/a"), "a");
}

TEST_F(ExecuteTest, SpecialTargetsAskByQuietLevelAndAnswer) {
  // quiet is the job's QuietMode level and boxes the number of questions expected. hidden_copied
  // and readonly_copied say whether each special target was replaced.
  struct Case {
    const char* what;
    int quiet;
    bool sys_hidden;
    std::vector<Answer> answers;
    size_t boxes;
    bool hidden_copied;
    bool readonly_copied;
  } cases[] = {
      {"yes to each", 0, false, {Answer::kYes, Answer::kYes}, 2, true, true},
      {"all once", 0, false, {Answer::kAll}, 1, true, true},
      {"no to each", 0, false, {Answer::kNo, Answer::kNo}, 2, false, false},
      {"closed", 0, false, {Answer::kNone}, 1, false, false},
      {"quiet asks for hidden", 1, false, {Answer::kYes}, 1, true, true},
      {"quiet with system+hidden", 1, true, {}, 0, true, true},
      {"maximum quiet", 2, false, {}, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("src/.h", "new hidden");
    dir.WriteFile("trg/.h", "old hidden");
    dir.WriteFile("src/ro", "new ro");
    dir.WriteFile("trg/ro", "old ro");
    // Mode 0444 makes the target read-only. The dot name makes ".h" the hidden one.
    chmod(dir.Posix("trg/ro").c_str(), 0444);
    session.todo.Clear();
    host.boxes.clear();
    host.answers.assign(c.answers.begin(), c.answers.end());
    session.job.QuietMode = c.quiet;
    session.job.CopySysHidden = c.sys_hidden;
    Label();
    Add("+ .h >> .h");
    Add("+ ro >> ro");
    Run();
    ASSERT_EQ(host.boxes.size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(host.boxes[0].title, "Korvu error");
      EXPECT_EQ(host.boxes[0].buttons, app::Buttons::kYesNoAll);
      EXPECT_EQ(host.boxes[0].text,
                Boxed(std::string(" *SYSTEM OR HIDDEN FILE*  ") + "\r\n\r\n" + D("trg\\.h") + "\r\n\r\n" + kOverwriteQuestion));
    }
    if (c.boxes > 1) {
      EXPECT_EQ(host.boxes[1].text,
                Boxed(std::string(" *R=Read-only file*  ") + "\r\n\r\n" + D("trg\\ro") + "\r\n\r\n" + kOverwriteQuestion));
    }
    EXPECT_EQ(dir.ReadFile("trg/.h"), c.hidden_copied ? "new hidden" : "old hidden");
    EXPECT_EQ(dir.ReadFile("trg/ro"), c.readonly_copied ? "new ro" : "old ro");
    // A line not carried out keeps its state.
    EXPECT_EQ(session.todo[1].State, c.hidden_copied ? model::kDisabled : model::kEnabled);
    EXPECT_EQ(session.todo[2].State, c.readonly_copied ? model::kDisabled : model::kEnabled);
    EXPECT_EQ(host.unexpected_questions, 0);
    // Makes the target writable again so the next pass can write the old content back.
    chmod(dir.Posix("trg/ro").c_str(), 0644);
  }
}

// A "+-" line says the target was missing: a file found there now (here a
// read-only one, which would otherwise be asked about) is never replaced,
// whatever the answers would have been; the line waits for a new preview.
TEST_F(ExecuteTest, NewFileLineMeetsAFileThatAppearedSinceThePreview) {
  for (Answer answer : {Answer::kNo, Answer::kYes}) {
    SCOPED_TRACE(static_cast<int>(answer));
    dir.WriteFile("src/n", "new");
    dir.WriteFile("trg/n", "appeared");
    // The file that appeared is read-only. Under a "+ " line that would bring up the overwrite
    // question, so an empty box list shows the question was skipped.
    chmod(dir.Posix("trg/n").c_str(), 0444);
    session.todo.Clear();
    session.report.lines.clear();
    host.boxes.clear();
    // Neither answer is used: no question is asked, and the file is left as it was.
    host.answers = {answer};
    Label();
    Add("+-n >> ");
    Run();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(dir.ReadFile("trg/n"), "appeared");
    EXPECT_EQ(session.todo[1].State, model::kEnabled);
    // The line is counted as changed since the preview, which is not the same as a failed copy.
    EXPECT_EQ(session.run.Outcome.ChangedSincePreview, 1);
    const std::vector<std::string> actions = Actions();
    EXPECT_NE(std::find(actions.begin(), actions.end(),
                        "#-WARNING: changed since preview, not carried out (preview again): " + D("trg\\n")),
              actions.end());
    EXPECT_EQ(TempFilesLeft(), 0);
    chmod(dir.Posix("trg/n").c_str(), 0644);
  }
}

TEST_F(ExecuteTest, CopyErrorsInMaximumQuietAreReportedAndPassed) {
  // At quiet level 2 a copy error goes into the report without a box, and the run goes on to the
  // next line.
  session.job.QuietMode = 2;
  dir.WriteFile("src/b", "b");
  Label();
  // No file named "missing" exists in src, so this copy fails with ENOENT when the source is read.
  Add("+-missing >> ");
  Add("+-b >> ");
  Run();
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(Todo(), (std::vector<std::string>{"0|=[" + D("src") + "\t >> " + D("trg"), "0|+-missing\t >> ",
                                              "0|+>b\t >> ", "0|#-== EXEC DONE WITH ERRORS (SEE REPORT): 1"}));
  EXPECT_EQ(Actions(), (std::vector<std::string>{
                           "ERROR - Unable to read file: " + D("src\\missing") + " (" + strerror(ENOENT) + ")",
                           "  +copy OK: " + D("src\\b") + " > " + D("trg\\b"),
                           "#-== EXEC DONE WITH ERRORS (SEE REPORT): 1",
                       }));
  EXPECT_TRUE(session.report.error_mark);
  EXPECT_EQ(host.panel_colour, app::PanelColour::kError);
  // The error raises the run's warning count by one and puts the error mark on the report.
  EXPECT_EQ(session.run.WarningCount, 1);
}

TEST_F(ExecuteTest, CopyErrorAnswers) {
  struct Case {
    // state is what the failing copy line is left with; second_copied says whether the run went on
    // to copy b.
    const char* what;
    std::vector<Answer> answers;
    size_t boxes;
    uint8_t state;       // of the failing line afterwards
    bool second_copied;  // the line after it
  } cases[] = {
      {"ignore", {Answer::kIgnore}, 1, model::kDisabled, true},
      {"retry then ignore", {Answer::kRetry, Answer::kIgnore}, 2, model::kDisabled, true},
      {"abort", {Answer::kAbort}, 1, model::kEnabled, false},
      {"closed", {Answer::kNone}, 1, model::kEnabled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("src/a", "a");
    dir.WriteFile("src/b", "b");
    dir.WriteFile("trg/a", "old a");
    std::filesystem::remove(dir.Posix("trg/b"));
    session.todo.Clear();
    session.report.lines.clear();
    host.boxes.clear();
    host.answers.assign(c.answers.begin(), c.answers.end());
    // Only paths containing \src\a fail, from the first byte, so b's copy is untouched.
    fs.FailOn(FsOp::kCopyData, ENOSPC, 0, "\\src\\a");
    Label();
    Add("+ a >> a");
    Add("+-b >> ");
    Run();
    fs.Clear();
    ASSERT_EQ(host.boxes.size(), c.boxes);
    EXPECT_EQ(host.boxes[0].buttons, app::Buttons::kAbortRetryIgnoreAll);
    EXPECT_EQ(host.boxes[0].text, Boxed("ERROR - Unable to write file: " + D("trg\\a") + " (" + strerror(ENOSPC) +
                                        ")\r\n\r\n" +
                                        "(All = Ignore all copy errors but try to copy by console later)"));
    EXPECT_EQ(session.todo[1].State, c.state);
    EXPECT_EQ(session.todo[1].Text, "+ a\t >> a");
    EXPECT_EQ(dir.Exists("trg/b"), c.second_copied);
    // A copy that failed never replaces the existing target.
    EXPECT_EQ(dir.ReadFile("trg/a"), "old a");
    EXPECT_EQ(session.run.BreakFlag, !c.second_copied);
    EXPECT_EQ(TempFilesLeft(), 0);
  }
}

TEST_F(ExecuteTest, FaultsKeepTheOldTargetAndTheSourceOfAMove) {
  const std::string data(300'000, 's');
  // Each case arms one fault at a stage of a verified copy: reading, writing the temporary copy,
  // setting times, flushing, verifying or renaming it into place. The line after the copy deletes
  // the source as a move.
  struct Case {
    const char* what;
    FsOp op;
    int err;
    uint64_t after;
    const char* path;
    bool corrupt;
    std::string error_line;
  } cases[] = {
      {"read error mid-copy", FsOp::kCopyData, EIO, 100'000, "", false,
       "ERROR - Unable to read file: " + D("src\\f") + " (" + strerror(EIO) + ")"},
      {"disk full", FsOp::kCopyData, ENOSPC, 100'000, "", false,
       "ERROR - Unable to write file: " + D("trg\\f") + " (" + strerror(ENOSPC) + ")"},
      {"rename refused", FsOp::kRename, EACCES, 0, ".korvu-tmp-", false,
       "ERROR - File access denied: " + D("trg\\f") + " (" + strerror(EACCES) + ")"},
      {"verify mismatch", FsOp::kCount, 0, 0, "", true, "ERROR - Verify copy failed: " + D("trg\\f")},
      {"copy unreadable at verify", FsOp::kRead, EIO, 0, ".korvu-tmp-", false,
       "ERROR - Verify copy failed: " + D("trg\\f")},
      {"write error of the copy", FsOp::kWrite, EIO, 100'000, ".korvu-tmp-", false,
       "ERROR - Unable to write file: " + D("trg\\f") + " (" + strerror(EIO) + ")"},
      {"time refused", FsOp::kSetTimes, EPERM, 0, ".korvu-tmp-", false,
       "ERROR - File access denied: " + D("trg\\f") + " (" + strerror(EPERM) + ")"},
      {"flush before verification fails", FsOp::kSync, EIO, 0, ".korvu-tmp-", false,
       "ERROR - Unable to write file: " + D("trg\\f") + " (" + strerror(EIO) + ")"},
      {"commit fails", FsOp::kRename, EIO, 0, ".korvu-tmp-", false,
       "ERROR - Unable to write file: " + D("trg\\f") + " (" + strerror(EIO) + ")"},
  };
  // Quiet level 2 reports each error without a box, and verification makes the read-back and flush
  // steps run.
  session.job.QuietMode = 2;
  session.job.VerifyCopy = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("src/f", data);
    dir.WriteFile("trg/f", "old target");
    session.todo.Clear();
    session.report.lines.clear();
    // kCount marks the case without an armed fault. That case relies on CorruptCopies alone to
    // make verification fail.
    if (c.op != FsOp::kCount) fs.FailOn(c.op, c.err, c.after, c.path);
    fs.CorruptCopies(c.corrupt);
    Label();
    Add("+ f >> f");
    Add("*!## delete SRC (move) >> " + D("src\\f"));
    Run();
    fs.Clear();
    fs.CorruptCopies(false);
    // Whichever stage failed, the old target and the moved source are both left whole.
    EXPECT_EQ(dir.ReadFile("trg/f"), "old target");
    EXPECT_EQ(dir.ReadFile("src/f"), data);
    EXPECT_EQ(TempFilesLeft(), 0);
    EXPECT_EQ(Actions().front(), c.error_line);
    // The move's deletion line ends disabled, but its text keeps "!" and never gets ">": the
    // source was not deleted.
    EXPECT_EQ(session.todo[2].State, model::kDisabled);
    EXPECT_EQ(session.todo[2].Text, "*!## delete SRC (move)\t >> " + D("src\\f"));
  }
  // Verified and moved.
  dir.WriteFile("src/f", data);
  session.todo.Clear();
  Label();
  Add("+ f >> f");
  Add("*!## delete SRC (move) >> " + D("src\\f"));
  Run();
  EXPECT_EQ(dir.ReadFile("trg/f"), data);
  EXPECT_FALSE(dir.Exists("src/f"));
  EXPECT_EQ(session.todo[2].Text, "*>## delete SRC (move)\t >> " + D("src\\f"));
}

TEST_F(ExecuteTest, ASourceThatChangesWhileCopiedIsAWarningAndStaysForTheNextRun) {
  int64_t clock = 0;
  session.tick_ms = [&] { return clock += 1000; };  // pumps early in every copy
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "buffered");
    session.job.WinCopyMethod = native;
    dir.WriteFile("src/log", std::string(300'000, 'l'));
    dir.WriteFile("trg/log", "old");
    bool grown = false;
    host.on_pump = [&] {
      if (grown || session.run.CopyStatus != kCopyNotDone) return;  // only while the copy runs
      // Appends to the source once while the copy is under way, so the copy no longer matches the
      // source.
      std::ofstream(dir.Posix("src/log"), std::ios::app) << "tail";
      grown = true;
    };
    session.todo.Clear();
    session.report.lines.clear();
    // Resets the outcome so the warning count checks only this pass.
    session.run.Outcome = app::RunOutcome();
    Label();
    Add("+ log >> log");
    Add("*!## delete SRC (move) >> " + D("src\\log"));
    Run();
    // The warning is the only report line: no "copy OK" line, and no line for the deletion of the
    // source.
    EXPECT_EQ(Actions(), (std::vector<std::string>{
                             "#-WARNING: Source changed during copy (copied again next run): " + D("src\\log"),
                         }));
    EXPECT_TRUE(grown);
    EXPECT_EQ(session.run.Outcome.Warnings, 1);
    EXPECT_EQ(session.run.Outcome.FailedLines, 0);
    // The copy is in place, but the line is not done and the source stays.
    EXPECT_EQ(dir.ReadFile("trg/log").substr(0, 3), "lll");
    EXPECT_EQ(session.todo[1].Text, "+ log\t >> log");
    EXPECT_TRUE(dir.Exists("src/log"));
    EXPECT_EQ(session.todo[2].Text, "*!## delete SRC (move)\t >> " + D("src\\log"));
    EXPECT_EQ(TempFilesLeft(), 0);
  }
}

// Trash on and off: the removed stray goes to the trash or is deleted.
TEST_F(ExecuteTest, StrayTemporaryFilesGoOnlyFromFoldersCopiedInto) {
  // What the preview met: strays of an earlier run in the target folder and
  // in a subfolder that receives nothing, one already gone, a name that is
  // not a temporary copy name, and a user's file that has such a name but
  // not the mark of an unfinished copy. A fresh one may belong to a copy
  // that another run has under way.
  const char* stray = "trg/.korvu-tmp-0badc0de-a.txt";
  const char* elsewhere = "trg/sub/.korvu-tmp-0badc0de-b.txt";
  const char* look_alike = "trg/.korvu-tmp-notes.txt";
  const char* users = "trg/.korvu-tmp-0badc0de-mine.txt";
  const char* fresh = "trg/.korvu-tmp-12345678-c.txt";
  for (bool trash : {false, true}) {
    SCOPED_TRACE(trash ? "to the trash" : "deleted");
    std::filesystem::remove_all(dir.Posix("trg"));
    std::filesystem::remove_all(TrashFolder());
    session.todo.Clear();
    session.job.UseRecycleBin = trash;
    // The strays are 61 seconds old and the fresh file 50 seconds. The run removes the older
    // marked file and leaves the fresh one.
    const int64_t old = std::time(nullptr) - 61;
    for (const char* name : {stray, elsewhere, look_alike, users}) dir.WriteFile(name, "partial", old);
    dir.WriteFile(fresh, "being written", std::time(nullptr) - 50);
    for (const char* name : {stray, elsewhere, fresh}) {
      // Only stray, elsewhere and fresh carry the mark of an unfinished copy. look_alike and users
      // do not, so they stay. The test is skipped where the file system takes no user extended
      // attributes.
      if (setxattr(dir.Posix(name).c_str(), sys::kPendingCopyMark, "1", 1, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes in " << dir.path();
      }
    }
    // The set holds what the preview met, including a name already gone from the disk. After the
    // run it is empty.
    for (const char* name : {stray, elsewhere, look_alike, users, fresh, "trg/.korvu-tmp-12345678-gone"}) {
      session.run.StrayTempFiles.insert(D(name));
    }
    dir.WriteFile("src/a.txt", "a");
    dir.WriteFile("src/c.txt", "c");
    session.job.MakeReport = false;  // the removal is reported all the same
    session.report.lines.clear();
    Label();
    Add("+-a.txt >> ");
    Add("+-c.txt >> ");
    Run();
    EXPECT_FALSE(dir.Exists(stray));
    EXPECT_EQ(Trashed(".korvu-tmp-0badc0de-a.txt"), trash ? "partial" : "(missing)");
    // The subfolder receives no copy in this list, so its stray is left for a later run.
    EXPECT_TRUE(dir.Exists(elsewhere));
    EXPECT_TRUE(dir.Exists(look_alike));
    EXPECT_EQ(dir.ReadFile(users), "partial");
    EXPECT_TRUE(dir.Exists(fresh));
    EXPECT_EQ(Actions(), (std::vector<std::string>{
                             "#-Removed stray temporary file of an interrupted copy: " + D(stray),
                         }));
    EXPECT_EQ(dir.ReadFile("trg/a.txt"), "a");
    EXPECT_TRUE(session.run.StrayTempFiles.empty());
  }
}

TEST_F(ExecuteTest, ExtendedAttributesTheTargetCannotHoldAreNotedOncePerJob) {
  // All three sources get a user attribute, so every copy has extended attributes to carry over.
  for (const char* name : {"a", "b", "c"}) dir.WriteFile(std::string("src/") + name, name);
  if (setxattr(dir.Posix("src/a").c_str(), "user.tag", "x", 1, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes in " << dir.path() << ": " << strerror(errno);
  }
  for (const char* name : {"b", "c"}) setxattr(dir.Posix(std::string("src/") + name).c_str(), "user.tag", "x", 1, 0);
  // Setting extended attributes fails on the temporary copies only, as on a target that cannot
  // hold them.
  fs.FailOn(FsOp::kXattr, ENOTSUP, 0, ".korvu-tmp-");
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "buffered");
    session.job.WinCopyMethod = native;
    session.job.CopyFileAttrib = true;
    session.todo.Clear();
    session.report.lines.clear();
    session.run.Outcome = app::RunOutcome();
    session.todo.Add("# == first job");
    Label();
    Add("+-a >> ");
    Add("+-b >> ");
    session.todo.Add("# == second job");
    Label();
    Add("+ c >> c");
    Run();
    const std::string note = "#-WARNING: Target file system keeps no extended attributes or ACLs - copied without them: ";
    // The note comes once per job: before a in the first job, not again for b, and once more for c
    // in the second job.
    EXPECT_EQ(Actions(), (std::vector<std::string>{
                             note + D("trg\\a"),
                             "  +copy OK: " + D("src\\a") + " > " + D("trg\\a"),
                             "  +copy OK: " + D("src\\b") + " > " + D("trg\\b"),
                             note + D("trg\\c"),
                             "  +copy OK: " + D("src\\c") + " > " + D("trg\\c"),
                         }));
    EXPECT_EQ(session.run.Outcome.Warnings, 2);
    for (const char* name : {"a", "b", "c"}) {
      EXPECT_EQ(dir.ReadFile(std::string("trg/") + name), name);
      // Removing the copies lets the next pass's "+-" lines meet missing targets again.
      std::filesystem::remove(dir.Posix(std::string("trg/") + name));
    }
  }
  fs.Clear();
}

TEST_F(ExecuteTest, NewAndReplacedTargetsGetContentModeAndTime) {
  constexpr int64_t kMtime = 1'600'000'001;  // an odd second: the DOS form rounds it down
  session.job.CopyFileAttrib = true;
  session.job.VerifyCopy = true;
  // Both ways of making a new file, each with the native and the buffered copy method: four
  // combinations.
  for (auto method : {sys::PosixFs::NewFileMethod::kAuto, sys::PosixFs::NewFileMethod::kNamed}) {
    for (bool native : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(method)) + (native ? " native" : " buffered"));
      posix.set_new_file_method(method);
      session.job.WinCopyMethod = native;
      dir.WriteFile("src/new", "new file", kMtime);
      dir.WriteFile("src/old", "replacement", kMtime);
      dir.WriteFile("trg/old", "old");
      std::filesystem::remove(dir.Posix("trg/new"));
      // Mode 0640 differs from the written files' default, so an equal target mode shows the
      // attributes were copied to new and replaced files alike.
      for (const char* name : {"src/new", "src/old"}) chmod(dir.Posix(name).c_str(), 0640);
      session.todo.Clear();
      Label();
      Add("+-new >> ");
      Add("+ old >> old");
      Run();
      EXPECT_EQ(Todo(), (std::vector<std::string>{"0|=[" + D("src") + "\t >> " + D("trg"), "0|+>new\t >> ",
                                                  "0|+>old\t >> old", "0|# == EXEC done!"}));
      for (const char* name : {"new", "old"}) {
        SCOPED_TRACE(name);
        struct stat st;
        ASSERT_EQ(stat(dir.Posix(std::string("trg/") + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // The target time is one second earlier than the odd source second: the DOS two-second
        // form.
        EXPECT_EQ(st.st_mtim.tv_sec, kMtime - 1);
      }
      EXPECT_EQ(dir.ReadFile("trg/new"), "new file");
      EXPECT_EQ(dir.ReadFile("trg/old"), "replacement");
      EXPECT_EQ(TempFilesLeft(), 0);
    }
  }
}

TEST_F(ExecuteTest, VerifiesCopiesAtAnyPathLength) {
  // Skipping long paths is off only with the native copy method (the
  // buffered one refuses such paths itself).
  session.job.WinCopyMethod = true;
  session.job.SkipLongPaths = false;
  session.job.VerifyCopy = true;
  session.job.QuietMode = 2;
  // base is the target folder's length plus one separator, so a name of 255 - base characters
  // gives a target path exactly 255 long.
  const size_t base = sys::SpecLength(D("trg")) + 1;
  const std::string fits(255 - base, 'f');  // target 255 long, its temporary name over 260
  const std::string over(262 - base, 'o');  // source and target over 260
  const std::string deep_dir = "d\\" + std::string(200, 'e');
  const std::string deep = deep_dir + "\\" + std::string(120, 'p');  // over 300
  ASSERT_GE(sys::SpecLength(D("trg\\" + over)), 260u);
  ASSERT_GE(sys::SpecLength(D("trg\\" + deep)), 300u);
  // Turns the list's backslash names into the slash form used for the files on disk.
  const auto slashed = [](std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  };
  // The deep folder is made in the target beforehand, so the long-path line only has to copy the
  // file.
  dir.MakeDir("trg/" + slashed(deep_dir));
  for (const std::string& name : {fits, over, deep}) dir.WriteFile("src/" + slashed(name), name.substr(0, 4));
  Label();
  Add("+-" + fits + " >> ");
  Add("+-" + over + " >> ");
  Label("src\\" + deep_dir, "trg\\" + deep_dir);
  Add("+-" + std::string(120, 'p') + " >> ");
  Run();
  // No report line may hold an error, whatever the path length.
  for (const std::string& line : Actions()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
  EXPECT_EQ(session.run.Outcome.FailedLines, 0);
  for (const std::string& name : {fits, over, deep}) {
    SCOPED_TRACE(name.substr(0, 4));
    EXPECT_EQ(dir.ReadFile("trg/" + slashed(name)), name.substr(0, 4));
  }
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(ExecuteTest, MoveSourceStaysWhenItsCopyWasNotMade) {
  dir.WriteFile("src/ro", "new");
  dir.WriteFile("trg/ro", "old");
  chmod(dir.Posix("trg/ro").c_str(), 0444);
  dir.WriteFile("src/q", "q");
  // Drive Q points at a folder that does not exist, so copies to Q:\x find their drive not ready.
  drives.Set('Q', dir.Posix("not-mounted"));
  // No declines the overwrite of the read-only target, so the copy of ro is not made.
  host.answers = {Answer::kNo};
  Label();
  Add("+ ro >> ro");
  Add("*!## delete SRC (move) >> " + D("src\\ro"));
  session.todo.Add("=[" + D("src") + "\t >> Q:\\x", model::kEnabled);
  Add("+-q >> ");
  Add("*!## delete SRC (move) >> " + D("src\\q"));
  Run();
  EXPECT_TRUE(dir.Exists("src/ro"));
  EXPECT_TRUE(dir.Exists("src/q"));
  // Both deletion lines stay enabled with "!", and neither source is deleted. The declined
  // overwrite leaves its line enabled without counting as an error: the closing line counts one
  // error, the missing drive.
  EXPECT_EQ(Todo(), (std::vector<std::string>{
                        "0|=[" + D("src") + "\t >> " + D("trg"),
                        "1|+ ro\t >> ro",
                        "1|*!## delete SRC (move)\t >> " + D("src\\ro"),
                        "0|=[" + D("src") + "\t >> Q:\\x",
                        "0|+-q\t >> ",
                        "1|*!## delete SRC (move)\t >> " + D("src\\q"),
                        "0|#-== EXEC DONE WITH ERRORS (SEE REPORT): 1",
                    }));
  EXPECT_EQ(Actions().front(), "ERROR - Trg Drive not ready on: Q:\\x\\q");
}

TEST_F(ExecuteTest, ConsoleScriptRepeatsFailedCopiesSafely) {
  // The name holds a single quote, a command substitution and double quotes, all of which the
  // script has to pass to cp as plain text.
  const std::string tricky = "it's $(touch pwned) \"q\".txt";
  dir.WriteFile("src/" + tricky, "one");
  // A name beginning with a dash, which cp must not take for an option.
  dir.WriteFile("src/-two", "two");
  fs.FailOn(FsOp::kCopyData, EACCES);
  // All ignores every copy error and asks for a console copy later, so one box answers both
  // failures.
  host.answers = {Answer::kAll};
  Label();
  Add("+-" + tricky + " >> ");
  Add("+--two >> ");
  Run();
  fs.Clear();
  ASSERT_EQ(host.boxes.size(), 1u);
  ASSERT_EQ(host.launches.size(), 1u);
  const std::vector<std::string>& argv = host.launches[0];
  // The terminal runs /bin/sh on the script's path, which is the fourth and last argument.
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[0], "x-terminal-emulator");
  EXPECT_EQ(argv[1], "-e");
  EXPECT_EQ(argv[2], "/bin/sh");
  const std::string script_path = argv[3];
  const std::string name = script_path.substr(script_path.rfind('/') + 1);
  EXPECT_EQ(script_path, std::string(getenv("XDG_RUNTIME_DIR")) + "/" + name);
  EXPECT_EQ(name.substr(0, 2), "$_");
  EXPECT_EQ(name.substr(name.size() - 3), ".sh");
  const std::string src = dir.Posix("src/");
  const std::string trg = dir.Posix("trg/");
  std::ifstream written(script_path, std::ios::binary);
  // Each name is in single quotes, with an embedded quote written as '\''. The script pauses
  // before and after the copies and deletes itself at the end.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            "#!/bin/sh\n"
            "pause() { printf '%s ' \"$1\"; read -r korvu_answer; }\n"
            "pause 'Try copy from DOS after you close KORVU (Enter/ Ctrl-C)'\n"
            "cp -p -- '" + src + "it'\\''s $(touch pwned) \"q\".txt' '" + trg + "it'\\''s $(touch pwned) \"q\".txt'\n"
            "cp -p -- '" + src + "-two' '" + trg + "-two'\n"
            "pause 'Press Enter to continue . . .'\n"
            "rm -f -- '" + script_path + "'\n");
  // The script does what it says and nothing else.
  const std::string command = "cd '" + dir.path() + "' && /bin/sh '" + script_path + "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.ReadFile("trg/" + tricky), "one");
  EXPECT_EQ(dir.ReadFile("trg/-two"), "two");
  EXPECT_FALSE(dir.Exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(script_path));
}

// The script may be run as root: it is made new (never through a link
// planted under its name) in a folder nobody else can enter, under a name
// nobody can guess. Without a private runtime folder it gets a folder of
// its own, which it removes when done.
TEST_F(ExecuteTest, ConsoleScriptIsWrittenWhereNobodyElseCanReach) {
  dir.MakeDir("open");
  // A world-writable folder with the sticky bit, which is not used for the script.
  chmod(dir.Posix("open").c_str(), 01777);
  struct Case {
    const char* runtime;  // XDG_RUNTIME_DIR; nullptr: not set
    bool in_runtime;
  } cases[] = {{getenv("XDG_RUNTIME_DIR"), true}, {nullptr, false}, {"open", false}, {"relative", false}};
  std::set<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime != nullptr ? c.runtime : "(unset)");
    std::string runtime = c.runtime != nullptr ? c.runtime : "";
    // The "open" case uses the folder's absolute path, so it fails for its mode rather than for
    // being relative.
    if (runtime == "open") runtime = dir.Posix("open");
    testing::ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", c.runtime == nullptr ? nullptr : runtime.c_str());
    dir.WriteFile("src/a", "a");
    session.todo.Clear();
    host.launches.clear();
    host.answers = {Answer::kAll};
    fs.FailOn(FsOp::kCopyData, EACCES);
    Label();
    Add("+-a >> ");
    Run();
    fs.Clear();
    ASSERT_EQ(host.launches.size(), 1u);
    const std::string script_path = host.launches[0].back();
    const std::string folder = script_path.substr(0, script_path.rfind('/'));
    names.insert(script_path.substr(folder.size() + 1));
    if (c.in_runtime) {
      EXPECT_EQ(folder, runtime);
    } else {
      // A script's own folder is made under tmp inside the temporary folder, with a name that
      // begins "korvu-".
      EXPECT_EQ(folder.substr(0, dir.Posix("tmp/korvu-").size()), dir.Posix("tmp/korvu-"));
    }
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    // lstat looks at the folder itself, not at anything it links to. The folder must give no
    // rights to group or others.
    EXPECT_EQ(st.st_mode & 077, 0u);
    const std::string command = "/bin/sh '" + script_path + "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(script_path));
    if (!c.in_runtime) {
      EXPECT_FALSE(std::filesystem::exists(folder));  // its own folder went with it
    }
  }
  // Every case got a different script name.
  EXPECT_EQ(names.size(), std::size(cases));
  // Running the scripts left nothing behind in tmp or in the open folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Posix("tmp")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Posix("open")));
}

TEST_F(ExecuteTest, NoConsoleScriptAfterABreak) {
  dir.WriteFile("src/a", "a");
  dir.WriteFile("trg/ro", "x");
  chmod(dir.Posix("trg/ro").c_str(), 0444);
  fs.FailOn(FsOp::kCopyData, EACCES);
  // All answers the copy error. Cancel answers the question about deleting the read-only file, and
  // breaks the run.
  host.answers = {Answer::kAll, Answer::kCancel};
  Label();
  Add("+-a >> ");
  Add("*_## delete target file >> ro");
  Run();
  // The break means no console script is started, even though All asked for one.
  EXPECT_TRUE(host.launches.empty());
  EXPECT_EQ(host.status[1].substr(0, 11), " # BREAK # ");
  EXPECT_EQ(host.panel_colour, app::PanelColour::kError);
  EXPECT_TRUE(dir.Exists("trg/ro"));
}

TEST_F(ExecuteTest, FolderDeletionRules) {
  // Drive X maps to xroot, so "X:\" stands for the root of a drive.
  drives.Set('X', dir.Posix("xroot"));
  dir.WriteFile("xroot/keep", "x");
  dir.WriteFile("trg/full/x", "x");
  dir.MakeDir("trg/empty");
  // The first run may not delete non-empty folders.
  session.job.DelNonEmptyDirsMir = false;
  Label();
  Add("$_## delete target DIRECTORY >> " + D("trg\\full"));
  Add("$_## delete target DIRECTORY >> " + D("trg\\empty"));
  Add("$_## delete target DIRECTORY >> " + D("trg\\gone"));
  Add("$_## delete target DIRECTORY >> X:\\");
  Run();
  session.job.DelNonEmptyDirsMir = true;
  // Only the drive root's line is enabled again. The second run, with non-empty folders allowed,
  // still refuses it.
  session.todo[4].State = model::kEnabled;
  Run();
  // A folder that may not be deleted is a line not carried out: the run
  // ends with errors, never "done".
  EXPECT_EQ(Actions(), (std::vector<std::string>{
                           "ERROR - option not set to allow del.Dir: " + D("trg\\full"),
                           "  $delete D: " + D("trg\\empty"),
                           "ERROR - option not set to allow del.Dir: X:\\",
                           "#-== EXEC DONE WITH ERRORS (SEE REPORT): 2",
                           "ERROR - option not set to allow del.Dir: X:\\",
                           "#-== EXEC DONE WITH ERRORS (SEE REPORT): 1",
                       }));
  EXPECT_TRUE(dir.Exists("trg/full/x"));
  EXPECT_TRUE(dir.Exists("xroot/keep"));
  EXPECT_EQ(session.todo[1].State, model::kDisabled);
  EXPECT_EQ(session.todo[3].State, model::kDisabled);
  // The first run's closing line stays in the list. The second run appends its own after it.
  EXPECT_EQ(session.todo[5].Text, "#-== EXEC DONE WITH ERRORS (SEE REPORT): 2");
  EXPECT_EQ(session.run.Outcome.FailedLines, 1);  // the second run's
}

// A list whose target holds its own source (a mirror into the source's
// parent) never deletes the source, nor a folder around it: only folders
// beside it go.
TEST_F(ExecuteTest, FolderDeletionNeverTakesTheSource) {
  dir.WriteFile("src/photos/2024/p1.jpg", "photo");
  dir.WriteFile("src/photos/2023/p0.jpg", "older photo");
  session.job.DelNonEmptyDirsMir = true;
  // The target is src and the source src\photos\2024, so 2024 is the source, photos lies around
  // it, and 2023 is beside it.
  Label("src\\photos\\2024", "src");
  Add("$_## delete target DIRECTORY >> " + D("src\\photos\\2024"));
  Add("$_## delete target DIRECTORY >> " + D("src\\photos"));
  Add("$_## delete target DIRECTORY >> " + D("src\\photos\\2023"));
  Run();
  EXPECT_EQ(Actions(), (std::vector<std::string>{
                           "ERROR - not deleted, it holds the source: " + D("src\\photos\\2024"),
                           "ERROR - not deleted, it holds the source: " + D("src\\photos"),
                           "  $delete D: " + D("src\\photos\\2023"),
                           "#-== EXEC DONE WITH ERRORS (SEE REPORT): 2",
                       }));
  EXPECT_EQ(dir.ReadFile("src/photos/2024/p1.jpg"), "photo");
  EXPECT_FALSE(dir.Exists("src/photos/2023"));
  EXPECT_EQ(session.run.Outcome.FailedLines, 2);
}

TEST_F(ExecuteTest, SpecialFilesToDeleteAsk) {
  struct Case {
    int quiet;
    Answer answer;
    bool deleted;
    bool broke;
  } cases[] = {
      {0, Answer::kYes, true, false},
      {0, Answer::kNo, false, false},
      {0, Answer::kCancel, false, true},
      {1, Answer::kNone, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    dir.WriteFile("trg/ro", "x");
    chmod(dir.Posix("trg/ro").c_str(), 0444);
    session.todo.Clear();
    session.report.lines.clear();
    host.boxes.clear();
    session.job.QuietMode = c.quiet;
    if (c.quiet == 0) host.answers = {c.answer};
    Label();
    Add("*_## delete target file >> ro");
    Run();
    EXPECT_EQ(dir.Exists("trg/ro"), !c.deleted);
    // Only Cancel sets the break flag. No just leaves the file and goes on.
    EXPECT_EQ(session.run.BreakFlag, c.broke);
    if (c.quiet == 0) {
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, Boxed("Delete system/ hidden/ read-only file ? \r\n\r\n" + D("trg\\ro")));
      EXPECT_EQ(host.boxes[0].buttons, app::Buttons::kYesNoCancel);
    }
    EXPECT_EQ(Actions().front(), c.deleted ? "  *delete F: " + D("trg\\ro") : "ERROR - Unable to delete file: " + D("trg\\ro"));
    // The line ends disabled whether or not the file was deleted.
    EXPECT_EQ(session.todo[1].State, model::kDisabled);
  }
}

TEST_F(ExecuteTest, DeletesIntoTheTrashAndReportsATrashThatFails) {
  session.job.UseRecycleBin = true;
  dir.WriteFile("trg/old.txt", "to trash");
  dir.WriteFile("trg/olddir/x", "to trash");
  dir.WriteFile("trg/kept.txt", "stays");
  Label();
  Add("*_## delete target file >> old.txt");
  Add("$_## delete target DIRECTORY >> " + D("trg\\olddir"));
  Run();
  EXPECT_EQ(Trashed("old.txt"), "to trash");
  // The folder goes to the trash as a whole, so its file is found under olddir in the trash's
  // files.
  EXPECT_EQ(Trashed("olddir/x"), "to trash");
  EXPECT_FALSE(dir.Exists("trg/old.txt"));

  session.todo.Clear();
  session.report.lines.clear();
  // With the trash failing, the file is not deleted some other way: it stays, and both the trash
  // and the deletion are reported.
  fs.FailOn(FsOp::kTrash, ENOTSUP);
  Label();
  Add("*_## delete target file >> kept.txt");
  Run();
  EXPECT_EQ(dir.ReadFile("trg/kept.txt"), "stays");
  EXPECT_EQ(Actions(), (std::vector<std::string>{
                           "ERROR - recycle bin: " + D("trg\\kept.txt"),
                           "ERROR - Unable to delete file: " + D("trg\\kept.txt"),
                           "#-== EXEC DONE WITH ERRORS (SEE REPORT): 1",
                       }));
}

TEST_F(ExecuteTest, KeepsOldVersionsBesideTheFileAndInTheDatedFolder) {
  const int64_t old_time = 1'600'000'000;
  const std::time_t job_start = 1'700'000'000;
  // A fixed job start fixes the name of the dated folder.
  session.run.JobStartTime = job_start;
  // The kept copy of a.txt is named after the replaced file's own modification time, inserted
  // before its extension behind "@bak@".
  const std::string kept_name =
      "a@bak@" + sys::FormatDateTime("yyyy-mm-dd_hh-nn-ss", sys::LocalTime(old_time)) + ".txt";
  const std::string day = "[" + sys::FormatDateTime("yyyy-mm-dd", sys::LocalTime(job_start)) + "]";
  dir.WriteFile("src/a.txt", "new a");
  dir.WriteFile("trg/a.txt", "old a", old_time);
  dir.WriteFile("src/b.txt", "new b");
  dir.WriteFile("trg/b.txt", "old b");
  dir.WriteFile("trg/gone.txt", "deleted file");
  dir.WriteFile("trg/gonedir/x", "deleted folder");
  dir.WriteFile("trg/plain.txt", "deleted normally");
  Label();
  // "+@" keeps the replaced target beside itself under the dated name.
  Add("+@a.txt >> a.txt");
  // A pair with the ">>-" arrow. The "4" lines below move replaced or deleted targets into
  // @bak@\[day] under their own names.
  session.todo.Add("=[" + D("src") + "\t >>-" + D("trg"), model::kEnabled);
  Add("+4b.txt >>-b.txt");
  Add("*4## delete target file >>-gone.txt");
  Add("$4## delete target DIRECTORY >>-" + D("trg\\gonedir"));
  // A delete line marked "@" under a pair with the plain " >> " arrow deletes the file without
  // keeping a copy anywhere.
  Add("*@## delete target file >> plain.txt");
  Run();
  EXPECT_EQ(dir.ReadFile("trg/a.txt"), "new a");
  EXPECT_EQ(dir.ReadFile("trg/" + kept_name), "old a");
  EXPECT_EQ(dir.ReadFile("trg/b.txt"), "new b");
  EXPECT_EQ(dir.ReadFile("trg/@bak@/" + day + "/b.txt"), "old b");
  EXPECT_EQ(dir.ReadFile("trg/@bak@/" + day + "/gone.txt"), "deleted file");
  EXPECT_EQ(dir.ReadFile("trg/@bak@/" + day + "/gonedir/x"), "deleted folder");
  EXPECT_FALSE(dir.Exists("trg/plain.txt"));
  EXPECT_FALSE(dir.Exists("trg/@bak@/" + day + "/plain.txt"));
  const std::string bak = D("trg") + "\\@bak@\\" + day + "\\";
  EXPECT_EQ(Actions(), (std::vector<std::string>{
                           "  @move: " + D("trg\\a.txt") + " > " + D("trg\\" + kept_name),
                           "  +copy OK: " + D("src\\a.txt") + " > " + D("trg\\a.txt"),
                           "  @move2dir: " + D("trg\\b.txt") + " > " + bak + "b.txt",
                           "  +copy OK: " + D("src\\b.txt") + " > " + D("trg\\b.txt"),
                           "  @move2dir: " + D("trg\\gone.txt") + " > " + bak + "gone.txt",
                           "  *delete F: " + D("trg\\gone.txt"),
                           "  @move2dir: " + D("trg\\gonedir") + " > " + bak + "gonedir",
                           "  $delete D: " + D("trg\\gonedir"),
                           "  *delete F: " + D("trg\\plain.txt"),
                       }));
}

TEST_F(ExecuteTest, ShredsFiles) {
  dir.WriteFile("src/secret", std::string(100'000, 's'));
  Label();
  Add("*!##-SHRED SOURCE file >> " + D("src\\secret"));
  Run();
  EXPECT_FALSE(dir.Exists("src/secret"));
  // No temporary file of the shred is left in src.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Posix("src")));
  EXPECT_EQ(Actions().front(), "  *delete F: " + D("src\\secret"));
  EXPECT_EQ(fs.calls(FsOp::kWrite), 4);  // three full blocks and one of 1,696 bytes
}

// A shred that did not overwrite every byte says so, also when the file
// is gone; one that could not start or finish leaves the file under its
// own name, never under the temporary one.
TEST_F(ExecuteTest, ShredFailuresAreReported) {
  const std::string secret(100'000, 's');
  struct Case {
    const char* what;
    FsOp op;
    int err;
    uint64_t after;
    bool deleted;
  } cases[] = {
      {"write fails half way", FsOp::kWrite, ENOSPC, 40'000, true},
      {"flush fails", FsOp::kSync, EIO, 0, true},
      {"close fails", FsOp::kClose, EIO, 0, true},
      {"cannot be opened", FsOp::kOpenWrite, EACCES, 0, false},
      {"cannot be deleted", FsOp::kDeleteFile, EPERM, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("src/secret", secret);
    session.todo.Clear();
    session.report.lines.clear();
    fs.FailOn(c.op, c.err, c.after, "\\$");  // the shred's temporary name
    Label();
    Add("*!##-SHRED SOURCE file >> " + D("src\\secret"));
    Run();
    fs.Clear();
    EXPECT_EQ(dir.Exists("src/secret"), !c.deleted);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Posix("src"))) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, c.deleted ? std::vector<std::string>{} : std::vector<std::string>{"secret"});
    const std::vector<std::string> expected =
        c.deleted ? std::vector<std::string>{"ERROR - Shred incomplete (" + std::string(strerror(c.err)) +
                                                 "): " + D("src\\secret"),
                                             "  *delete F: " + D("src\\secret"),
                                             "#-== EXEC DONE WITH ERRORS (SEE REPORT): 1"}
                  : std::vector<std::string>{"ERROR - Unable to delete file: " + D("src\\secret"),
                                             "#-== EXEC DONE WITH ERRORS (SEE REPORT): 1"};
    EXPECT_EQ(Actions(), expected);
    EXPECT_EQ(session.run.Outcome.FailedLines, 1);
    EXPECT_EQ(session.run.Outcome.DeletedFiles, c.deleted ? 1 : 0);
    if (c.op == FsOp::kOpenWrite) {
      // A shred that could not open the file for writing leaves its content unchanged.
      EXPECT_EQ(dir.ReadFile("src/secret"), secret);
    }
  }
}

// The console copy script is started only when it was written in full.
TEST_F(ExecuteTest, ConsoleScriptThatCannotBeWrittenIsNotStarted) {
  // Without a runtime folder the script's own folder goes too.
  struct Case {
    FsOp op;
    bool private_runtime;
  } cases[] = {{FsOp::kOpenWrite, true}, {FsOp::kWrite, true},   {FsOp::kClose, true},
               {FsOp::kOpenWrite, false}, {FsOp::kWrite, false}, {FsOp::kClose, false}};
  // The private runtime folder, read before any case unsets it, so every pass can check that no
  // script was left in it.
  const std::string runtime = getenv("XDG_RUNTIME_DIR");
  for (const Case& c : cases) {
    const FsOp op = c.op;
    SCOPED_TRACE(std::to_string(static_cast<int>(op)) + (c.private_runtime ? " runtime" : " own folder"));
    testing::ScopedEnv env;
    // With no runtime folder, the script goes into a folder of its own, which has to be removed
    // again when writing fails.
    if (!c.private_runtime) env.Set("XDG_RUNTIME_DIR", nullptr);
    dir.WriteFile("src/a", "a");
    session.todo.Clear();
    session.report.lines.clear();
    host.launches.clear();
    host.answers = {Answer::kAll};
    // Failing every copy with All answered is what makes the run write a console script.
    fs.FailOn(FsOp::kCopyData, EACCES);
    // The second fault hits only the script's file, at its open, its write or its close.
    fs.FailOn(op, ENOSPC, 0, "\\$_");  // the script's name
    Label();
    Add("+-a >> ");
    Run();
    fs.Clear();
    EXPECT_TRUE(host.launches.empty());
    // Nothing is left in tmp, so the script's own folder went too.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Posix("tmp")));
    for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
      EXPECT_NE(entry.path().filename().string().substr(0, 2), "$_");
    }
    const std::vector<std::string> report = Actions();
    ASSERT_FALSE(report.empty());
    const std::string prefix = "ERROR - Console copy script not written (" + std::string(strerror(ENOSPC)) + "): ";
    EXPECT_EQ(report.back().substr(0, prefix.size()), prefix) << report.back();
    EXPECT_TRUE(session.report.error_mark);
  }
}

// Every line that could not be carried out counts once, whatever its kind;
// a copy that succeeds when tried again does not.
// The bytes of a run are those of the copies put in place: a copy that
// failed half-way (a full disk) moved the progress, but copied nothing.
TEST_F(ExecuteTest, OnlyCopiesPutInPlaceCountAsCopiedBytes) {
  for (const bool workers : {false, true}) {
    SCOPED_TRACE(workers ? "copies made ahead" : "copies made in turn");
    // The trace names CopyWorkers 0 as copies made ahead and 1 as copies made in turn. The byte
    // counts must agree either way.
    session.run.CopyWorkers = workers ? 0 : 1;
    dir.WriteFile("src/a", "alpha");
    dir.WriteFile("src/big", std::string(12 << 20, 'x'));
    std::filesystem::remove_all(dir.Posix("trg"));
    dir.MakeDir("trg");
    session.job.QuietMode = 1;  // a failed copy is ignored without a question
    // The 12 MiB copy fails once 10 MiB have gone, so the progress has moved far past the five
    // bytes of "alpha".
    fs.FailOn(FsOp::kCopyData, ENOSPC, 10 << 20, "\\src\\big");
    Label();
    Add("+-a >> ");
    Add("+-big >> ");
    Run();
    fs.Clear();
    EXPECT_EQ(dir.ReadFile("trg/a"), "alpha");
    EXPECT_FALSE(dir.Exists("trg/big"));
    EXPECT_EQ(session.run.Outcome.FailedLines, 1);
    EXPECT_GT(session.run.CopiedBytes, 5);  // the progress went further
    EXPECT_EQ(session.run.CompletedBytes, 5);
    // CompletedBytes and the counts drawn from the run both hold only a's five bytes.
    EXPECT_EQ(app::CountsOf(session.run).CopiedBytes, 5);
    session.todo.Clear();
  }
}

TEST_F(ExecuteTest, FailedLinesAreCounted) {
  drives.Set('Q', dir.Posix("not-mounted"));
  dir.WriteFile("trg/file", "in the way of a folder");
  dir.WriteFile("trg/stays.txt", "cannot be deleted");
  dir.WriteFile("trg/busy/x", "in a folder that cannot be removed");
  dir.WriteFile("src/a", "a");
  dir.WriteFile("src/b", "b");
  session.job.DelNonEmptyDirsMir = true;
  // Retry, then Ignore, answer the copy error of a. The deletion failures are not asked about in
  // these answers.
  host.answers = {Answer::kRetry, Answer::kIgnore};
  // The file deletion, the folder removal and a's copy each get their own fault, matched by path.
  fs.FailOn(FsOp::kDeleteFile, EPERM, 0, "\\stays.txt");
  fs.FailOn(FsOp::kRemoveDir, EBUSY, 0, "\\busy");
  fs.FailOn(FsOp::kCopyData, EIO, 0, "\\src\\a");
  Label();
  Add("*_## delete target file >> stays.txt");
  Add("$_## delete target DIRECTORY >> " + D("trg\\busy"));
  Add("+-a >> ");
  Add("+-b >> ");
  session.todo.Add("=[" + D("src") + "\t >> Q:\\x", model::kEnabled);
  Add("+-b >> ");
  // A folder line whose target lies under a file, so it cannot be created.
  Add("[-" + D("src\\sub") + " >> " + D("trg\\file\\sub"));
  Run();
  fs.Clear();
  // The deletion of a file and of a folder, the copy of a (tried twice),
  // the copy to a drive not there, the folder not created.
  EXPECT_EQ(session.run.Outcome.FailedLines, 5);
  EXPECT_EQ(session.run.Outcome.DeletedFiles, 0);
  EXPECT_EQ(session.run.Outcome.DeletedDirs, 0);
  EXPECT_EQ(dir.ReadFile("trg/b"), "b");
  EXPECT_EQ(session.todo.lines().back().Text, "#-== EXEC DONE WITH ERRORS (SEE REPORT): 6");

  // A copy that fails and then succeeds when tried again is no failed line.
  session.todo.Clear();
  int attempts = 0;
  host.answers = {Answer::kRetry};
  // The first box clears the fault, so the retry it answers succeeds.
  host.on_box = [&](const testing::ScriptedHost::Box&) {
    if (++attempts == 1) fs.Clear();
  };
  fs.FailOn(FsOp::kCopyData, EIO, 0, "\\src\\a");
  Label();
  Add("+-a >> ");
  Run();
  fs.Clear();
  EXPECT_EQ(dir.ReadFile("trg/a"), "a");
  EXPECT_EQ(session.run.Outcome.FailedLines, 0);
}

TEST_F(ExecuteTest, BreakDuringACopyEndsTheRunAfterThatLine) {
  // The buffered copy method is used. The clock adds a second per tick so the host is pumped while
  // the copy runs.
  session.job.WinCopyMethod = false;
  int64_t clock = 0;
  session.tick_ms = [&] { return clock += 1000; };
  dir.WriteFile("src/big", std::string(1'000'000, 'b'));
  dir.WriteFile("trg/big", "old big");
  dir.WriteFile("src/next", "n");
  host.on_pump = [&] {
    // Breaks as soon as the copy has moved any bytes.
    if (session.run.CopiedBytes > 0) app::Break(session);
  };
  Label();
  Add("+ big >> big");
  Add("*!## delete SRC (move) >> " + D("src\\big"));
  Add("+-next >> ");
  Run();
  // The interrupted copy, the move and the next copy all keep state 1 and their texts, and the
  // list still closes with "done".
  EXPECT_EQ(Todo(), (std::vector<std::string>{
                        "0|=[" + D("src") + "\t >> " + D("trg"),
                        "1|+ big\t >> big",
                        "1|*!## delete SRC (move)\t >> " + D("src\\big"),
                        "1|+-next\t >> ",
                        "0|# == EXEC done!",
                    }));
  // The interrupted copy leaves the old target and the source in place.
  EXPECT_EQ(dir.ReadFile("trg/big"), "old big");
  EXPECT_TRUE(dir.Exists("src/big"));
  EXPECT_FALSE(dir.Exists("trg/next"));
  EXPECT_EQ(TempFilesLeft(), 0);
  EXPECT_EQ(host.status[1].substr(0, 11), " # BREAK # ");
  EXPECT_EQ(host.panel_colour, app::PanelColour::kError);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, Boxed("Copy interrupted: \r\n\r\n" + D("trg\\big")));
}

TEST_F(ExecuteTest, FailedFolderCreationEndsTheRun) {
  // A file sits where the folder's parent should be, so creating the folder fails with ENOTDIR.
  dir.WriteFile("trg/file", "in the way");
  dir.WriteFile("src/a", "a");
  Label();
  Add("[-" + D("src\\file\\sub") + " >> " + D("trg\\file\\sub"));
  Add("+-a >> ");
  Run();
  const std::string message = "ERROR create dir. (" + std::string(strerror(ENOTDIR)) + ") : " + D("trg\\file\\sub");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, Boxed(message));
  EXPECT_EQ(Actions().front(), message);
  // The folder line and the copy after it both stay enabled: the run ended at the failure.
  EXPECT_EQ(session.todo[1].State, model::kEnabled);
  EXPECT_EQ(session.todo[2].State, model::kEnabled);
  EXPECT_FALSE(dir.Exists("trg/a"));
  EXPECT_EQ(session.todo.lines().back().Text, "#-== EXEC DONE WITH ERRORS (SEE REPORT): 1");
}

TEST_F(ExecuteTest, BatchRunStartsAtItsJobAndLeavesTheBarAt75) {
  dir.WriteFile("src/a", "abc");
  session.todo.Add("# == first job - done before");
  Label();
  // The first job is already done: its pair is disabled and its copy shows ">".
  session.todo[1].State = model::kDisabled;
  session.todo.Add("+>x\t >> ", model::kDisabled);
  session.todo.Add("# == second job - now");
  Label();
  Add("+-a >> ");
  // The planned bytes equal the three of "abc", with the run start set, so the progress bar and
  // status have figures to work from.
  session.run.PlannedBytes = 3;
  session.run.RunStartTime = session.TickMs();
  Run(ExecSender::kBatchRun);
  EXPECT_EQ(session.todo.size(), 6u);  // no summary line in a batch run
  EXPECT_EQ(session.todo[5].Text, "+>a\t >> ");
  // The caption takes the second job's header from its last " - " on, so the batch run started at
  // that job.
  EXPECT_EQ(host.caption_log.front(), " Korvu - - now");
  EXPECT_EQ(host.progress, 75);
  EXPECT_EQ(host.status[0].substr(0, 31), "6 Ln, Copy: 1, kB: 0, Time: 0:0");
  EXPECT_FALSE(session.run.Busy);
}

TEST(ExecuteText, QuotesAndErrorLines) {
  // ShellQuote wraps in single quotes, writing a single quote as '\''. $, ` and parentheses pass
  // through as they are.
  EXPECT_EQ(ShellQuote("a b"), "'a b'");
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuote("$(x)`y`"), "'$(x)`y`'");
  struct Case {
    int status;
    const char* line;
  } cases[] = {
      {2, "ERROR - Unable to read file: S"},     {5, "ERROR - File access denied: S"},
      {6, "ERROR - File sharing violation S"},   {7, "ERROR - File access denied: T"},
      {8, "ERROR - File sharing violation: T"},  {32, "ERROR - File sharing violation: T"},
      {9, "ERROR - File copy src: S"},           {101, "ERROR - Unable to write file: NT"},
      {102, "ERROR - Unable to write file: NT"}, {512, "ERROR - Verify copy failed: NT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(CopyErrorLine(c.status, "S", "T", "N"), c.line);
  }
  // A status above 1000 carries the system error number as status minus 1000, given in the line
  // with its reason.
  EXPECT_EQ(CopyErrorLine(1000 + EINVAL, "S", "T", ""),
            "ERROR - File copy (" + std::to_string(1000 + EINVAL) + "=" + strerror(EINVAL) + "): T");
  // With the system's reason, where the line does not give it already.
  EXPECT_EQ(CopyErrorLine(102, "S", "T", "N", ENOSPC), std::string("ERROR - Unable to write file: NT (") +
                                                          strerror(ENOSPC) + ")");
  EXPECT_EQ(CopyErrorLine(2, "S", "T", "", EIO), std::string("ERROR - Unable to read file: S (") + strerror(EIO) + ")");
  EXPECT_EQ(CopyErrorLine(512, "S", "T", "", 0), "ERROR - Verify copy failed: T");
  // For a status that already carries the error number, passing it again changes nothing.
  EXPECT_EQ(CopyErrorLine(1000 + EINVAL, "S", "T", "", EINVAL), CopyErrorLine(1000 + EINVAL, "S", "T", ""));
}

}  // namespace
}  // namespace korvu::execute
