/*
 * Tests the commands that act on selected to-do lines: deleting files or folders into the trash,
 * renaming folders, opening and exploring through the file manager, and showing file properties.
 * The fixture builds a temporary sandbox with src, trg and trash folders and reaches it through
 * PosixFs. That is wrapped in FolderTrashFs, so any trash request becomes a rename into the
 * sandbox's trash folder. ScriptedHost gives the scripted answers and inputs in order and records
 * every box, input box and launch. Label() must come before the other lines, because their
 * relative names are resolved against the src and trg folders it names.
 */
#include "execute/selected_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/faulty_fs.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "support/todo_lines.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"
#include "sys/locale_format.h"
#include "sys/paths.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

using app::Answer;
using app::Buttons;
using testing::ScriptedHost;

// The desktop's trash of these tests: an entry sent there moves into the
// test's own "trash" folder (the real trash is never touched, and GIO's
// once-per-process view of the home folder plays no part).
class FolderTrashFs : public testing::FaultyFs {
 public:
  FolderTrashFs(sys::Fs& base, std::string trash) : FaultyFs(base), base_(base), trash_(std::move(trash)) {}
  // Takes the name after the last backslash, or the whole path if there is none. A set trash_error
  // is returned before anything is counted or moved. Otherwise the entry becomes trash\<n>-<name>;
  // the first "a.txt" becomes "1-a.txt", for example.
  sys::Error Trash(std::string_view path) override {
    const size_t slash = path.rfind('\\');
    const std::string name(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
    if (trash_error != 0) return trash_error;
    // Names in the trash are numbered, as the trash keeps entries of one name apart.
    ++trashed;
    return base_.Rename(path, trash_ + "\\" + std::to_string(trashed) + "-" + name, false);
  }
  // Counts the trash calls that got past trash_error, across a whole test.
  int trashed = 0;
  // When nonzero, every Trash call returns it and no file is touched.
  sys::Error trash_error = 0;  // a trash that fails

 private:
  sys::Fs& base_;
  std::string trash_;
};

struct SelectedActionsTest : ::testing::Test {
  SelectedActionsTest() {
    // The trash folder has to exist before any Trash rename can move an entry into it.
    for (const char* name : {"src", "trg", "trash"}) dir.MakeDir(name);
    session.job.UseRecycleBin = false;  // these commands trash all the same
  }

  // Gives the drive form of a path below the sandbox; an empty path gives the sandbox root.
  std::string D(std::string_view rel = {}) const { return dir.Drive(rel); }
  void Label() { session.todo.Add("=[" + D("src") + "\t >> " + D("trg"), model::kEnabled); }
  // Appends a line whose tab goes before the first " >>".
  size_t Add(std::string text, uint8_t state = model::kEnabled) {
    const size_t arrow = text.find(" >>");
    if (arrow != std::string::npos) text.insert(arrow, "\t");
    return session.todo.Add(std::move(text), state);
  }
  // Each entry reads "state|text", for example "1|+ a.txt\t >> a.txt".
  std::vector<std::string> Todo() const { return testing::TodoStatesAndTexts(session.todo); }
  std::vector<std::string> Report() const {
    std::vector<std::string> out;
    // Drops everything up to and including the first blank. A line without a blank is kept whole,
    // because npos + 1 wraps to 0.
    for (const std::string& line : session.report.lines) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }

  // Builds the expected question box: title "Confirm", a question icon, and the answer the script
  // gives. By default these are Yes/Cancel buttons answered with Yes.
  ScriptedHost::Box Confirm(std::string text, Buttons buttons = Buttons::kYesCancel, Answer answer = Answer::kYes) {
    return {"Confirm", std::move(text), buttons, app::Icon::kQuestion, Answer::kNone, answer};
  }
  // The expected error box: three blanks are added to the text, with an OK button and a warning
  // icon.
  ScriptedHost::Box Error(std::string text) {
    return {"Korvu error", std::move(text) + "   ", Buttons::kOk, app::Icon::kWarning, Answer::kNone, Answer::kOk};
  }

  testing::TempDir dir;
  ScriptedHost host;
  sys::DriveMap drives;
  sys::PosixFs posix{drives};
  FolderTrashFs fs{posix, dir.Drive("trash")};
  // The session uses fs, so all of its file operations go through FolderTrashFs.
  app::Session session{host, fs, drives};
};

TEST_F(SelectedActionsTest, DeletesSelectedFileLinesIntoTheTrash) {
  // UseRecycleBin is off in the fixture: these commands trash all the same.
  dir.WriteFile("src/a.txt", "a");
  dir.WriteFile("src/c.txt", "c");
  dir.WriteFile("trg/a.txt", "old a");
  Label();                                  // 0
  Add("+ a.txt >> a.txt");                  // 1
  Add("+-gone.txt >> ");                    // 2: no file any more
  Add("[-" + D("src\\d") + " >> " + D("trg\\d"));  // 3
  Add("#-VVV WARNING: x");                  // 4
  Add("+ c.txt >> c.txt", model::kReverse);  // 5, not selected
  host.answers = {Answer::kYes};

  DeleteSelectedFiles(session, {0, 1, 2, 3, 4}, LineSide::kLeft);

  EXPECT_EQ(host.boxes, (std::vector<ScriptedHost::Box>{
                            Confirm("5 LEFT file(s) to delete to Recycle bin.\r\n\r\nAre you sure ?")}));
  EXPECT_FALSE(dir.Exists("src/a.txt"));
  EXPECT_EQ(dir.ReadFile("trash/1-a.txt"), "a");
  EXPECT_EQ(dir.ReadFile("trg/a.txt"), "old a");
  EXPECT_TRUE(dir.Exists("src/c.txt"));
  // The trashed line and the line whose file is gone both become disabled (0). The label, the
  // folder line and the warning stay at 1, and the unselected reverse line keeps its 2.
  EXPECT_EQ(Todo(), (std::vector<std::string>{
                        "1|=[" + D("src") + "\t >> " + D("trg"),
                        "0|+ a.txt\t >> a.txt",
                        "0|+-gone.txt\t >> ",
                        "1|[-" + D("src\\d") + "\t >> " + D("trg\\d"),
                        "1|#-VVV WARNING: x",
                        "2|+ c.txt\t >> c.txt",
                    }));
  EXPECT_TRUE(session.report.lines.empty());
}

// A name that is another name with a blank after it, or that holds an
// arrow, is the entry the command acts on, never its neighbour.
TEST_F(SelectedActionsTest, DeletesExactlyTheNamedEntry) {
  struct Case {
    const char* line;  // the selected line below the label
    LineSide side;
    const char* trashed;  // below the sandbox
  } cases[] = {
      {"+ b \t >> b ", LineSide::kRight, "trg/b "},
      {"+ b\t >> b", LineSide::kRight, "trg/b"},
      {"+ x >> y\t >> x >> y", LineSide::kLeft, "src/x >> y"},
      {"+-note.\t >> ", LineSide::kRight, "trg/note."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The same seven names are written on both sides before each case, so an entry trashed in an
    // earlier case is back again.
    for (const char* name : {"b", "b ", "x", "x >> y", "y", "note", "note."}) {
      dir.WriteFile(std::string("src/") + name, name);
      dir.WriteFile(std::string("trg/") + name, name);
    }
    session.todo.Clear();
    Label();
    session.todo.Add(c.line, model::kEnabled);
    host.answers = {Answer::kYes};
    DeleteSelectedFiles(session, {1}, c.side);
    for (const char* side : {"src/", "trg/"}) {
      for (const char* name : {"b", "b ", "x", "x >> y", "y", "note", "note."}) {
        const std::string rel = std::string(side) + name;
        // Only the one entry named by the case may be gone. Its neighbour with a trailing blank, a
        // dot or an arrow must still be there.
        EXPECT_EQ(dir.Exists(rel), rel != c.trashed) << rel;
      }
    }
  }
  // Exactly one trash for each of the four cases.
  EXPECT_EQ(fs.trashed, 4);
  EXPECT_TRUE(session.report.lines.empty());
}

TEST_F(SelectedActionsTest, RightSideReportsATrashThatFailsAndCancelStops) {
  dir.WriteFile("trg/a.txt", "a");
  Label();
  Add("+ a.txt >> a.txt");

  // Cancel on the confirmation leaves the line enabled and trashes nothing.
  host.answers = {Answer::kCancel};
  DeleteSelectedFiles(session, {1}, LineSide::kRight);
  EXPECT_EQ(Todo()[1], "1|+ a.txt\t >> a.txt");
  EXPECT_EQ(fs.trashed, 0);

  host.boxes.clear();
  host.answers = {Answer::kYes};
  fs.trash_error = ENOTSUP;
  DeleteSelectedFiles(session, {1}, LineSide::kRight);
  EXPECT_EQ(host.boxes, (std::vector<ScriptedHost::Box>{
                            Confirm("1 RIGHT file(s) to delete to Recycle bin.\r\n\r\nAre you sure ?"),
                            Error("Unable to delete:\r\n\r\n" + D("trg\\a.txt"))}));
  EXPECT_EQ(dir.ReadFile("trg/a.txt"), "a");  // never deleted finally
  // Even though the trash failed and an error box was shown, the line is disabled.
  EXPECT_EQ(Todo()[1], "0|+ a.txt\t >> a.txt");
}

TEST_F(SelectedActionsTest, DeletesSelectedDirectories) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::vector<bool> gone;
    size_t questions;
  };
  // The answers are used in order: first the count confirmation, then one Yes/No/Cancel/All
  // question for each non-empty folder. With No, Yes, Yes, d1 is kept and d2 and d3 each ask their
  // own question, which makes four boxes.
  const Case cases[] = {
      {"All deletes every folder without more questions", {Answer::kYes, Answer::kAll}, {true, true, true}, 2},
      {"Cancel on the first folder deletes none", {Answer::kYes, Answer::kCancel}, {false, false, false}, 2},
      {"No passes one folder over", {Answer::kYes, Answer::kNo, Answer::kYes, Answer::kYes}, {false, true, true}, 4},
      {"No to the first question", {Answer::kCancel}, {false, false, false}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.todo.Clear();
    host.boxes.clear();
    Label();
    for (const char* name : {"d1", "d2", "d3"}) {
      dir.WriteFile(std::string("src/") + name + "/f", "x");
      Add(std::string("[ ") + name + " >> " + name);
    }
    // A folder line with nothing on disk, still counted in "4 DIRECTORIES".
    Add("[ missing >> missing");
    host.answers.assign(c.answers.begin(), c.answers.end());

    DeleteSelectedDirs(session, {1, 2, 3, 4});

    ASSERT_EQ(host.boxes.size(), c.questions) << ::testing::PrintToString(host.boxes);
    EXPECT_EQ(host.boxes[0], Confirm("4 DIRECTORIES to delete to Recycle bin.\r\n\r\nAre you sure ?",
                                     Buttons::kYesCancel, c.answers[0]));
    if (c.questions > 1) {
      EXPECT_EQ(host.boxes[1], Confirm("Delete non empty directory:\r\n\r\n" + D("src\\d1"), Buttons::kYesNoCancelAll,
                                       c.answers[1]));
    }
    for (size_t i = 0; i < 3; ++i) {
      const std::string name = "d" + std::to_string(i + 1);
      EXPECT_EQ(dir.Exists("src/" + name), !c.gone[i]) << name;
      // A deleted folder disables its line. A folder that is kept leaves its line enabled.
      EXPECT_EQ(session.todo[i + 1].State, c.gone[i] ? model::kDisabled : model::kEnabled) << name;
    }
    EXPECT_EQ(session.todo[4].State, model::kEnabled);  // no folder: passed over
    EXPECT_EQ(host.unexpected_questions, 0);
  }
}

TEST_F(SelectedActionsTest, RenamesTheLeftFolderAndAsksForTheRightOne) {
  dir.MakeDir("src/old");
  dir.MakeDir("trg/old");
  dir.MakeDir("src/only");
  Label();                       // 0
  Add("[ old >> old");           // 1: right folder exists
  Add("[ only >> only");         // 2: no right folder
  Add("$_## delete target DIRECTORY >> " + D("trg\\surplus"));  // 3
  dir.MakeDir("trg/surplus");
  // The box shown after each successful rename.
  const std::string renamed = "Renamed. \r\n\r\nDo [Preview] again !    ";

  host.inputs = {"new", "new right"};
  // The left folder is asked first, with its old name as the default. Because trg/old exists, a
  // second box asks about the right folder, with the new left name as its default.
  RenameSelectedDir(session, 1);
  EXPECT_EQ(host.input_boxes, (std::vector<ScriptedHost::Input>{
                                  {"Rename folder?", "Rename: old", "old", "new"},
                                  {"Rename also RIGHT folder?", "Rename: old", "new", "new right"}}));
  EXPECT_TRUE(dir.Exists("src/new"));
  EXPECT_TRUE(dir.Exists("trg/new right"));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, renamed);

  host.input_boxes.clear();
  host.inputs = {"only2"};
  // With no right folder, only one input box is asked.
  RenameSelectedDir(session, 2);
  EXPECT_EQ(host.input_boxes.size(), 1u);
  EXPECT_TRUE(dir.Exists("src/only2"));

  host.input_boxes.clear();
  host.inputs = {"kept"};
  // A "$_" delete-target line gives a full path, and the folder at that path is renamed.
  RenameSelectedDir(session, 3);
  EXPECT_EQ(host.input_boxes, (std::vector<ScriptedHost::Input>{
                                  {"Rename folder?", "Rename: surplus", "surplus", "kept"}}));
  EXPECT_TRUE(dir.Exists("trg/kept"));
  EXPECT_EQ(host.unexpected_questions, 0);

  // A name that is taken fails; the list itself never changes.
  host.boxes.clear();
  host.inputs = {"only2"};
  Add("[ new >> new");  // 4
  // src/new exists from the first rename, and the name "only2" is already taken, so only the error
  // box appears.
  RenameSelectedDir(session, 4);
  EXPECT_EQ(host.boxes, (std::vector<ScriptedHost::Box>{Error("Rename Error ! ")}));
  EXPECT_EQ(session.todo[1].Text, "[ old\t >> old");
}

TEST_F(SelectedActionsTest, OpensAndExploresThroughTheFileManager) {
  dir.WriteFile("src/sub/a.txt", "a");
  Label();                           // 0
  Add("+ sub\\a.txt >> sub\\a.txt");  // 1
  Add("[ sub >> sub");               // 2
  Add("# comment");                  // 3

  OpenSelectedFile(session, 1, LineSide::kLeft);
  // Gives the drive folder of the line's entry with a trailing backslash.
  EXPECT_EQ(ExploreFolderOf(session, 1, LineSide::kLeft, ""), D("src\\sub") + "\\");
  EXPECT_EQ(ExploreFolderOf(session, 2, LineSide::kRight, ""), D("trg") + "\\");  // missing: its folder part
  // A comment line names no folder, so the given default comes back. Index -1 gives an empty
  // string.
  EXPECT_EQ(ExploreFolderOf(session, 3, LineSide::kLeft, D("src")), D("src"));
  EXPECT_EQ(ExploreFolderOf(session, -1, LineSide::kLeft, ""), "");
  // A folder line opens the folder itself in the file manager.
  ExploreSelectedDir(session, 2, LineSide::kLeft, "");
  EXPECT_EQ(host.launches, (std::vector<std::vector<std::string>>{{"xdg-open", dir.Posix("src/sub/a.txt")},
                                                                   {"xdg-open", dir.Posix("src/sub")}}));

  // A path of 300 characters goes to the shell through its long form.
  const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f') + "/f.txt";
  dir.WriteFile("src/" + deep, "f");
  std::string field = deep;
  for (char& c : field) c = c == '/' ? '\\' : c;
  Add("+-" + field + " >> ");  // 4
  // Makes sure the drive form really reaches 300 characters before checking that the launch still
  // uses the full POSIX path.
  ASSERT_GE(sys::SpecLength(D("src\\" + field)), 300u);
  host.launches.clear();
  OpenSelectedFile(session, 4, LineSide::kLeft);
  ExploreSelectedDir(session, 4, LineSide::kLeft, "");
  EXPECT_EQ(host.launches,
            (std::vector<std::vector<std::string>>{{"xdg-open", dir.Posix("src/" + deep)},
                                                   {"xdg-open", dir.Posix("src/" + deep.substr(0, deep.rfind('/')))}}));
}

TEST_F(SelectedActionsTest, PropertiesOfACopyLine) {
  dir.WriteFile("src/a.txt", std::string(12345, 'x'), 1700000000);
  Label();
  Add("+ a.txt >> a.txt");
  Add("*_## delete target file >> a.txt");

  // A delete-target line gives no properties text, and ShowFileProperties then opens no box.
  EXPECT_EQ(FilePropertiesText(session, 2), "");
  ShowFileProperties(session, 2);
  EXPECT_TRUE(host.boxes.empty());

  std::tm local = sys::LocalTime(1700000000);
  const std::string date = sys::FormatDateTime("yyyy-mm-dd hh:nn:ss ", local);
  // The size uses thousands separators and is padded on the left to eight characters.
  const std::string size = sys::PadLeftToWidth(sys::FormatThousands(12345), 8);
  const std::string label = sys::VolumeLabelOf(drives, "C:\\");
  // Each side shows the volume label and the path, then the date and size. The right side shows
  // "Date: ? byte" because trg/a.txt does not exist.
  EXPECT_EQ(FilePropertiesText(session, 1),
            "[" + label + "]  \r\n" + D("src\\a.txt") + "  >>  \r\n\r\n[" + label + "]  \r\n" + D("trg\\a.txt") +
                "\r\n\r\nDate: " + date + " " + size + " byte  >>  \r\nDate: ? byte");
  ShowFileProperties(session, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Korvu");
}

TEST_F(SelectedActionsTest, RelativePathWithoutLabelIsReportedNotActedOn) {
  dir.WriteFile("a.txt", "a");
  Add("+ a.txt >> a.txt");
  host.answers = {Answer::kYes};
  // Without a label line, a.txt at the sandbox root is not touched. Both the delete and the open
  // only add an "ERROR getDirL:" report line.
  DeleteSelectedFiles(session, {0}, LineSide::kLeft);
  OpenSelectedFile(session, 0, LineSide::kLeft);
  EXPECT_EQ(fs.trashed, 0);
  EXPECT_TRUE(host.launches.empty());
  EXPECT_EQ(Report(), (std::vector<std::string>{"ERROR getDirL: a.txt", "ERROR getDirL: a.txt"}));
}

}  // namespace
}  // namespace korvu::execute
