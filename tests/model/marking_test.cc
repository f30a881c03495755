#include "model/marking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvu::model {
namespace {

// Two jobs; the first has a folder with a subfolder.
TodoList SampleList() {
  TodoList list;
  list.Add("# == Update (backup) - C:\\Data\\*.* > D:\\Bak ==", 0);  // 0
  list.Add("=[C:\\Data\t >> D:\\Bak", 1);                           // 1
  list.Add("+-new.doc\t >> ", 1);                                   // 2
  list.Add("+ upd.doc\t >> upd.doc", 1);                            // 3
  list.Add("#-VVV WARNING: size difference, same date: s.doc", 0);  // 4
  list.Add("+^s.doc\t >> s.doc", 0);                                // 5
  list.Add("*_## delete target file\t >> old.tmp", 1);              // 6
  list.Add("=[C:\\Data\\Sub\t >> D:\\Bak\\Sub", 1);                 // 7
  list.Add("[-C:\\Data\\Sub\\New\t >> D:\\Bak\\Sub\\New", 1);       // 8
  list.Add("+-x.doc\t >> ", 1);                                     // 9
  list.Add("# == Mirror - C:\\Src\\*.* > E:\\Dst ==", 0);           // 10
  list.Add("=[C:\\Src\t >> E:\\Dst", 1);                            // 11
  list.Add("+-y.doc\t >> ", 1);                                     // 12
  list.Add("$_## delete target DIRECTORY\t >> E:\\Dst\\Old", 0);    // 13
  list.Add("+*z.doc\t >> z.doc", 1);                                // 14
  return list;
}

// The states of all lines as digits, for whole-list comparisons.
std::string States(const TodoList& list) {
  std::string out;
  for (const TodoLine& line : list.lines()) out += static_cast<char>('0' + line.State);
  return out;
}

void SetStates(TodoList& list, std::string_view states) {
  for (size_t i = 0; i < list.size(); ++i) list[i].State = static_cast<uint8_t>(states[i] - '0');
}

TEST(Marking, SampleStates) { EXPECT_EQ(States(SampleList()), "011100111101101"); }

TEST(Marking, SelectedLines) {
  using Command = bool (*)(TodoList&, const std::vector<size_t>&);
  struct Case {
    const char* name;
    Command command;
    std::vector<size_t> selected;
    const char* states;
  } cases[] = {
      // "+-" is disabled instead of reversed; labels, comments and deletions keep their state.
      {"reverse", MarkSelectedReverse, {1, 2, 3, 4, 5, 6}, "010202111101101"},
      {"enable", MarkSelectedEnabled, {0, 1, 4, 5, 13, 99}, "011101111101111"},
      {"disable", MarkSelectedDisabled, {1, 3, 6, 7, 8}, "011000010101101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TodoList list = SampleList();
    EXPECT_TRUE(c.command(list, c.selected));
    EXPECT_EQ(States(list), c.states);
    EXPECT_FALSE(c.command(list, c.selected));  // nothing left to change
  }
}

TEST(Marking, DirectoryRangeEndsAtNextLabelOrJobHeader) {
  using Command = bool (*)(TodoList&, int);
  struct Case {
    const char* name;
    Command command;
    int current;
    const char* before;
    const char* after;
  } cases[] = {
      // Folder C:\Data: lines 2-6; the subfolder's label at 7 ends it.
      {"reverse", MarkDirReverse, 1, "011100111101101", "020202111101101"},
      {"enable", MarkDirEnabled, 1, "000000000000000", "011101100000000"},
      {"disable", MarkDirDisabled, 1, "111111111111111", "100010011111111"},
      // Folder C:\Data\Sub: lines 8-9; the next job's header ends it.
      {"disable sub", MarkDirDisabled, 7, "111111111111111", "111111100011111"},
      // The last folder runs to the end of the list.
      {"reverse last", MarkDirReverse, 11, "000000000001111", "000000000002012"},
      {"enable last", MarkDirEnabled, 11, "000000000000000", "000000000001111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TodoList list = SampleList();
    SetStates(list, c.before);
    EXPECT_TRUE(c.command(list, c.current));
    EXPECT_EQ(States(list), c.after);
  }
  // Not a label (a copy line, a job header), no current line, outside the list: nothing.
  for (int current : {9, 0, -1, 15}) {
    SCOPED_TRACE(current);
    TodoList list = SampleList();
    EXPECT_FALSE(MarkDirEnabled(list, current));
    EXPECT_FALSE(MarkDirDisabled(list, current));
    EXPECT_FALSE(MarkDirReverse(list, current));
    EXPECT_EQ(States(list), "011100111101101");
  }
}

TEST(Marking, JobEnableAndDisable) {
  TodoList list = SampleList();
  SetStates(list, "222222222222222");
  // Enabling: every line but the comments to 1, labels included; the header to 0.
  EXPECT_TRUE(MarkJobEnabled(list, 0));
  EXPECT_EQ(States(list), "011121111122222");
  // Disabling: every line of the job to 0, comments and labels included.
  SetStates(list, "222222222222222");
  EXPECT_TRUE(MarkJobDisabled(list, 0));
  EXPECT_EQ(States(list), "000000000022222");
  // The last job runs to the end of the list.
  SetStates(list, "000000000000000");
  EXPECT_TRUE(MarkJobEnabled(list, 10));
  EXPECT_EQ(States(list), "000000000001111");
  // Only a job header starts a job.
  for (int current : {1, 4, -1, 15}) {
    SCOPED_TRACE(current);
    EXPECT_FALSE(MarkJobEnabled(list, current));
    EXPECT_FALSE(MarkJobDisabled(list, current));
  }
  EXPECT_EQ(States(list), "000000000001111");
}

TEST(Marking, LinesOfType) {
  TodoList list = SampleList();
  list.Add("+-\xC3\xA9.doc\t >> ", 0);  // "+-é.doc"
  list.Add("+\xC3\xA9x\t >> ", 0);      // a character outside ASCII at position 2
  list.Add("+\xC3\xA9y\t >> ", 0);
  SetStates(list, "000000000000000000");
  // All new-file lines and no other copy line.
  EXPECT_TRUE(MarkTypeEnabled(list, 2));
  EXPECT_EQ(States(list), "001000000100100100");
  SetStates(list, "111111111111111111");
  EXPECT_TRUE(MarkTypeDisabled(list, 2));
  EXPECT_EQ(States(list), "110111111011011011");
  // Two-character prefixes compare whole characters.
  SetStates(list, "000000000000000000");
  EXPECT_TRUE(MarkTypeEnabled(list, 16));
  EXPECT_EQ(States(list), "000000000000000011");
  EXPECT_FALSE(MarkTypeEnabled(list, -1));
  EXPECT_FALSE(MarkTypeEnabled(list, 18));
}

TEST(Marking, LineReleaseDescribesLine) {
  struct Case {
    const char* line;
    uint8_t state;
    const char* panel0;
    const char* panel1;
    uint8_t state_after;
  } cases[] = {
      {"+-new.doc\t >> ", 2, "2: Copy file (new) from C:\\Data\\", ">> D:\\Bak\\new.doc", 1},
      {"+ upd.doc\t >> upd.doc", 2, "2: Copy file (refresh existing) from C:\\Data\\", ">> D:\\Bak\\upd.doc", 2},
      {"+@upd.doc\t >>-upd.doc", 1, "2: Copy file (and keep old version) from C:\\Data\\", ">> D:\\Bak\\upd.doc", 1},
      {"+3upd.doc\t >>-upd.doc", 1, "2: Copy file  from C:\\Data\\", ">> D:\\Bak\\upd.doc", 1},
      {"+\"c.doc\t >> c.doc", 1, "2: Copy file (different content) from C:\\Data\\", ">> D:\\Bak\\c.doc", 1},
      {"+*z.doc\t >> z.doc", 2, "2: Copy file (overwrite newer ?) from C:\\Data\\", ">> D:\\Bak\\z.doc", 2},
      {"+=z.doc\t >> z.doc", 1, "2: Copy file (identical) from C:\\Data\\", ">> D:\\Bak\\z.doc", 1},
      {"+^s.doc\t >> s.doc", 0, "2: Copy file (different size) from C:\\Data\\", ">> D:\\Bak\\s.doc", 0},
      {"+>done.doc\t >> done.doc", 0, "2: Copy file (executed) from C:\\Data\\", ">> D:\\Bak\\done.doc", 0},
      {"+<done.doc\t >> done.doc", 0, "2: Copy file (executed) from C:\\Data\\", ">> D:\\Bak\\done.doc", 0},
      {"+\xC3\xA9x.doc\t >> ", 1, "2: Copy file  from C:\\Data\\", ">> D:\\Bak\\x.doc", 1},
      {"*_## delete target file\t >> old.tmp", 2, "2: Delete file ", ">> D:\\Bak\\old.tmp", 1},
      {"*@## delete target file\t >>-old.tmp", 1, "2: Delete file", ">> D:\\Bak\\old.tmp", 1},
      {"*_## delete target file\t >> b ", 1, "2: Delete file ", ">> D:\\Bak\\b ", 1},  // the name ends in a blank
      {"+ x >> y\t >> x >> y", 1, "2: Copy file (refresh existing) from C:\\Data\\", ">> D:\\Bak\\x >> y", 1},
      {"*!##-erase SOURCE file\t >> C:\\Data\\a.txt", 2, "2: Delete file (source)", ">> C:\\Data\\a.txt", 1},
      {"$_## delete target DIRECTORY\t >> D:\\Bak\\Old", 2, "2: Delete surplus directory on target ",
       ">> D:\\Bak\\Old", 1},
      {"[-C:\\Data\\New\t >> D:\\Bak\\New", 2, "2: Create directory (new)", ">> D:\\Bak\\New", 1},
      {"=[C:\\Data\\Sub\t >> D:\\Bak\\Sub", 2, "2: Directory label (enable/ disable/ reverse all in Dir.) ",
       ">> D:\\Bak\\Sub", 2},
      {"#-VVV WARNING: x", 1, "2: Comment line (new)", "", 0},
      {"# == Update (backup) - C:\\a > D:\\b ==", 2, "2: Comment line", "", 0},
      {"#", 1, "2: Comment line ", "", 0},
      {"?odd", 1, "2: ? ", ">> D:\\Bak\\", 1},
      {"", 1, "2: ? ", ">> D:\\Bak\\", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TodoList list;
    list.Add("=[C:\\Data\t >> D:\\Bak", 1);
    list.Add(c.line, c.state);
    const LineReleaseResult r = LineRelease(list, 1, false, 1);
    EXPECT_TRUE(r.handled);
    EXPECT_TRUE(r.repaint);
    EXPECT_EQ(r.panel0, c.panel0);
    EXPECT_EQ(r.panel1, c.panel1);
    EXPECT_EQ(list[1].State, c.state_after);
    EXPECT_EQ(list[0].State, 1);
    EXPECT_EQ(r.run_dir_command, kDirNone);
    EXPECT_TRUE(r.report_lines.empty());
  }
}

TEST(Marking, LabelIconClickCarriesOverToFolder) {
  struct Case {
    uint8_t label_state;  // after the icon changed it
    DirCommand command;
    const char* states;
  } cases[] = {
      {1, kDirEnabled, "011101111101101"},
      {2, kDirReverse, "020202111101101"},
      {0, kDirDisabled, "000000011101101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label_state);
    TodoList list = SampleList();
    list[1].State = c.label_state;
    const LineReleaseResult r = LineRelease(list, 1, true, 1);
    EXPECT_EQ(r.run_dir_command, c.command);
    EXPECT_EQ(States(list), c.states);
    EXPECT_EQ(r.panel1, ">> D:\\Bak");
  }
  // A plain click on a label changes no other line.
  TodoList list = SampleList();
  list[1].State = 0;
  EXPECT_EQ(LineRelease(list, 1, false, 1).run_dir_command, kDirNone);
  EXPECT_EQ(States(list), "001100111101101");
}

TEST(Marking, LineReleaseSpecialCases) {
  TodoList list = SampleList();
  list[4].State = 1;
  // Several selected lines: only a repaint, no state correction.
  LineReleaseResult r = LineRelease(list, 4, false, 2);
  EXPECT_FALSE(r.handled);
  EXPECT_TRUE(r.repaint);
  EXPECT_EQ(r.panel0, "");
  EXPECT_EQ(list[4].State, 1);
  // No current line, an empty list: nothing.
  r = LineRelease(list, -1, false, 0);
  EXPECT_FALSE(r.handled || r.repaint);
  TodoList empty;
  r = LineRelease(empty, 0, false, 1);
  EXPECT_FALSE(r.handled || r.repaint);
  // A copy line with no label above it: the bare names and two report lines.
  TodoList orphan;
  orphan.Add("+-a.doc\t >> ", 1);
  r = LineRelease(orphan, 0, false, 1);
  EXPECT_EQ(r.panel0, "1: Copy file (new) from ");
  EXPECT_EQ(r.panel1, ">> a.doc");
  EXPECT_EQ(r.report_lines, (std::vector<std::string>{"ERROR getDirL: ", "ERROR getDirR: a.doc"}));
}

TEST(Marking, FindContinuesBelowLastHitAndRestarts) {
  const TodoList list = SampleList();
  TodoFind find;
  EXPECT_EQ(find.FindText, "#-");
  EXPECT_EQ(find.Next(list, find.FindText), 4);
  EXPECT_EQ(find.FindText, "#-");

  find.Start();
  std::vector<int> hits;
  for (int i = 0; i < 9; ++i) hits.push_back(find.Next(list, ".DOC"));
  // Case-insensitive; -1 is "No more found !  ", after which the search starts at the top.
  EXPECT_EQ(hits, (std::vector<int>{2, 3, 4, 5, 9, 12, 14, -1, 2}));
  EXPECT_EQ(find.LastFindText, ".DOC");

  // A different text starts at the top again.
  EXPECT_EQ(find.Next(list, "z.doc"), 14);
  EXPECT_EQ(find.Next(list, "UPD.doc"), 3);
  EXPECT_EQ(find.Next(list, "upd.doc"), 3);  // differs from the last text (case counts here), so from the top
  EXPECT_EQ(find.Next(list, "upd.doc"), -1);
  // "Find in To-do list ..." starts at the top.
  EXPECT_EQ(find.Next(list, "upd.doc"), 3);
  find.Start();
  EXPECT_EQ(find.Next(list, "upd.doc"), 3);
  EXPECT_EQ(find.FindPosition, 3);
  EXPECT_EQ(find.Next(list, ""), -1);
}

}  // namespace
}  // namespace korvu::model
