#include "model/todo_list.h"

#include <gtest/gtest.h>

#include <string>

namespace korvu::model {
namespace {

TEST(TodoGrammar, FieldsAndArrows) {
  struct Case {
    const char* line;
    char kind;
    char code;
    const char* left;
    const char* arrow;
    const char* right;
  } cases[] = {
      {"=[C:\\Data\t >> D:\\Bak", '=', '[', "C:\\Data", " >> ", "D:\\Bak"},
      {"=|D:\\Bak\t >> C:\\Data", '=', '|', "D:\\Bak", " >> ", "C:\\Data"},
      {"+-report.doc\t >> ", '+', '-', "report.doc", " >> ", ""},
      {"+ a.txt\t >>-a.txt", '+', ' ', "a.txt", " >>-", "a.txt"},
      {"+@a.txt\t >>>a.txt", '+', '@', "a.txt", " >>>", "a.txt"},
      {"*_## delete target file\t >> x.tmp", '*', '_', "## delete target file", " >> ", "x.tmp"},
      {"[-C:\\Data\\New\t >> D:\\Bak\\New", '[', '-', "C:\\Data\\New", " >> ", "D:\\Bak\\New"},
      {"# == Update (backup) - C:\\a\\*.* > D:\\b ==", '#', ' ', "== Update (backup) - C:\\a\\*.* > D:\\b ==", "", ""},
      {"+-no tab >> x", '+', '-', "no tab >> x", "", ""},
      {"+-x\t>> y", '+', '-', "x", "", ""},  // no arrow after the tab
      {"+", '+', '\0', "", "", ""},
      {"", '\0', '\0', "", "", ""},
      {"+é名.txt\t >> ", '+', '\xC3', "名.txt", " >> ", ""},  // a character outside ASCII at position 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Kind(c.line), c.kind);
    EXPECT_EQ(Code(c.line), c.code);
    EXPECT_EQ(LeftField(c.line), c.left);
    EXPECT_EQ(Arrow(c.line), c.arrow);
    EXPECT_EQ(RightField(c.line), c.right);
    EXPECT_EQ(IsComment(c.line), c.kind == '#');
  }
  EXPECT_EQ(KindAndCode("+é名"), "+é");
  EXPECT_EQ(KindAndCode("#"), "#");
}

TEST(TodoGrammar, AbsoluteFields) {
  struct Case {
    const char* field;
    bool absolute;
  } cases[] = {
      {"C:\\Data", true},
      {"C:", false},
      {"\\\\nas\\docs\\a.txt", true},
      {"sub\\\\x", true},  // "\\" anywhere counts
      {"sub\\a.txt", false},
      {"a.txt", false},
      {"x:\\", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(IsAbsoluteField(c.field), c.absolute);
  }
}

TEST(TodoGrammar, VersionMarkerAndSetCode) {
  for (char c : std::string("@123456")) EXPECT_TRUE(IsVersionMarker(c)) << c;
  for (char c : std::string("07- >_*!^\"<")) EXPECT_FALSE(IsVersionMarker(c)) << c;

  struct Case {
    const char* line;
    char code;
    const char* expected;
  } cases[] = {
      {"+ a\t >> a", '@', "+@a\t >> a"},
      {"*_## delete target file\t >>-x", '3', "*3## delete target file\t >>-x"},
      {"+é名", '>', "+>名"},  // a multi-byte character is replaced whole
      {"+", '>', "+>"},
      {"", '>', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    SetCode(&line, c.code);
    EXPECT_EQ(line, c.expected);
  }
}

// What the preview saw of a line's files goes with the line when lines are
// inserted or erased above it and when its done mark is written, and no
// longer applies once its fields are edited or the list is cleared.
TEST(TodoSeen, FollowsItsLine) {
  PreviewSeen seen;
  seen.has_left = true;
  seen.left = {12, 34};
  const struct {
    const char* name;
    void (*change)(TodoList&);  // the line starts at index 1
    int index;                  // where it is after the change
    bool kept;
  } cases[] = {
      {"unchanged", [](TodoList&) {}, 1, true},
      {"a line inserted above", [](TodoList& l) { l.Insert(0, "# note"); }, 2, true},
      {"a line erased above", [](TodoList& l) { l.Erase(0); }, 0, true},
      {"done mark written", [](TodoList& l) { SetCode(&l[1].Text, '>'); }, 1, true},
      {"field edited", [](TodoList& l) { l[1].Text = "+-b.txt\t >> "; }, 1, false},
      {"list cleared and refilled", [](TodoList& l) { l.Clear(); l.Add("=[C:\\s\t >> C:\\t"); l.Add("+-a.txt\t >> "); },
       1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TodoList list;
    list.Add("=[C:\\s\t >> C:\\t");
    list.Add("+-a.txt\t >> ", kEnabled);
    list.SetSeen(1, seen);
    c.change(list);
    const std::optional<PreviewSeen> found = list.Seen(static_cast<size_t>(c.index));
    ASSERT_EQ(found.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(found->left, seen.left);
    }
  }
  TodoList loaded;
  loaded.Add("+-a.txt\t >> ", kEnabled);
  EXPECT_FALSE(loaded.Seen(0).has_value());
}

// A copy line's size is kept beside what the preview saw of its files, the
// same whether it equals one of their sizes or not, and whether it is set
// before or after them; a line without one has -1.
TEST(TodoSeen, CopyBytes) {
  PreviewSeen seen;
  seen.has_left = true;
  seen.left = {12, 34};
  seen.has_right = true;
  seen.right = {56, 78};
  TodoList list;
  list.Add("=[C:\\s\t >> C:\\t");
  for (const int64_t bytes : {int64_t{12}, int64_t{56}, int64_t{5'000'000'000}, int64_t{0}}) {
    SCOPED_TRACE(bytes);
    const size_t after = list.Add("+-a.txt\t >> ", kEnabled);
    list.SetSeen(after, seen);
    list.SetCopyBytes(after, bytes);
    const size_t before = list.Add("+-b.txt\t >> ", kEnabled);
    list.SetCopyBytes(before, bytes);
    list.SetSeen(before, seen);
    const size_t alone = list.Add("+-c.txt\t >> ", kEnabled);
    list.SetCopyBytes(alone, bytes);
    for (const size_t i : {after, before, alone}) EXPECT_EQ(list.CopyBytes(i), bytes);
    EXPECT_FALSE(list.Seen(alone).has_value());
    ASSERT_TRUE(list.Seen(before).has_value());
    EXPECT_EQ(list.Seen(before)->right, seen.right);
  }
  EXPECT_EQ(list.CopyBytes(0), -1);
  list.Insert(1, "# note");
  EXPECT_EQ(list.CopyBytes(2), 12);
}

}  // namespace
}  // namespace korvu::model
