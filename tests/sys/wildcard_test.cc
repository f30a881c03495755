#include "sys/wildcard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvu::sys {
namespace {

TEST(Wildcard, FolderListingRules) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "readme", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".hidden", true},
      {"*", "anything.txt", true},
      {"*.doc", "Report.DOC", true},
      {"*.doc", "report.docx", false},
      {"*.doc", "doc", false},
      {"a*", "A", true},
      {"*b*", "abc", true},
      {"*b*", "acd", false},
      {"a*c*e", "abcdxe", true},
      {"a*c*e", "abcdx", false},
      {"a**b", "ab", true},
      {"a?.txt", "ab.txt", true},
      {"a?.txt", "a.txt", true},      // "?" may match nothing in front of the last dot
      {"a?.txt", "abc.txt", false},
      {"a??.txt", "a.txt", true},
      {"file?", "file", true},        // ... or at the end of the name
      {"file?", "file1", true},
      {"file?", "file12", false},
      {"a?c", "a.c", true},           // "?" is one character, a dot too
      {"a?b.c.d", "a.b.c.d", true},
      {"a?.b.c", "a.b.c", false},     // the dot after "a" is not the last one
      {"*a?", "xa", true},
      {"*a?", "xab", true},
      {"*a?", "xabc", false},
      {"*?.txt", ".txt", true},
      {"?", "", true},
      {"", "", true},
      {"", "a", false},
      {"ÄÖ*.txt", "äöx.TXT", true},
      {"?ü", "éÜ", true},
      {"x\\y", "x\\y", true},
      {"*S", "file\xC5\xBF", true},        // "ſ" upper-cases to "S"
      {"*.DOC", "\xC3\xA9t\xC3\xA9.doc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " / " + c.name);
    EXPECT_EQ(MatchesWildcard(c.name, c.mask), c.matches);
  }
}

TEST(Wildcard, LongMasksAndManyStars) {
  const std::string name(300, 'a');
  std::string mask;
  for (int i = 0; i < 150; ++i) mask += "*a";
  EXPECT_TRUE(MatchesWildcard(name, mask));
  EXPECT_FALSE(MatchesWildcard(name, mask + "b"));
  EXPECT_TRUE(MatchesWildcard(name, std::string(300, '?')));
  EXPECT_FALSE(MatchesWildcard(name + "ab", std::string(300, '?')));
  // A "?" mask longer than the automaton's word in bytes but not in characters.
  std::string umlauts;
  for (int i = 0; i < 40; ++i) umlauts += "\xC3\xA4";  // "ä"
  EXPECT_TRUE(MatchesWildcard(umlauts + "x", umlauts + "?"));
  EXPECT_TRUE(MatchesWildcard(umlauts, umlauts + "?"));
  EXPECT_FALSE(MatchesWildcard(umlauts + "xy", umlauts + "?"));
  // Stray continuation bytes stay single characters and cannot overflow.
  EXPECT_FALSE(MatchesWildcard("x", "\x80\x80\x80"));
}

// The rules written down as plainly as possible (ASCII only), with a memo.
bool Reference(const std::string& name, const std::string& mask) {
  if (mask == "*.*") return true;
  const size_t n = name.size();
  const size_t m = mask.size();
  const size_t last_dot = name.rfind('.');
  std::vector<int> memo((n + 1) * (m + 1), -1);
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
  auto match = [&](auto&& self, size_t i, size_t j) -> bool {
    int& slot = memo[i * (m + 1) + j];
    if (slot >= 0) return slot;
    bool r;
    if (j == m) {
      r = i == n;
    } else if (mask[j] == '*') {
      r = self(self, i, j + 1) || (i < n && self(self, i + 1, j));
    } else if (mask[j] == '?') {
      r = (i < n && self(self, i + 1, j + 1)) || ((i == n || i == last_dot) && self(self, i, j + 1));
    } else {
      r = i < n && fold(name[i]) == fold(mask[j]) && self(self, i + 1, j + 1);
    }
    slot = r;
    return r;
  };
  return match(match, 0, 0);
}

TEST(Wildcard, AgreesWithPlainRules) {
  std::mt19937 random(7);
  auto text = [&](std::string_view alphabet, size_t min, size_t max) {
    std::string out(std::uniform_int_distribution<size_t>(min, max)(random), ' ');
    for (char& c : out) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    return out;
  };
  for (int k = 0; k < 20000; ++k) {
    const std::string name = text("ab.", 0, 8);
    const std::string mask = text("aB.*?", 0, 6);
    SCOPED_TRACE(mask + " / " + name);
    ASSERT_EQ(MatchesWildcard(name, mask), Reference(name, mask));
  }
  // Masks longer than one state word.
  for (int k = 0; k < 300; ++k) {
    const std::string name = text("ab.", 60, 90);
    const std::string mask = text("????????????ab.*", 64, 90);
    SCOPED_TRACE(mask + " / " + name);
    ASSERT_EQ(MatchesWildcard(name, mask), Reference(name, mask));
  }
}

}  // namespace
}  // namespace korvu::sys
