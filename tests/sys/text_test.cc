#include "sys/text.h"

#include <gtest/gtest.h>

namespace korvu::sys {
namespace {

TEST(Text, ExtractAndCutBetween) {
  struct Case {
    const char* text;
    const char* start;
    const char* end;
    const char* value;
    const char* rest;  // the text after CutBetween
  } cases[] = {
      {"a k=[x,y] b", "k=[", "]", "x,y", "a  b"},
      {"[one] [two]", "[", "]", "one", " [two]"},
      {"x] [y", "[", "]", "", "x] [y"},           // end only before start
      {"a k=[x,y b", "k=[", "]", "", "a k=[x,y b"},  // no end mark: unchanged
      {"no marks", "[", "]", "", "no marks"},
      {"K=[x]", "k=[", "]", "", "K=[x]"},            // case-sensitive
      {"[]", "[", "]", "", ""},                      // empty value, found
      {"ä«ü»ö", "«", "»", "ü", "äö"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExtractBetween(c.text, c.start, c.end), c.value);
    std::string text = c.text;
    EXPECT_EQ(CutBetween(&text, c.start, c.end), c.value);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(Text, Replace) {
  struct Case {
    const char* find;
    const char* with;
    const char* text;
    const char* first_nocase;
    const char* all_case;
    const char* all_nocase;
  } cases[] = {
      {"ab", "X", "Ab ab AB", "X ab AB", "Ab X AB", "X X X"},
      {"a", "aa", "aAa", "aaAa", "aaAaa", "aaaaaa"},  // inserted text not searched again
      {"x", "y", "abc", "abc", "abc", "abc"},
      {"", "y", "abc", "abc", "abc", "abc"},           // empty find: unchanged
      {"ä", "-", "ÄäA", "-äA", "Ä-A", "--A"},          // non-ASCII case
      {"%DRIVE%", "E:", "%drive%\\x", "E:\\x", "%drive%\\x", "E:\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.find) + " in " + c.text);
    EXPECT_EQ(ReplaceFirstNoCase(c.find, c.with, c.text), c.first_nocase);
    EXPECT_EQ(ReplaceAllCase(c.find, c.with, c.text), c.all_case);
    EXPECT_EQ(ReplaceAllNoCase(c.find, c.with, c.text), c.all_nocase);
  }
}

TEST(Text, SwapNoCase) {
  struct Case {
    const char* first;
    const char* second;
    const char* text;
    const char* expected;
  } cases[] = {
      {"A", "B", "ab", "BA"},
      {"C:", "D:", "c:\\x > d:\\y", "D:\\x > C:\\y"},
      {"ab", "a", "aab", "aba"},     // "a" at 0 starts earlier than "ab" at 1
      {"a", "ab", "ab", "abb"},      // tie: first wins, then "b" stays
      {"x", "y", "none", "none"},
      {"", "y", "xy", "x"},          // an empty text is never found, but may be put in
      {"Ö", "ü", "öÜ", "üÖ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SwapNoCase(c.first, c.second, c.text), c.expected);
  }
}

TEST(Text, Trim) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("é "), "é");
  EXPECT_EQ(TrimRightView(" a\t "), " a");
}

}  // namespace
}  // namespace korvu::sys
