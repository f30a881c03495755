/*
 * Checks MaskList against a table of names and comma-separated mask lists. Case is ignored,
 * including for non-ASCII letters. Blank items match nothing, '?' takes exactly one character and
 * '*.*' needs a dot. Bracket sets and negated ranges work, and an unclosed bracket matches no
 * name, not even its own text.
 */
#include "preview/masks.h"

#include <gtest/gtest.h>

#include <string>

namespace korvu::preview {
namespace {

TEST(MaskListTest, Table) {
  struct Row {
    const char* name;
    const char* list;
    bool match;
  } rows[] = {
      {"a.txt", "*.txt", true},
      {"A.TXT", "*.txt", true},
      {"a.txt", "", false},
      {"a.txt", "  ,  ", false},
      {"a.txt", "*.doc, *.TXT ", true},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {"a.txt", "a?.txt", false},
      {"readme", "*.*", false},
      {"readme", "*", true},
      {"temp1", "temp*", true},
      {"Temporary", "TEMP*", true},
      {"b.doc", "[abc]*", true},
      {"d.doc", "[a-c]*", false},
      {"d.doc", "[!a-c]*", true},
      {"a.doc", "[!a-c]*", false},
      {"x", "[abc", false},
      {"[abc", "[abc, x", false},
      {"x", "[abc, x", true},
      {"Ärger.txt", "ä*", true},
      {"aaa", "*a*a*a*", true},
      {"aa", "*a*a*a*", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " | " + r.list);
    // Each row builds its own MaskList from the list text, so no row depends on another.
    EXPECT_EQ(MaskList(r.list).Matches(r.name), r.match);
  }
}

}  // namespace
}  // namespace korvu::preview
