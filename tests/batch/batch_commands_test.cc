/*
 * Drives the batch-list commands of a session end to end against a temporary folder: loading one
 * or several lists into the editor, opening and saving them in a chosen encoding, creating and
 * deleting lists, previewing then executing, running with failing copies, and handing a line's
 * settings to manual mode. Each case works through a fixture whose TestSession supplies the
 * folder, the drive map, fault injection and a host that records the caption, status fields,
 * message boxes and queued answers. BatchState holds the editor lines, and a BatchFileListView
 * mirrors the window's list of batch files, refreshed only when FollowCurrentBatch is called.
 */
#include "batch/batch_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/faulty_fs.h"
#include "support/test_session.h"
#include "support/todo_lines.h"

namespace korvu::batch {
namespace {

using app::Answer;

class BatchCommands : public ::testing::Test {
 protected:
  // Drive S holds one file, A\a.txt, and drive T an empty folder; the jobs below copy S:\A\*.*
  // into folders under T:.
  void SetUp() override {
    t.dir.WriteFile("src/A/a.txt", "a");
    t.dir.MakeDir("trg");
    t.drives.Set('S', t.dir.Posix("src"), "SOURCE", 3);
    t.drives.Set('T', t.dir.Posix("trg"), "BACKUP", 3);
  }
  // Paths are joined with a backslash under the session's batch folder, the same form
  // CurrentBatchPath and the FILE headers are compared against.
  std::string Batch(const std::string& name) const { return s.locations.BatchDir + "\\" + name; }
  // The to-do texts in order, so a case can check the last line a run added.
  std::vector<std::string> Todo() const { return testing::TodoTexts(s.todo); }

  testing::TestSession t;
  // A reference into t, so s and t.session are one session; t is declared first, so it is built
  // before this binds to it.
  app::Session& s = t.session;
  BatchState state;
  BatchFileListView files;  // as the window keeps it
};

TEST_F(BatchCommands, LoadSeveralListsIntoMulti) {
  // An indented stop line is left out of the merged text while the lines after it, such as "#
  // two", stay; the LF-only endings of three.bal load like CR LF.
  t.dir.WriteFile("data/batch/one.bal", "S:\\A\\*.* > T:\\1 /u\r\n## stop\r\n");
  t.dir.WriteFile("data/batch/two.bal", "  ## indented stop\r\n# two\r\n");
  t.dir.WriteFile("data/batch/three.bal", "S:\\A\\*.* > T:\\3 /u\n");
  s.todo.Add("old line");
  ASSERT_TRUE(LoadBatch(s, state, {Batch("one.bal"), Batch("two.bal"), Batch("three.bal")}));
  // Each list gets a blank line and a "# **** FILE:" header with its full path, in the order the
  // paths were passed.
  EXPECT_EQ(state.editor.lines,
            (std::vector<std::string>{"", "# **** FILE: " + Batch("one.bal"), "S:\\A\\*.* > T:\\1 /u", "",
                                      "# **** FILE: " + Batch("two.bal"), "# two", "",
                                      "# **** FILE: " + Batch("three.bal"), "S:\\A\\*.* > T:\\3 /u"}));
  // The merged text takes the name multi.bal in the batch folder, the caption follows it, and the
  // to-do line added before is cleared.
  EXPECT_EQ(s.locations.CurrentBatchPath, Batch("multi.bal"));
  EXPECT_EQ(t.host.caption, " Korvu - " + Batch("multi.bal"));
  EXPECT_TRUE(s.todo.empty());
  // The view lists the folder sorted by name, three.bal before two.bal, and selects nothing
  // because multi.bal has not been written.
  FollowCurrentBatch(s, &files);
  EXPECT_EQ(files.names, (std::vector<std::string>{"one.bal", "three.bal", "two.bal"}));
  EXPECT_EQ(files.selected, "");
  EXPECT_FALSE(t.dir.Exists("data/batch/multi.bal"));

  // Saved, it is a new file under that name in the batch folder.
  ASSERT_TRUE(SaveBatch(s, state, s.locations.CurrentBatchPath, BatchSaveEncoding::kDefault));
  EXPECT_TRUE(t.dir.Exists("data/batch/multi.bal"));
  FollowCurrentBatch(s, &files);
  EXPECT_EQ(files.selected, "multi.bal");
}

TEST_F(BatchCommands, UnicodeListOpensAndSavesBackAsUnicode) {
  state.editor.lines = {"# daily", "S:\\A\\*.* > T:\\B /us"};
  // A kUnicode save starts the file with a two-byte mark that the reopened list is later checked
  // for.
  ASSERT_TRUE(SaveBatch(s, state, Batch("daily.bal"), BatchSaveEncoding::kUnicode));
  const std::string unicode = t.dir.ReadFile("data/batch/daily.bal");
  ASSERT_EQ(unicode.substr(0, 2), "\xFF\xFE");

  state.editor.lines.clear();
  // OpenListedBatch takes a bare name from the file list and resolves it in the batch folder;
  // status field 1 then names the encoding it read.
  ASSERT_TRUE(OpenListedBatch(s, state, "daily.bal"));
  EXPECT_EQ(state.editor.lines, (std::vector<std::string>{"# daily", "S:\\A\\*.* > T:\\B /us"}));
  EXPECT_EQ(t.host.status[1], "Unicode");
  EXPECT_EQ(s.locations.CurrentBatchPath, Batch("daily.bal"));
  FollowCurrentBatch(s, &files);
  EXPECT_EQ(files.selected, "daily.bal");

  state.editor.lines.push_back("# more");
  state.editor.modified = true;
  // kDefault keeps the encoding the list was opened in, so the longer file still starts with the
  // same mark, and the save clears the modified flag.
  ASSERT_TRUE(SaveBatch(s, state, s.locations.CurrentBatchPath, BatchSaveEncoding::kDefault));
  EXPECT_FALSE(state.editor.modified);
  EXPECT_EQ(t.dir.ReadFile("data/batch/daily.bal").substr(0, 2), "\xFF\xFE");
  EXPECT_GT(t.dir.ReadFile("data/batch/daily.bal").size(), unicode.size());
}

TEST_F(BatchCommands, SaveFailureAndUnreadableLists) {
  state.editor.lines = {"# x"};
  // A folder that does not exist fails the save with one box naming the path, its trailing blanks
  // included.
  EXPECT_FALSE(SaveBatch(s, state, Batch("no such folder\\x.bal"), BatchSaveEncoding::kAnsi));
  ASSERT_EQ(t.host.boxes.size(), 1u);
  EXPECT_EQ(t.host.boxes[0].text, "Unable to save !\r\n\r\n" + Batch("no such folder\\x.bal") + "   ");

  // A binary file is refused with a message; the editor stays empty.
  t.dir.WriteFile("data/batch/image.bal", std::string("\x7f" "ELF\0\0\0", 7));
  // A refused file still returns true; the refusal shows only as the empty editor and a second box
  // titled "Korvu error" that names the file.
  ASSERT_TRUE(OpenListedBatch(s, state, "image.bal"));
  EXPECT_TRUE(state.editor.lines.empty());
  ASSERT_EQ(t.host.boxes.size(), 2u);
  EXPECT_EQ(t.host.boxes[1].title, "Korvu error");
  EXPECT_NE(t.host.boxes[1].text.find("image.bal"), std::string::npos);
}

TEST_F(BatchCommands, NewAndDelete) {
  t.dir.WriteFile("data/batch/old.bal", "# old\r\n");
  s.todo.Add("line");
  // A new list holds one placeholder line and is named New.bal without being written, and the
  // to-do list is emptied.
  ASSERT_TRUE(NewBatch(s, state));
  EXPECT_EQ(state.editor.lines, (std::vector<std::string>{"# - new -"}));
  EXPECT_EQ(s.locations.CurrentBatchPath, Batch("New.bal"));
  EXPECT_TRUE(s.todo.empty());
  EXPECT_FALSE(t.dir.Exists("data/batch/New.bal"));
  // With New.bal unwritten, the view still shows only old.bal.
  FollowCurrentBatch(s, &files);
  EXPECT_EQ(files.names, (std::vector<std::string>{"old.bal"}));

  // Delete asks first; No keeps the file.
  files.selected = "old.bal";
  // Answers are taken in turn: the first confirm gets No, so nothing is deleted, the second Yes.
  t.host.answers = {Answer::kNo, Answer::kYes};
  EXPECT_FALSE(DeleteBatchFile(s, state, &files));
  EXPECT_TRUE(t.dir.Exists("data/batch/old.bal"));
  s.job.UseRecycleBin = false;  // finally: the test must not fill the user's trash
  EXPECT_TRUE(DeleteBatchFile(s, state, &files));
  EXPECT_FALSE(t.dir.Exists("data/batch/old.bal"));
  // After the delete the view is refreshed, and the new list in the editor is left as it was.
  EXPECT_TRUE(files.names.empty());
  EXPECT_EQ(t.host.boxes[0].title, "Confirm");
  EXPECT_EQ(t.host.boxes[0].text, "Delete\r\n\r\n" + Batch("old.bal"));
  EXPECT_EQ(state.editor.lines, (std::vector<std::string>{"# - new -"}));
}

TEST_F(BatchCommands, PreviewThenExecute) {
  // Korvu.ini starts as a bare section header, so a written LastExecDate shows up as a change to
  // it.
  t.dir.WriteFile("data/Korvu.ini", "[Korvu]\r\n");
  s.locations.CurrentBatchPath = Batch("daily.bal");
  // With SaveLastExecDate on, a finished execution records LastExecDate in Korvu.ini.
  state.SaveLastExecDate = 1;
  s.job.QuietMode = 1;
  state.editor.lines = {"S:\\A\\*.* > T:\\B /u"};

  // An empty to-do list executes nothing and is not logged.
  ExecutePreviewedBatch(s, state);
  ASSERT_EQ(t.host.boxes.size(), 1u);
  EXPECT_EQ(t.host.boxes[0].text, "Nothing to do - You should Preview list first!   ");
  EXPECT_EQ(t.dir.ReadFile("data/Korvu.ini"), "[Korvu]\r\n");

  // Preview only fills the to-do list and gives the panel the preview colour; nothing is copied
  // until the execute step.
  PreviewBatch(s, state);
  EXPECT_EQ(t.host.panel_colour, app::PanelColour::kPreview);
  EXPECT_FALSE(t.dir.Exists("trg/B"));
  // Execution then creates T:\B, copies a.txt into it, writes LastExecDate and ends the to-do list
  // with the done note.
  ExecutePreviewedBatch(s, state);
  EXPECT_EQ(t.dir.ReadFile("trg/B/a.txt"), "a");
  EXPECT_NE(t.dir.ReadFile("data/Korvu.ini").find("LastExecDate="), std::string::npos);
  EXPECT_EQ(Todo().back(), "# == EXEC done!");
}

TEST_F(BatchCommands, RunWithCopyErrors) {
  s.job.QuietMode = 2;
  // Every copy of file data fails with EIO, so the run still ends, but its last to-do line reports
  // errors and the report is marked.
  t.faults.FailOn(testing::FsOp::kCopyData, EIO);
  state.editor.lines = {"S:\\A\\*.* > T:\\B /u"};
  RunBatch(s, state);
  ASSERT_FALSE(s.todo.empty());
  EXPECT_EQ(s.todo[s.todo.size() - 1].Text, "#-== RUN DONE WITH ERRORS (SEE REPORT)!");
  EXPECT_TRUE(s.report.error_mark);
}

TEST_F(BatchCommands, SettingsCopyToManual) {
  state.editor.lines = {"S:\\A\\*.* > T:\\B /us k=[*.tmp]"};
  s.job.QuietMode = 1;
  // The toggle flips a flag and reports it in status field 1; while on, interpreting the list
  // hands the first job's folders and filters to manual mode.
  ToggleSettingsToManual(s, state);
  EXPECT_EQ(t.host.status[1], "Settings copy to Manual mode = True");
  BatchRunResult result = InterpretBatch(s, state, BatchKind::kList);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.manual_left_dir, "S:\\A");
  EXPECT_EQ(result.manual_right_dir, "T:\\");  // T:\B does not exist yet: its parent
  // The k=[*.tmp] option lands in the job's exclude masks.
  EXPECT_EQ(s.job.ExcludeFileMasks, "*.tmp");

  // Toggled off, no manual folders are passed and the filters are reset to empty.
  ToggleSettingsToManual(s, state);
  result = InterpretBatch(s, state, BatchKind::kList);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.manual_left_dir, "");
  EXPECT_EQ(s.job.ExcludeFileMasks, "");  // filters reset
}

}  // namespace
}  // namespace korvu::batch
