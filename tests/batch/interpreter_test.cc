/*
 * Exercises the batch interpreter end to end against a scripted session built over a temporary
 * folder tree. Each test builds an Env, fills the editor lines, sets the quiet mode and queues
 * answers for the scripted host, then calls InterpretBatch with kind list or RunBatch. Results are
 * read back from several places: the to-do list as "state|text" lines, the boxes the host showed,
 * status panel 1, the caption, the run outcome counters and the files on disk. RunCases drives the
 * table-style preview tests. The Interpreter fixture holds the time zone at UTC for each test, so
 * dates formatted from the fixed clock come out the same everywhere.
 */
#include "batch/interpreter.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_commands.h"
#include "support/scoped_env.h"
#include "support/test_session.h"
#include "support/todo_lines.h"
#include "sys/locale_format.h"
#include "sys/target_lock.h"
#include "sys/text.h"

namespace korvu::batch {
namespace {

using app::Answer;

// Every Env returns this from s.now, so dated folder names, the usage log date and the "0 days
// ago" caption are the same on every run.
constexpr std::time_t kNow = 1715428800;  // 2024-05-11 12:00:00 UTC

// A session over a temporary tree: drive S: holds A\a.txt, drive T: is an
// empty backup drive labelled "BACKUP DISK".
struct Env {
  // Order matters here: the source file and the target root must exist before their drives are
  // set, and the session locations point at folders on drive T:.
  Env() {
    t.dir.WriteFile("src/A/a.txt", "a", 1700000000);
    t.dir.MakeDir("trg");
    t.drives.Set('S', t.dir.Posix("src"), "SOURCE", 3);
    t.drives.Set('T', t.dir.Posix("trg"), "BACKUP DISK", 3);
    // TempDir points here, and the reverse case's erase job shows T:\Temp as its target, so the
    // folder must exist before any run.
    t.dir.MakeDir("trg/Temp");
    s.locations.BackupDir = "T:\\Backup";
    s.locations.TempDir = "T:\\Temp";
    // A lambda rather than the real clock, so every timestamp the interpreter derives comes from
    // kNow.
    s.now = [] { return kNow; };
  }

  // The to-do list as "state|text" lines.
  std::vector<std::string> Todo() const { return testing::TodoStatesAndTexts(s.todo); }
  // Boxes as "[title] text => answer", line breaks shown as "\n", the
  // three trailing blanks of the program's own boxes dropped.
  std::vector<std::string> Boxes() const {
    // Message boxes are listed first, then all input boxes. An expected list therefore groups them
    // by kind, whatever order they were asked in.
    std::vector<std::string> out;
    for (const testing::ScriptedHost::Box& box : t.host.boxes) {
      std::string text = box.text;
      // Only a run of exactly three trailing blanks is cut. For example "Continue ?   " becomes
      // "Continue ?", while a text with more blanks keeps the rest, as in "/uy    => no".
      if (text.size() >= 3 && text.ends_with("   ")) text.resize(text.size() - 3);
      out.push_back("[" + box.title + "] " + sys::OneLine(text) + " => " + std::string(app::AnswerWord(box.answer)));
    }
    // An input box whose scripted answer was nullopt, meaning it was cancelled, is shown as
    // "cancel".
    for (const testing::ScriptedHost::Input& input : t.host.input_boxes) {
      out.push_back("[" + input.title + "] " + input.prompt + " (" + input.preset + ") => " +
                    input.answer.value_or("cancel"));
    }
    return out;
  }

  // Owns the temporary tree, the drive table and the scripted host. It must be declared before s,
  // which is bound to a member of it during construction.
  testing::TestSession t;
  app::Session& s = t.session;
  // Holds the editor lines and batch settings. It persists across RunBatch calls on one Env, so
  // tests that run twice reuse the same lines and state.
  BatchState state;
};

class Interpreter : public ::testing::Test {
 private:
  // Forces local time to UTC for each test's lifetime, so kNow formats as 12:00:00 in folder names
  // such as "[2024-05-11_12-00-00]".
  testing::ScopedTimeZone utc_{"UTC0"};
};

// One batch list, previewed (kind "list") with scripted answers: the whole
// to-do list, every box asked, and whether the run ended with a break.
struct Case {
  const char* name;
  std::vector<std::string> lines;
  // Copied into the session's QuietMode. In the cases, 0 asks about missing targets and drives
  // that are not ready, 1 reports and skips them, and 2 creates a missing source without asking.
  int quiet;
  // Consumed in order, one per message box. A question beyond this queue is counted in
  // unexpected_questions, which each case requires to stay zero.
  std::vector<Answer> answers;
  // Answers for input boxes, in order. A nullopt entry cancels the box.
  std::vector<std::optional<std::string>> inputs;
  std::vector<std::string> todo;
  std::vector<std::string> boxes;
  // Expected value of BreakFlag after the run. It also selects which prefix status panel 1 must
  // show.
  bool broke;
};

// Each case gets a fresh Env, so drive definitions, replace pairs, scripted answers and created
// folders cannot leak from one case into the next.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env e;
    e.s.job.QuietMode = c.quiet;
    e.state.editor.lines = c.lines;
    e.t.host.answers.assign(c.answers.begin(), c.answers.end());
    e.t.host.inputs.assign(c.inputs.begin(), c.inputs.end());
    // ASSERT rather than EXPECT: if the preview did not start, the remaining checks would only
    // compare an untouched session.
    ASSERT_TRUE(InterpretBatch(e.s, e.state, BatchKind::kList).started);
    EXPECT_EQ(e.Todo(), c.todo);
    EXPECT_EQ(e.Boxes(), c.boxes);
    EXPECT_EQ(e.t.host.unexpected_questions, 0);
    EXPECT_EQ(e.s.run.BreakFlag, c.broke);
    // Panel 1 carries the closing text. A broken run must start with the break marker, a finished
    // preview with the list-done text.
    const std::string& panel1 = e.t.host.status[1];
    if (c.broke) {
      EXPECT_TRUE(panel1.starts_with(" # BREAK #")) << panel1;
    } else {
      EXPECT_TRUE(panel1.starts_with("# BATCH LIST done! ")) << panel1;
    }
    // Busy must be cleared whether the run ended normally or by a break.
    EXPECT_FALSE(e.s.run.Busy);
  }
}

TEST_F(Interpreter, DefinitionsAndDriveNames) {
  // "?=T path=[Bk]" binds ? to T: with folder Bk, so "?:\x" becomes T:\Bk\x, and the later "$?=S"
  // is skipped because ? is already bound. Without a definition "?:" opens one input box preset to
  // "z", and the typed "t" is reused for the second line. Cancelling that box breaks before
  // anything is listed. The swap pair makes "T:\x" read as S:\A. "|backup disk|" matches the label
  // "BACKUP DISK" regardless of case, while "|nope|" is skipped. Drive Q: is never set in Env, so
  // "?=Q" finds it not ready.
  RunCases({
      {"drive definition with a folder, replace pair, conditional definition",
       {"?=T path=[Bk]", "$SRC=>S:\\A   # the source", "$?=S", "SRC\\*.* > ?:\\x /u"},
       1,
       {},
       {},
       {"0|#' DEFINED DRIVE ?=T:\\BK   [BACKUP DISK]", "0|# REPLACE1: SRC => S:\\A",
        "0|# SKIPPED- Drive already defined: $?=S", "0|#-New Target Directory: T:\\Bk\\x",
        "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\Bk\\x  /u ==", "1|=[S:\\A\t >> T:\\Bk\\x", "1|[-S:\\A\t >> T:\\Bk\\x", "1|+-a.txt\t >> ",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1"},
       {},
       false},
      {"\"?:\" asks once; the answer is kept for later lines",
       {"S:\\A\\*.* > ?:\\x /u", "S:\\A\\*.* > ?:\\y /u"},
       1,
       {},
       {"t"},
       {"0|#' DEFINED DRIVE ?=T   [BACKUP DISK]", "0|#-New Target Directory: t:\\x",
        "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\x  /u ==", "1|=[S:\\A\t >> t:\\x", "1|[-S:\\A\t >> t:\\x",
        "1|+-a.txt\t >> ", "0|#-New Target Directory: t:\\y", "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\y  /u ==",
        "1|=[S:\\A\t >> t:\\y", "1|[-S:\\A\t >> t:\\y", "1|+-a.txt\t >> ", "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 2"},
       {"[Specify drive letter for ?:] z (z) => t"},
       false},
      {"\"?:\" question cancelled",
       {"S:\\A\\*.* > ?:\\x /u", "S:\\A\\*.* > T:\\y /u"},
       1,
       {},
       {std::nullopt},
       {},
       {"[Specify drive letter for ?:] z (z) => cancel"},
       true},
      {"swap pair; drive names, not found and found",
       {"$T:\\x<>S:\\A", "|nope|\\A\\*.* > T:\\x /u", "T:\\x\\*.* > |backup disk|\\x /u"},
       1,
       {},
       {},
       {"0|# SWAP: T:\\x <> S:\\A", "0|#-SKIPPED: DRIVE NOT FOUND |NOPE|", "0|#-New Target Directory: T:\\x",
        "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\x  /u ==", "1|=[S:\\A\t >> T:\\x", "1|[-S:\\A\t >> T:\\x", "1|+-a.txt\t >> ",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 2"},
       {},
       false},
      {"defined drive not ready: OK goes on, Cancel breaks",
       {"?=Q", "?=Q", "?=T"},
       0,
       {Answer::kOk, Answer::kCancel},
       {},
       {"0|#-SKIPPED: Defined drive not ready: ?=Q:\\  ", "0|#-SKIPPED: Defined drive not ready: ?=Q:\\  ",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 2"},
       {"[Korvu question] #-SKIPPED: Defined drive not ready: ?=Q:\\  \\n\\nSkip and continue ? => ok",
        "[Korvu question] #-SKIPPED: Defined drive not ready: ?=Q:\\  \\n\\nSkip and continue ? => cancel"},
       true},
  });
}

TEST_F(Interpreter, ControlLines) {
  // A segment "#'?name" asks once: No skips to the "#'?." line, Yes tags the start line with
  // [YES], and a segment without a closing line gets a warning. "##" ends the run, so "garbage"
  // after it is never parsed. Plain "#" comments are not listed, while "#'" notes are. After "<=>"
  // the /us line reads from T:\B, which is missing and is offered for creation, but the /e erase
  // job keeps its direction. "y" placed before the first option group asks about the line; the
  // same letter after "k=[*.tmp]" does not ask.
  RunCases({
      {"segments: No skips to the end line, Yes marks the start line, a missing end is reported",
       {"#'?Photos", "S:\\A\\*.* > T:\\p /u", "#'?.", "#'?Docs", "S:\\A\\*.* > T:\\d /u", "#'?Rest",
        "S:\\A\\*.* > T:\\r /u"},
       1,
       {Answer::kNo, Answer::kYes, Answer::kNo},
       {},
       {"0|#'?Photos", "0|#'?.", "0|#'?Docs  [YES]", "0|#-New Target Directory: T:\\d",
        "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\d  /u ==", "1|=[S:\\A\t >> T:\\d", "1|[-S:\\A\t >> T:\\d",
        "1|+-a.txt\t >> ", "0|#'?Rest", "0|#-WARNING: no segment closing . #'?Rest",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 2"},
       {"[Korvu question] Process SEGMENT ?\\n\\nPhotos => no", "[Korvu question] Process SEGMENT ?\\n\\nDocs => yes",
        "[Korvu question] Process SEGMENT ?\\n\\nRest => no"},
       false},
      {"segment question cancelled",
       {"#'?Photos", "S:\\A\\*.* > T:\\p /u", "#'?."},
       1,
       {Answer::kCancel},
       {},
       {"0|#'?Photos"},
       {"[Korvu question] Process SEGMENT ?\\n\\nPhotos => cancel"},
       true},
      {"a stop line ends the run normally; nothing after it is read",
       {"# a comment", "#' a note", "##  end of the daily part", "garbage"},
       0,
       {},
       {},
       {"0|#' a note", "0|# BATCH ENDED: ##  end of the daily part"},
       {},
       false},
      {"reverse: later jobs run the other way, except in mode e",
       {"<=>", "S:\\A\\*.* > T:\\B /us", "S:\\A\\*.* > (nul) /e"},
       1,
       {Answer::kNo},
       {},
       {"0|# REVERSE: <=>", "0|#-# WARNING: Source Directory not found: T:\\B",
        "0|# == Erase source - S:\\A\\*.*\t >  (nul)  /e ==", "1|=[S:\\A\t >> T:\\Temp",
        "1|*!##-erase SOURCE file\t >> S:\\A\\a.txt",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1"},
       {"[Warning] Source Directory not found: \\n\\nT:\\B\\n\\n(No=Skip line)\\n\\nCreate directory ? => no"},
       false},
      {"\"y\" before the first group asks before the line: No skips, Cancel breaks",
       {"S:\\A\\*.* > T:\\B /uy", "S:\\A\\*.* > T:\\B /u k=[*.tmp] y", "S:\\A\\*.* > T:\\C /yu"},
       1,
       {Answer::kNo, Answer::kCancel},
       {},
       {"0|# FILTERS: #excl.files=*.tmp", "0|#-New Target Directory: T:\\B",
        "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u k=[*.TMP] ==", "1|=[S:\\A\t >> T:\\B",
        "1|[-S:\\A\t >> T:\\B", "1|+-a.txt\t >> ", "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1"},
       {"[Korvu question] Process line ?\\n\\nS:\\A\\*.* > T:\\B   /uy    => no",
        "[Korvu question] Process line ?\\n\\nS:\\A\\*.* > T:\\C   /yu    => cancel"},
       true},
  });
}

TEST_F(Interpreter, MissingFolders) {
  // Box text up to the "=> " separator. Each case appends the scripted answer word to build the
  // expected box.
  const char* kAskSource = "[Warning] Source Directory not found: \\n\\nS:\\M\\n\\n(No=Skip line)\\n\\nCreate directory ? => ";
  const char* kAskTarget =
      "[Confirm] Create Target directory now: \\n\\n(No=Create later, Cancel=Skip line)\\n\\nT:\\B => ";
  // The expected lines when the target T:\B is created at the question. The folder then exists
  // before the preview, so no "New Target Directory" line and no "[-" line appear.
  const std::vector<std::string> job_b = {"0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u ==",
                                          "1|=[S:\\A\t >> T:\\B", "1|+-a.txt\t >> "};
  // Takes head by value, appends tail and returns the joined list, so a case can build its
  // expected lines from two parts.
  const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // NoToAll answers the third identical question without showing it, and every one of the three
  // lines is still reported. For the target question Yes creates the folder now, No plans it for
  // later, Cancel skips the line and Abort breaks. With /p, quiet mode 1 skips creating the
  // target, and quiet mode 0 asks. Drive Q: is not in the drive table, so both the source side and
  // the target side report it as not ready.
  RunCases({
      {"source missing: No skips, No to All is not asked again",
       {"S:\\M\\*.* > T:\\x /u", "S:\\M\\*.* > T:\\x /u", "S:\\M\\*.* > T:\\x /u"},
       0,
       {Answer::kNo, Answer::kNoToAll},
       {},
       {"0|#-# WARNING: Source Directory not found: S:\\M", "0|#-# WARNING: Source Directory not found: S:\\M",
        "0|#-# WARNING: Source Directory not found: S:\\M", "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 3"},
       {std::string(kAskSource) + "no", std::string(kAskSource) + "notoall"},
       false},
      {"source missing: Abort breaks",
       {"S:\\M\\*.* > T:\\x /u", "S:\\A\\*.* > T:\\x /u"},
       1,
       {Answer::kAbort},
       {},
       {"0|#-# WARNING: Source Directory not found: S:\\M", "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1"},
       {std::string(kAskSource) + "abort"},
       true},
      {"source missing: quiet mode 2 creates it without asking, and says so",
       {"S:\\M\\*.* > T:\\B /u"},
       2,
       {},
       {},
       {"0|#-WARNING: Quietmode Max may overwrite system and drive root files, use system folders",
        "0|#-# WARNING: Source Directory not found, created empty: S:\\M",
        "0|#-New Target Directory: T:\\B", "0|# == Update (backup) - S:\\M\\*.*\t >  T:\\B  /u ==",
        "1|=[S:\\M\t >> T:\\B", "0|[-S:\\M\t >> T:\\B", "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 3"},
       {},
       false},
      {"target missing, quiet mode 0: Yes creates it now",
       {"S:\\A\\*.* > T:\\B /u"},
       0,
       {Answer::kYes},
       {},
       job_b,
       {std::string(kAskTarget) + "yes"},
       false},
      {"target missing, quiet mode 0: No creates it later, Cancel skips, Abort breaks",
       {"S:\\A\\*.* > T:\\B /u", "S:\\A\\*.* > T:\\B /u", "S:\\A\\*.* > T:\\B /u", "S:\\A\\*.* > T:\\B /u"},
       0,
       {Answer::kNo, Answer::kCancel, Answer::kAbort},
       {},
       {"0|#-New Target Directory: T:\\B", "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u ==",
        "1|=[S:\\A\t >> T:\\B", "1|[-S:\\A\t >> T:\\B", "1|+-a.txt\t >> ",
        "0|#-# WARNING Skip create Target Directory: T:\\B", "0|#-# WARNING Skip create Target Directory: T:\\B",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 3"},
       {std::string(kAskTarget) + "no", std::string(kAskTarget) + "cancel", std::string(kAskTarget) + "abort"},
       true},
      {"target missing with /p: skipped in quiet mode 1, asked in quiet mode 0",
       {"S:\\A\\*.* > T:\\B /up"},
       1,
       {},
       {},
       {"0|#-SKIPPED creating Target dir. (/p option): T:\\B", "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1"},
       {},
       false},
      {"target missing with /p, quiet mode 0",
       {"S:\\A\\*.* > T:\\B /up"},
       0,
       {Answer::kCancel},
       {},
       {"0|#-# WARNING Skip create Target Directory: T:\\B", "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1"},
       {std::string(kAskTarget) + "cancel"},
       false},
      {"drives not ready: quiet mode 0 asks, 1 skips",
       {"Q:\\A\\*.* > T:\\B /u", "S:\\A\\*.* > Q:\\B /u"},
       0,
       {Answer::kOk, Answer::kCancel},
       {},
       {"0|#-SKIPPED: Source drive not ready: Q:\\   ", "0|#-SKIPPED: Target drive not ready: Q:\\   ",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 2"},
       {"[Korvu question] #-SKIPPED: Source drive not ready: Q:\\   \\n\\nContinue ? => ok",
        "[Korvu question] #-SKIPPED: Target drive not ready: Q:\\   \\n\\nContinue ? => cancel"},
       true},
      {"drives not ready, quiet mode 1",
       {"Q:\\A\\*.* > T:\\B /u", "S:\\A\\*.* > Q:\\B /u", "S:\\A\\*.* > T:\\B /u"},
       1,
       {},
       {},
       with({"0|#-SKIPPED: Source drive not ready: Q:\\   ", "0|#-SKIPPED: Target drive not ready: Q:\\   ",
             "0|#-New Target Directory: T:\\B", "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u ==",
             "1|=[S:\\A\t >> T:\\B", "1|[-S:\\A\t >> T:\\B", "1|+-a.txt\t >> "},
            {"0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 3"}),
       {},
       false},
  });
}

// Lines that cannot run get the message of their fault, the rest of the
// list goes on, and nothing of a rejected line reaches the disk.
TEST_F(Interpreter, BadLines) {
  // A target path of 1<<20 characters. The report names the full byte count but quotes only the
  // start of the line followed by " ...".
  const std::string megabyte = "S:\\A\\*.* > T:\\" + std::string(1 << 20, 'x') + " /u";
  const std::string good = "S:\\A\\*.* > T:\\B /u";
  // Each bad line shows its own fault and the list continues. Errors in option groups, such as an
  // empty t=[] or a size without a valid range, go to error boxes without a to-do entry. Faults in
  // paths are both reported in a box and listed. The last line loses its arrow once rewritten, so
  // it is reported as invalid.
  RunCases({
      {"malformed line: OK skips it",
       {"garbage", "C:Work > D:", "$only text", "??x", good},
       1,
       {Answer::kOk, Answer::kOk, Answer::kOk, Answer::kOk},
       {},
       {"0|#-New Target Directory: T:\\B", "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u ==",
        "1|=[S:\\A\t >> T:\\B", "1|[-S:\\A\t >> T:\\B", "1|+-a.txt\t >> ",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1"},
       {"[Korvu question] Invalid batch line: \\n\\ngarbage\\n\\nSkip and continue ? => ok",
        "[Korvu question] Invalid batch line: \\n\\nC:Work > D:\\n\\nSkip and continue ? => ok",
        "[Korvu question] Invalid batch line: \\n\\n$only text\\n\\nSkip and continue ? => ok",
        "[Korvu question] Invalid batch line: \\n\\n??x\\n\\nSkip and continue ? => ok"},
       false},
      {"malformed line: Cancel breaks",
       {"garbage", good},
       1,
       {Answer::kCancel},
       {},
       {},
       {"[Korvu question] Invalid batch line: \\n\\ngarbage\\n\\nSkip and continue ? => cancel"},
       true},
      {"bad date and size groups, paths without a drive, no arrow after the rewriting",
       {"S:\\A\\*.* > T:\\B /u t=[]", "S:\\A\\*.* > T:\\B /u z=[100]", "S:\\A\\*.* > T:\\B /u z=[100-]",
        "S:\\A\\*.* > rel\\x /u", "S:\\A\\*.* <  /u", "S:\\>A < T:\\B /u"},
       1,
       {},
       {},
       {"0|#-SKIPPED: Invalid batch line paths  S:\\A\\*.* > rel\\x",
        "0|#-SKIPPED: Invalid batch line paths  \\*.* > S:\\A", "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 2"},
       {"[Korvu error] Skipped - No date given:  u t=[] => ok",
        "[Korvu error] Skipped - Invalid size on:  u z=[100] => ok",
        "[Korvu error] Skipped - Invalid size on:  u z=[100-] => ok",
        "[Korvu error] Invalid batch line paths  S:\\A\\*.* > rel\\x => ok",
        "[Korvu error] Invalid batch line paths  \\*.* > S:\\A => ok",
        "[Korvu error] Skipped - Invalid batch line: \\n\\nS:\\>A < T:\\B => ok"},
       false},
      {"a line of a megabyte is refused; the next line runs",
       {megabyte, good},
       1,
       {},
       {},
       {"0|#-SKIPPED: Batch line too long (" + std::to_string(megabyte.size()) + " bytes): S:\\A\\*.* > T:\\" +
            std::string(66, 'x') + " ...",
        "0|#-New Target Directory: T:\\B", "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u ==",
        "1|=[S:\\A\t >> T:\\B", "1|[-S:\\A\t >> T:\\B", "1|+-a.txt\t >> ",
        "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 2"},
       {},
       false},
  });
}

// The run's outcome: every job line is either run or skipped, whatever
// kept it from running; lines that are no jobs, and jobs a person chose not
// to run, are neither. The start of a run forgets the last run's outcome.
TEST_F(Interpreter, OutcomeCountsJobsRunAndSkipped) {
  const std::string good = "S:\\A\\*.* > T:\\B /u";
  struct OutcomeCase {
    const char* name;
    std::vector<std::string> lines;
    int quiet;
    std::vector<Answer> answers;
    int run;
    int skipped;
    // Defaults to false, so only the one case that cancels has to name it.
    bool broke = false;
  } cases[] = {
      {"a job that runs", {good, "# comment", "#' note", "$SRC=>S:\\A", "?=T"}, 1, {}, 1, 0},
      {"a line too long", {"S:\\A\\*.* > T:\\" + std::string(1 << 20, 'x') + " /u", good}, 1, {}, 1, 1},
      {"an invalid line skipped", {"garbage", good}, 1, {Answer::kOk}, 1, 1},
      {"an invalid line that ends the run", {"garbage", good}, 1, {Answer::kCancel}, 0, 1, true},
      {"a drive name not found", {"|nope|\\A\\*.* > T:\\x /u"}, 1, {}, 0, 1},
      {"bad options", {"S:\\A\\*.* > T:\\B /u t=[]"}, 1, {}, 0, 1},
      {"no arrow", {"S:\\>A < T:\\B /u"}, 1, {}, 0, 1},
      {"invalid paths", {"S:\\A\\*.* > rel\\x /u"}, 1, {}, 0, 1},
      {"restore location missing", {"S:\\A\\*.* > T:\\none /o"}, 1, {}, 0, 1},
      {"source and target drives not ready", {"Q:\\A\\*.* > T:\\B /u", "S:\\A\\*.* > Q:\\B /u"}, 1, {}, 0, 2},
      {"drive not ready, asked", {"Q:\\A\\*.* > T:\\B /u", good}, 0, {Answer::kOk, Answer::kNo}, 1, 1},
      {"a defined drive not ready is no job", {"?=Q", good}, 1, {}, 1, 0},
      {"source missing, not created", {"S:\\M\\*.* > T:\\x /u"}, 0, {Answer::kNo}, 0, 1},
      {"source missing, created because asked", {"S:\\M\\*.* > T:\\B /u"}, 0, {Answer::kYes, Answer::kNo}, 1, 0},
      {"source missing, created unasked", {"S:\\M\\*.* > T:\\B /u"}, 2, {}, 0, 1},
      {"target not created: /p", {"S:\\A\\*.* > T:\\B /up"}, 1, {}, 0, 1},
      {"target not created: a file in the way", {"S:\\A\\*.* > T:\\file\\B /u"}, 0, {Answer::kYes}, 0, 1},
      {"target not created: Cancel", {good}, 0, {Answer::kCancel}, 0, 1},
      {"target created later", {good}, 0, {Answer::kNo}, 1, 0},
      {"a job declined at its own question", {"S:\\A\\*.* > T:\\B /uy"}, 1, {Answer::kNo}, 0, 0},
      {"a segment declined", {"#'?Photos", good, "#'?."}, 1, {Answer::kNo}, 0, 0},
  };
  // "Skipped" counts every job line that ran no job for any reason. A line that is not a job, or a
  // job declined at its own question or by its segment, counts in neither total. In the cases, a
  // source created without asking in quiet mode 2 counts as skipped, while one created after a Yes
  // counts as run.
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Env e;
    // A plain file where a folder is needed, so "T:\file\B" cannot be created even after a Yes.
    e.t.dir.WriteFile("trg/file", "in the way");
    // Nonzero leftovers from an imagined earlier run. Exact expected counts, and a FailedLines of
    // 0, prove that starting a run resets the outcome.
    e.s.run.Outcome = {.JobsRun = 7, .JobsSkipped = 7, .FailedLines = 7};
    e.s.job.QuietMode = c.quiet;
    e.state.editor.lines = c.lines;
    e.t.host.answers.assign(c.answers.begin(), c.answers.end());
    ASSERT_TRUE(InterpretBatch(e.s, e.state, BatchKind::kList).started);
    EXPECT_EQ(e.t.host.unexpected_questions, 0);
    EXPECT_EQ(e.s.run.BreakFlag, c.broke);
    EXPECT_EQ(e.s.run.Outcome.JobsRun, c.run);
    EXPECT_EQ(e.s.run.Outcome.JobsSkipped, c.skipped);
    EXPECT_EQ(e.s.run.Outcome.FailedLines, 0);
    // One record per job line, run or skipped, each with its own share.
    ASSERT_EQ(e.s.run.Jobs.size(), static_cast<size_t>(c.run + c.skipped));
    int ran = 0;
    for (const app::JobRecord& job : e.s.run.Jobs) {
      ran += job.Ran ? 1 : 0;
      // Each record's own share holds that single job, either as run or as skipped, never both and
      // never neither.
      EXPECT_EQ(job.Share.Outcome.JobsRun + job.Share.Outcome.JobsSkipped, 1) << job.Line;
    }
    // Cross-checks the per-record Ran flags against the run total from the outcome.
    EXPECT_EQ(ran, c.run);
  }
}

// Kind "list" plans and touches nothing; kind "run" executes each job after
// its preview, and a second run finds nothing left to copy.
TEST_F(Interpreter, ListThenRunThenRunAgain) {
  Env e;
  e.s.job.QuietMode = 1;
  // The second target ends in "==". The preview expands it to the source's last folder, so T:\C\==
  // becomes T:\C\A.
  e.state.editor.lines = {"S:\\A\\*.* > T:\\B /u", "S:\\A\\*.* > T:\\C\\== /u"};

  ASSERT_TRUE(InterpretBatch(e.s, e.state, BatchKind::kList).started);
  EXPECT_EQ(e.Todo(), (std::vector<std::string>{
                          "0|#-New Target Directory: T:\\B", "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u ==",
                          "1|=[S:\\A\t >> T:\\B", "1|[-S:\\A\t >> T:\\B", "1|+-a.txt\t >> ",
                          "0|#-New Target Directory: T:\\C\\A",
                          "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\C\\A  /u ==", "1|=[S:\\A\t >> T:\\C\\A",
                          "1|[-S:\\A\t >> T:\\C\\A", "1|+-a.txt\t >> ",
                          "0|# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 2"}));
  // A preview must not create target folders, even though its lines announce them as new.
  EXPECT_FALSE(e.t.dir.Exists("trg/B"));
  EXPECT_FALSE(e.t.dir.Exists("trg/C"));

  // Runs each job after its preview. Executed lines end in state 0 with ">" markers, where the
  // preview showed "-" and state 1.
  RunBatch(e.s, e.state);
  EXPECT_EQ(e.Todo(), (std::vector<std::string>{
                          "0|#-New Target Directory: T:\\B", "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u ==",
                          "0|=[S:\\A\t >> T:\\B", "0|[>S:\\A\t >> T:\\B", "0|+>a.txt\t >> ",
                          "0|#-New Target Directory: T:\\C\\A",
                          "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\C\\A  /u ==", "0|=[S:\\A\t >> T:\\C\\A",
                          "0|[>S:\\A\t >> T:\\C\\A", "0|+>a.txt\t >> ", "0|# == RUN done!"}));
  EXPECT_EQ(e.t.dir.ReadFile("trg/B/a.txt"), "a");
  EXPECT_EQ(e.t.dir.ReadFile("trg/C/A/a.txt"), "a");
  EXPECT_TRUE(e.t.host.status[1].starts_with("# BATCH RUN done! Del. files: 0, dirs: 0,  Time: "));
  EXPECT_TRUE(e.t.host.status[1].ends_with(" # WARNINGS: 2"));

  // Both copies are now current, so only the job headers and the closing line remain, and no file
  // is copied.
  RunBatch(e.s, e.state);
  EXPECT_EQ(e.Todo(), (std::vector<std::string>{"0|# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /u ==",
                                                 "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\C\\A  /u ==",
                                                 "0|# == RUN done!"}));
  EXPECT_EQ(e.s.run.CopiedFiles, 0);
  EXPECT_EQ(e.t.host.unexpected_questions, 0);
}

// A mirror whose source had to be created just now deletes nothing: its
// deletion lines are planned disabled.
TEST_F(Interpreter, MirrorFromCreatedSourceDeletesNothing) {
  Env e;
  // A surplus file in the mirror target. It must survive because the source is created empty by
  // this run.
  e.t.dir.WriteFile("trg/B/old.txt", "keep me");
  e.state.editor.lines = {"S:\\M\\*.* > T:\\B /ms"};
  // Yes to creating the missing source S:\M. QuietMode keeps its default, and the Boxes check
  // below requires that this is the only box shown.
  e.t.host.answers = {Answer::kYes};
  RunBatch(e.s, e.state);
  EXPECT_EQ(e.Todo(), (std::vector<std::string>{
                          "0|# == Mirror - S:\\M\\*.*\t >  T:\\B  /ms ==",
                          "0|#-WARNING: Source dir. did not exist - target deletions disabled: S:\\M",
                          "0|#-WARNING: MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES!", "0|=[S:\\M\t >> T:\\B",
                          "0|*_## delete target file\t >> old.txt", "0|# == RUN done!"}));
  EXPECT_EQ(e.Boxes(), (std::vector<std::string>{"[Warning] Source Directory not found: \\n\\nS:\\M\\n\\n"
                                                 "(No=Skip line)\\n\\nCreate directory ? => yes"}));
  EXPECT_TRUE(e.t.dir.Exists("src/M"));
  // The deletion line was planned disabled, so the file and its content are untouched.
  EXPECT_EQ(e.t.dir.ReadFile("trg/B/old.txt"), "keep me");
}

// The closing text counts the deletions the run carried out: not those
// planned unchecked, and not those of an earlier run.
TEST_F(Interpreter, DoneTextCountsDeletionsCarriedOut) {
  Env e;
  e.s.job.QuietMode = 1;
  // With this off, a surplus folder that still holds files is not deleted. Only the empty surplus
  // folder goes, which gives the "dirs: 1" count.
  e.s.job.DelNonEmptyDirsMir = false;
  e.t.dir.WriteFile("trg/M/old.txt", "surplus");
  e.t.dir.WriteFile("trg/M/full/x.txt", "in a surplus folder that is not empty");
  e.t.dir.MakeDir("trg/M/empty");
  e.state.editor.lines = {"S:\\A\\*.* > T:\\M /ms"};
  // Mirrors S:\A into T:\M, which holds one surplus file, one empty surplus folder and one
  // non-empty surplus folder.
  RunBatch(e.s, e.state);
  EXPECT_FALSE(e.t.dir.Exists("trg/M/old.txt"));
  EXPECT_FALSE(e.t.dir.Exists("trg/M/empty"));
  EXPECT_TRUE(e.t.dir.Exists("trg/M/full/x.txt"));
  EXPECT_TRUE(e.t.host.status[1].starts_with("# BATCH RUN done! Del. files: 1, dirs: 1,  Time: "))
      << e.t.host.status[1];
  EXPECT_EQ(e.s.run.Outcome.DeletedFiles, 1);
  EXPECT_EQ(e.s.run.Outcome.DeletedDirs, 1);

  // Again: only the unchecked folder deletion is planned, and nothing goes.
  RunBatch(e.s, e.state);
  EXPECT_TRUE(e.t.host.status[1].starts_with("# BATCH RUN done! Del. files: 0, dirs: 0,  Time: "))
      << e.t.host.status[1];
  EXPECT_EQ(e.s.run.Outcome.DeletedDirs, 0);
  EXPECT_TRUE(e.t.dir.Exists("trg/M/full/x.txt"));
}

// Every dated job of one run writes into a folder of the same name, made
// from the run's start time.
TEST_F(Interpreter, DatedJobsShareTheRunsFolderName) {
  Env e;
  e.s.job.QuietMode = 1;
  // /d names the dated folder with date and time, while /d4 uses the date alone. Both come from
  // the one start time.
  e.state.editor.lines = {"S:\\A\\*.* > T:\\D1 /d", "S:\\A\\*.* > T:\\D2 /d4"};
  RunBatch(e.s, e.state);
  EXPECT_EQ(e.t.dir.ReadFile("trg/D1/[2024-05-11_12-00-00]/a.txt"), "a");
  EXPECT_EQ(e.t.dir.ReadFile("trg/D2/[2024-05-11]/a.txt"), "a");
  // After the run this holds the name of the last dated job, the date-only form of /d4.
  EXPECT_EQ(e.s.run.DateFolderName, "2024-05-11");
  // The date format of the window is put back.
  EXPECT_EQ(e.s.job.DirDateNameFormat, 0);
}

// A drive whose folder is an empty mount point (its disk is not plugged
// in) is not ready: a mirror to it does not write onto the system disk, a
// mirror from it does not empty the backup, and both jobs count as
// skipped.
TEST_F(Interpreter, EmptyMountPointIsADriveNotReady) {
  Env e;
  e.t.dir.MakeDir("mnt");
  e.t.dir.WriteFile("trg/B/keep.txt", "keep me");
  // The mount table lists only the root file system, so the folder behind U: is not mounted.
  e.t.dir.WriteFile("mountinfo", "27 1 0:99 / / rw - ext4 rootdisk rw\n");
  // The fstab entry names the folder as a mount point, so the empty folder is recognised as a disk
  // that is not plugged in.
  e.t.dir.WriteFile("fstab", "LABEL=USB " + e.t.dir.Posix("mnt") + " ext4 noauto,nofail 0 2\n");
  // Reloads the drive table with U: mapped to that folder and the two files above as the mount
  // sources.
  e.t.drives.Load({{"S", e.t.dir.Posix("src")}, {"T", e.t.dir.Posix("trg")}, {"U", e.t.dir.Posix("mnt")}}, {},
                  {e.t.dir.Posix("mountinfo"), e.t.dir.Posix("fstab"), "", {}});
  e.s.job.QuietMode = 1;
  // The first line mirrors onto U:, the second mirrors from U: onto the backup. Both must be
  // refused before anything is planned.
  e.state.editor.lines = {"S:\\A\\*.* > U:\\B /ms", "U:\\*.* > T:\\B /ms"};
  RunBatch(e.s, e.state);
  EXPECT_EQ(e.Todo(), (std::vector<std::string>{"0|#-SKIPPED: Target drive not ready: U:\\   ",
                                                 "0|#-SKIPPED: Source drive not ready: U:\\   ", "0|# == RUN done!"}));
  EXPECT_EQ(e.s.run.Outcome.JobsSkipped, 2);
  EXPECT_EQ(e.t.dir.ReadFile("trg/B/keep.txt"), "keep me");
  // rmdir only succeeds on an empty folder, so this proves that no file or folder was written into
  // the mount point.
  EXPECT_EQ(rmdir(e.t.dir.Posix("mnt").c_str()), 0);  // nothing was written into the mount point
}

// A job whose target another run holds is skipped and counted; the other
// jobs of the list run.
TEST_F(Interpreter, TargetInUseByAnotherRunIsSkipped) {
  Env e;
  e.t.dir.MakeDir("trg/B");
  // Stands in for another run that holds trg/B. Lock must succeed before the run starts, or the
  // test would check nothing.
  sys::TargetLock other_run;
  ASSERT_EQ(other_run.Lock(e.t.dir.Posix("trg/B")), sys::TargetLock::Status::kLocked);
  e.s.job.QuietMode = 1;
  e.state.editor.lines = {"S:\\A\\*.* > T:\\B /u", "S:\\A\\*.* > T:\\C /u"};
  RunBatch(e.s, e.state);
  EXPECT_EQ(e.Todo(), (std::vector<std::string>{
                          "0|#-SKIPPED: Target in use by another Korvu run: T:\\B", "0|#-New Target Directory: T:\\C",
                          "0|# == Update (backup) - S:\\A\\*.*\t >  T:\\C  /u ==", "0|=[S:\\A\t >> T:\\C",
                          "0|[>S:\\A\t >> T:\\C", "0|+>a.txt\t >> ", "0|# == RUN done!"}));
  EXPECT_EQ(e.s.run.Outcome.JobsSkipped, 1);
  EXPECT_FALSE(e.t.dir.Exists("trg/B/a.txt"));
  EXPECT_EQ(e.t.dir.ReadFile("trg/C/a.txt"), "a");

  // Once the other run has ended, the job runs; the lock has gone with it.
  other_run.Release();
  e.state.editor.lines = {"S:\\A\\*.* > T:\\B /u"};
  RunBatch(e.s, e.state);
  EXPECT_EQ(e.t.dir.ReadFile("trg/B/a.txt"), "a");
  // Re-locking succeeds only if the finished run released its own lock on trg/B.
  ASSERT_EQ(other_run.Lock(e.t.dir.Posix("trg/B")), sys::TargetLock::Status::kLocked);
}

TEST_F(Interpreter, RefusesToStart) {
  Env e;
  // With no editor lines at all, the start is refused with an information box.
  EXPECT_FALSE(InterpretBatch(e.s, e.state, BatchKind::kRun).started);
  EXPECT_EQ(e.Boxes(), (std::vector<std::string>{"[Korvu information] Batch command list is empty ! => ok"}));

  // Busy: the busy question is asked and nothing starts.
  Env busy;
  busy.state.editor.lines = {"S:\\A\\*.* > T:\\B /u"};
  // Busy is set by hand, as if another run were active. The single Yes answers the busy question,
  // yet no to-do line and no target folder may appear.
  busy.s.run.Busy = true;
  busy.t.host.answers = {Answer::kYes};
  RunBatch(busy.s, busy.state);
  EXPECT_TRUE(busy.s.todo.empty());
  EXPECT_FALSE(busy.t.dir.Exists("trg/B"));
}

// "Batch Run" records the execution in the usage log, but not after a
// break; the caption shows the summary either way.
TEST_F(Interpreter, BatchRunUpdatesTheUsageLog) {
  Env e;
  // The usage log starts with only the general section and the setting switched on.
  e.t.dir.WriteFile("data/Korvu.ini", "[Korvu]\r\nSaveLastExecDate=1\r\n");
  e.s.locations.CurrentBatchPath = e.s.locations.BatchDir + "\\daily.bal";
  e.state.SaveLastExecDate = 1;
  e.s.job.QuietMode = 1;
  // The section name is the batch path with its first two characters dropped.
  const std::string section = "[" + e.s.locations.CurrentBatchPath.substr(2) + "]";

  e.state.editor.lines = {"garbage"};
  // Cancel at the invalid-line question breaks the run, so no usage section may be written.
  e.t.host.answers = {Answer::kCancel};
  RunBatch(e.s, e.state);
  EXPECT_TRUE(e.s.run.BreakFlag);
  EXPECT_EQ(e.t.dir.ReadFile("data/Korvu.ini").find(section), std::string::npos);
  // The caption still shows the batch path even after a break.
  EXPECT_EQ(e.t.host.caption, " Korvu - " + e.s.locations.CurrentBatchPath + "  ");

  e.state.editor.lines = {"S:\\A\\*.* > T:\\B /u"};
  RunBatch(e.s, e.state);
  EXPECT_FALSE(e.s.run.BreakFlag);
  // A finished run appends a section with the run's date and a copied-kB total. Line ends stay
  // CRLF, as in the rest of the file.
  EXPECT_EQ(e.t.dir.ReadFile("data/Korvu.ini"),
            "[Korvu]\r\nSaveLastExecDate=1\r\n" + section + "\r\nLastExecDate=2024-05-11\r\nTotCopykByte=0\r\n");
  // The caption carries the same date, a days-ago count of 0 and the kB total.
  EXPECT_EQ(e.t.host.caption,
            " Korvu - " + e.s.locations.CurrentBatchPath + "  2024-05-11 (   0 days ago)/int. 0  kB: 0");
}

// A run that skipped a job keeps the list overdue: its date stays.
TEST_F(Interpreter, SkippedJobWritesNoUsageDate) {
  Env e;
  e.t.dir.WriteFile("data/Korvu.ini", "[Korvu]\r\nSaveLastExecDate=1\r\n");
  e.s.locations.CurrentBatchPath = e.s.locations.BatchDir + "\\daily.bal";
  e.state.SaveLastExecDate = 1;
  e.s.job.QuietMode = 1;
  // The second line uses Q:, which is not in the drive table, so that job is skipped while the
  // first job copies.
  e.state.editor.lines = {"S:\\A\\*.* > T:\\B /u", "Q:\\A\\*.* > T:\\C /u"};
  RunBatch(e.s, e.state);
  EXPECT_FALSE(e.s.run.BreakFlag);
  EXPECT_EQ(e.t.dir.ReadFile("trg/B/a.txt"), "a");
  EXPECT_EQ(e.s.run.Outcome.JobsRun, 1);
  EXPECT_EQ(e.s.run.Outcome.JobsSkipped, 1);
  // The log is left byte for byte as it was, even though one job ran.
  EXPECT_EQ(e.t.dir.ReadFile("data/Korvu.ini"), "[Korvu]\r\nSaveLastExecDate=1\r\n");
}

// Each job of a list that leaves hidden entries out writes its own note;
// a job line with "j" lists them and writes none. Lines written the POSIX
// way run as their drive form.
TEST_F(Interpreter, HiddenNotePerJobAndPosixLines) {
  Env e;
  // Two dot entries in the source: a file, and a folder holding a file.
  e.t.dir.WriteFile("src/A/.profile", "p", 1700000000);
  e.t.dir.WriteFile("src/A/.ssh/id", "k", 1700000000);
  e.s.job.QuietMode = 1;
  // The middle line is written with POSIX paths and option j. The other two lines leave hidden
  // entries out, and the third also has s.
  e.state.editor.lines = {"S:\\A\\*.* > T:\\B /u", e.t.dir.Posix("src/A") + "/*.* > " + e.t.dir.Posix("trg/C") + " /uj",
                          "S:\\A\\*.* > T:\\D /us"};
  ASSERT_TRUE(InterpretBatch(e.s, e.state, BatchKind::kList).started);
  std::vector<std::string> notes;
  for (const std::string& line : e.Todo()) {
    if (line.find("#-NOTE") != std::string::npos) notes.push_back(line);
  }
  const std::string tail = " (names beginning with \".\") not listed - to include them use option /j "
                           "(\"List system+hidden too\")";
  // One note for each job without j, with different counts for the two jobs. The j job writes no
  // note.
  EXPECT_EQ(notes, std::vector<std::string>({"0|#-NOTE: 1 hidden entry" + tail, "0|#-NOTE: 2 hidden entries" + tail}));
  const std::vector<std::string> lines = e.Todo();
  // The j job lists the dot file, and its POSIX source appears in the listing as S:\A.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1|+-.profile\t >> "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1|=[S:\\A\t >> T:\\C"), lines.end());
}

}  // namespace
}  // namespace korvu::batch
