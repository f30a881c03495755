#include "model/todo_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace korvu::model {
namespace {

TodoList MakeList(std::initializer_list<const char*> lines) {
  TodoList list;
  for (const char* line : lines) list.Add(line);
  return list;
}

TEST(TodoPaths, RecoversFullPaths) {
  const TodoList list = MakeList({
      "# == Mirror - C:\\Data\\*.* > D:\\Bak ==",             // 0
      "=[C:\\Data\t >> D:\\Bak",                               // 1
      "+-report.doc\t >> ",                                    // 2
      "+ sub\\a.txt  \t >>-b.txt",                             // 3
      "*_## delete target file\t >> old.tmp",                  // 4
      "*!## delete SRC (move)\t >> C:\\Data\\report.doc",      // 5
      "[-C:\\Data\\New\t >> D:\\Bak\\New",                     // 6
      "=|\\\\nas\\docs\t >> C:",                               // 7
      "+=x.txt\t >>>y.txt",                                    // 8
      "#-WARNING: size difference, same date: x.txt",          // 9
  });
  struct Case {
    int index;
    int search_from;
    const char* left;
    const char* right;
  } cases[] = {
      {2, 2, "C:\\Data\\report.doc", "D:\\Bak\\report.doc"},
      {2, -1, "report.doc", "report.doc"},
      {3, 3, "C:\\Data\\sub\\a.txt  ", "D:\\Bak\\b.txt"},  // the blanks before the tab are the name's
      {3, 1, "C:\\Data\\sub\\a.txt  ", "D:\\Bak\\b.txt"},  // execution passes the label's index
      {4, 4, "C:\\Data\\## delete target file", "D:\\Bak\\old.tmp"},
      {5, 5, "C:\\Data\\## delete SRC (move)", "C:\\Data\\report.doc"},  // absolute right field stays
      {6, 6, "C:\\Data\\New", "D:\\Bak\\New"},
      {1, 1, "C:\\Data", "D:\\Bak"},
      {8, 8, "\\\\nas\\docs\\x.txt", "C:\\y.txt"},
      {8, 100, "\\\\nas\\docs\\x.txt", "C:\\y.txt"},   // a search start past the end reads from the last line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(list[static_cast<size_t>(c.index)].Text);
    std::string error = "stale";
    EXPECT_EQ(GetLeftPath(list, c.index, c.search_from, &error), c.left);
    EXPECT_EQ(error, "");
    EXPECT_EQ(GetRightPath(list, c.index, c.search_from, &error), c.right);
    EXPECT_EQ(error, "");
  }
  // The left folder of the label above, with a trailing backslash.
  EXPECT_EQ(LeftPathOfText(list, "", 4), "C:\\Data\\");
  EXPECT_EQ(LeftPathOfText(list, "", 9), "\\\\nas\\docs\\");
}

// Every name the file system allows comes back exactly: the fields end at
// the tab in front of the arrow, nothing is trimmed, and an arrow text inside
// a name is part of the name.
TEST(TodoPaths, OddNamesComeBackExactly) {
  const TodoList list = MakeList({
      "=[C:\\Da >> ta \t >> D:\\B >>-ak.",          // 0: folders with arrows and a trailing blank or dot
      "+-b \t >> ",                                    // 1
      "+ b\t >> b",                                    // 2
      "*_## delete target file\t >> b ",               // 3
      "+ x >> y.txt\t >> x >> y.txt",                  // 4
      "+@a >>-b\t >> a >>-b",                          // 5
      "+-note.\t >> ",                                 // 6
      "+--dash\t >> ",                                 // 7
      "+ a > b\t >>>a > b",                            // 8
      "+-t\xEF\x9C\x89" "ab\t >> ",                        // 9: a tab in a name is carried as U+F709
      "*!##-erase SOURCE file\t >> C:\\Da >> ta \\foo ",  // 10
      "$_## delete target DIRECTORY\t >> D:\\B >>-ak.\\dir ",  // 11
      "[-C:\\Da >> ta \\dir \t >> D:\\B >>-ak.\\dir ",   // 12
      "+-   \t >> ",                                   // 13: blanks only
  });
  struct Case {
    int index;
    const char* left;
    const char* right;
  } cases[] = {
      {0, "C:\\Da >> ta ", "D:\\B >>-ak."},
      {1, "C:\\Da >> ta \\b ", "D:\\B >>-ak.\\b "},
      {2, "C:\\Da >> ta \\b", "D:\\B >>-ak.\\b"},
      {3, "C:\\Da >> ta \\## delete target file", "D:\\B >>-ak.\\b "},
      {4, "C:\\Da >> ta \\x >> y.txt", "D:\\B >>-ak.\\x >> y.txt"},
      {5, "C:\\Da >> ta \\a >>-b", "D:\\B >>-ak.\\a >>-b"},
      {6, "C:\\Da >> ta \\note.", "D:\\B >>-ak.\\note."},
      {7, "C:\\Da >> ta \\-dash", "D:\\B >>-ak.\\-dash"},
      {8, "C:\\Da >> ta \\a > b", "D:\\B >>-ak.\\a > b"},
      {9, "C:\\Da >> ta \\t\xEF\x9C\x89" "ab", "D:\\B >>-ak.\\t\xEF\x9C\x89" "ab"},
      {10, "C:\\Da >> ta \\##-erase SOURCE file", "C:\\Da >> ta \\foo "},
      {11, "C:\\Da >> ta \\## delete target DIRECTORY", "D:\\B >>-ak.\\dir "},
      {12, "C:\\Da >> ta \\dir ", "D:\\B >>-ak.\\dir "},
      {13, "C:\\Da >> ta \\   ", "D:\\B >>-ak.\\   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(list[static_cast<size_t>(c.index)].Text);
    std::string error = "stale";
    EXPECT_EQ(GetLeftPath(list, c.index, c.index, &error), c.left);
    EXPECT_EQ(error, "");
    EXPECT_EQ(GetRightPath(list, c.index, c.index, &error), c.right);
    EXPECT_EQ(error, "");
  }
  EXPECT_EQ(GetRightPath(list, 4, -1), "x >> y.txt");
  EXPECT_EQ(LeftPathOfText(list, "", 2), "C:\\Da >> ta \\");
}

// A line that has fields but leaves one empty names nothing on that side: it
// never stands for the label's folder (a deletion line would otherwise name
// the whole target folder).
TEST(TodoPaths, EmptyFieldNamesNothing) {
  const TodoList list = MakeList({
      "=[C:\\Data\t >> D:\\Bak",
      "$_## delete target DIRECTORY\t >> ",
      "*_## delete target file\t >> ",
      "+-\t >> ",
  });
  struct Case {
    int index;
    const char* left;
    const char* left_error;
    const char* right;
    const char* right_error;
  } cases[] = {
      {1, "C:\\Data\\## delete target DIRECTORY", "", "", "ERROR getDirR: "},
      {2, "C:\\Data\\## delete target file", "", "", "ERROR getDirR: "},
      {3, "", "ERROR getDirL: ", "", "ERROR getDirR: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(list[static_cast<size_t>(c.index)].Text);
    std::string error;
    EXPECT_EQ(GetLeftPath(list, c.index, c.index, &error), c.left);
    EXPECT_EQ(error, c.left_error);
    EXPECT_EQ(GetRightPath(list, c.index, c.index, &error), c.right);
    EXPECT_EQ(error, c.right_error);
  }
}

TEST(TodoPaths, MissingLabelReportsError) {
  const TodoList list = MakeList({
      "# == Update (backup) - C:\\a > D:\\b ==",
      "+-report.doc\t >> ",
      "*_## delete target file\t >> C:\\x\\old.tmp",
      "# no arrow",
  });
  struct Case {
    int index;
    int search_from;
    const char* left;
    const char* left_error;
    const char* right;
    const char* right_error;
  } cases[] = {
      {1, 1, "report.doc", "ERROR getDirL: report.doc", "report.doc", "ERROR getDirR: report.doc"},
      {1, -1, "report.doc", "", "report.doc", ""},
      {2, 2, "## delete target file", "ERROR getDirL: ## delete target file", "C:\\x\\old.tmp", ""},
      {3, 3, "", "ERROR getDirL: ", "", "ERROR getDirR: "},
      {7, 7, "", "ERROR getDirL: ", "", "ERROR getDirR: "},  // an index past the end reads as an empty line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index * 10 + c.search_from);
    std::string error;
    EXPECT_EQ(GetLeftPath(list, c.index, c.search_from, &error), c.left);
    EXPECT_EQ(error, c.left_error);
    EXPECT_EQ(GetRightPath(list, c.index, c.search_from, &error), c.right);
    EXPECT_EQ(error, c.right_error);
  }
  EXPECT_EQ(GetLeftPath(TodoList(), 0, 0), "");  // no list, no error holder: no crash
}

}  // namespace
}  // namespace korvu::model
