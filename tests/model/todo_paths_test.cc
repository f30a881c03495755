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
      {3, 3, "C:\\Data\\sub\\a.txt", "D:\\Bak\\b.txt"},
      {3, 1, "C:\\Data\\sub\\a.txt", "D:\\Bak\\b.txt"},  // execution passes the label's index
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
