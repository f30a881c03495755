/*
 * Tests IniFile against real files: the fixture writes raw bytes as Korvu.ini in a temporary
 * folder, loads them through PosixFs over a DriveMap, and reads the saved bytes back. The tests
 * check four things: edits rewrite only the lines they touch, section and key lookups ignore case,
 * a missing file differs from an unreadable one, and the file's encoding is kept. Each test loads
 * before it reads or writes, and calls SaveAndRead last to compare exact bytes.
 */
#include "app/ini.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::app {
namespace {

using std::string_literals::operator""s;

class Ini : public ::testing::Test {
 protected:
  // Writes `bytes` as the settings file and loads it.
  void LoadBytes(const std::string& bytes) {
    dir.WriteFile("Korvu.ini", bytes);
    // ASSERT in a void helper ends only the helper on failure, so the calling test keeps running
    // with whatever the load left.
    ASSERT_EQ(ini.Load(fs, path), 0);
  }
  std::string SaveAndRead() {
    // EXPECT rather than ASSERT because ASSERT needs a void return and this helper returns the
    // file's bytes.
    EXPECT_EQ(ini.Save(fs, path), 0);
    return dir.ReadFile("Korvu.ini");
  }

  testing::TempDir dir;
  sys::DriveMap drives;
  // Members are built in declaration order, so drives exists before fs takes it and dir exists
  // before path is derived from it.
  sys::PosixFs fs{drives};
  std::string path = dir.Drive("Korvu.ini");
  IniFile ini;
};

// Comments, blank lines, junk, unknown keys, LF-only lines and a last line
// without a line break all survive edits byte for byte.
const char kFile[] =
    "; settings\r\n"
    "orphan=before any section\r\n"
    "\r\n"
    "[Korvu]\r\n"
    "  formwidth = 800 \r\n"
    "this line is junk\r\n"
    "Unknown=keep me\n"
    "FormWidth=900\r\n"
    "\r\n"
    "; usage\r\n"
    "[\\Jobs [old]\\daily.bal]\r\n"
    "LastExecDate=2024-05-01";

TEST_F(Ini, EditsLeaveOtherLinesAlone) {
  LoadBytes(kFile);
  // "KORVU" finds [Korvu], and the key finds the first, padded "formwidth" line, which is
  // rewritten as "FormWidth=1024" with no spaces; the later FormWidth=900 stays as it is.
  ini.WriteInt("KORVU", "FormWidth", 1024);            // replaces the first FormWidth
  // The new key goes straight after the section's last key line, before the blank line and comment
  // that follow it.
  ini.WriteString("korvu", "LastDir", "C:\\Data");     // new key after the last key
  // The section name holds brackets and backslashes and still matches regardless of case; its last
  // line had no line break, so one is added before the new key.
  ini.WriteString("\\jobs [OLD]\\daily.bal", "WarnDaysAgo", "7");
  // With no [Drives] section, one is appended at the end of the file, and true is written as 1.
  ini.WriteBool("Drives", "E", true);                  // new section at the end
  EXPECT_EQ(SaveAndRead(),
            "; settings\r\n"
            "orphan=before any section\r\n"
            "\r\n"
            "[Korvu]\r\n"
            "FormWidth=1024\r\n"
            "this line is junk\r\n"
            "Unknown=keep me\n"
            "FormWidth=900\r\n"
            "LastDir=C:\\Data\r\n"
            "\r\n"
            "; usage\r\n"
            "[\\Jobs [old]\\daily.bal]\r\n"
            "LastExecDate=2024-05-01\r\n"
            "WarnDaysAgo=7\r\n"
            "[Drives]\r\n"
            "E=1\r\n");
}

// Spaces around the key and value are trimmed, quotes are stripped while the spaces inside them
// stay, and the first of duplicate keys wins. Only the first matching section is searched, so
// "Second" under the later [korvu] is not found. A key above every section header is never read,
// and a ";" line is a comment, not a key.
TEST_F(Ini, ReadsValues) {
  LoadBytes(
      "orphan=1\r\n"
      "[Korvu]\r\n"
      "AltLook = 1\r\n"
      "Quoted=\" a b \"\r\n"
      "Empty=\r\n"
      "Num=-42\r\n"
      "Big=99999999999\r\n"
      "Bool2=2\r\n"
      "Text=abc\r\n"
      ";Comment=5\r\n"
      "AltLook=7\r\n"
      "[korvu]\r\n"
      "Second=yes\r\n");
  // ReadInt falls back to -9 for empty, non-numeric and overflowing values; ReadBool is true for
  // any nonzero number, for example "2".
  struct Case {
    const char* key;
    const char* str;
    int num;
    bool flag;
  } cases[] = {
      {"altlook", "1", 1, true},    {"Quoted", " a b ", -9, false}, {"Empty", "", -9, false},
      {"Num", "-42", -42, true},    {"Big", "99999999999", -9, false}, {"Bool2", "2", 2, true},
      {"Text", "abc", -9, false},   {";Comment", "<def>", -9, false}, {"Second", "<def>", -9, false},
      {"orphan", "<def>", -9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadString("KORVU", c.key, "<def>"), c.str);
    EXPECT_EQ(ini.ReadInt("Korvu", c.key, -9), c.num);
    EXPECT_EQ(ini.ReadBool("Korvu", c.key, false), c.flag);
  }
  // A missing key returns the caller's default, even when that default is true.
  EXPECT_TRUE(ini.ReadBool("Korvu", "Missing", true));
  EXPECT_EQ(ini.ReadString("Nowhere", "AltLook", "d"), "d");
  // Section returns the first matching section's pairs in file order, duplicates included, with
  // values trimmed and unquoted as ReadString returns them.
  EXPECT_EQ(ini.Section("korvu"), (sys::IniPairs{{"AltLook", "1"}, {"Quoted", " a b "}, {"Empty", ""},
                                                 {"Num", "-42"}, {"Big", "99999999999"}, {"Bool2", "2"},
                                                 {"Text", "abc"}, {"AltLook", "7"}}));
}

TEST_F(Ini, MissingFileIsEmptyAndSavesAsUtf8) {
  // A file that does not exist loads successfully as empty, and existed() tells it apart from an
  // empty file.
  ASSERT_EQ(ini.Load(fs, path), 0);
  EXPECT_FALSE(ini.existed());
  EXPECT_EQ(ini.ReadInt("Korvu", "QuietMode", 0), 0);
  ini.WriteInt("Korvu", "AltLook", 1);
  ini.WriteString("Korvu", "LastDir", "C:\\D\xC3\xA9j\xC3\xA0");
  // A new file is written as UTF-8 with no byte order mark and CRLF line ends, the section header
  // first.
  EXPECT_EQ(SaveAndRead(), "[Korvu]\r\nAltLook=1\r\nLastDir=C:\\D\xC3\xA9j\xC3\xA0\r\n");
  std::vector<sys::DirEntry> entries;
  ASSERT_EQ(fs.ListDir(dir.Drive(), &entries), 0);
  EXPECT_EQ(entries.size(), 1u);  // the temporary file is gone
}

// Load reports failure when the path is a folder, and reads after the failed load still give
// defaults.
TEST_F(Ini, UnreadableFileIsAnError) {
  dir.MakeDir("Korvu.ini");  // a folder where the file should be
  EXPECT_NE(ini.Load(fs, path), 0);
  EXPECT_EQ(ini.ReadString("Korvu", "x", "d"), "d");
}

TEST_F(Ini, KeepsTheEncodingItWasReadIn) {
  // Byte strings use the s suffix because the UTF-16 cases hold zero bytes that a plain char
  // pointer would cut short.
  struct Case {
    const char* name;
    std::string before;
    const char* value;
    std::string after;
  } cases[] = {
      {"utf16le", "\xFF\xFE[\0A\0]\0\r\0\n\0"s, "\xC3\xA9",
       "\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0"s},
      {"utf8 bom", "\xEF\xBB\xBF[A]\r\n", "x", "\xEF\xBB\xBF[A]\r\nk=x\r\n"},
      {"cp1252", "[A]\r\nn=caf\xE9\r\n", "\xE2\x82\xAC", "[A]\r\nn=caf\xE9\r\nk=\x80\r\n"},
      // A value the code page lacks turns the whole file into UTF-8.
      {"cp1252 to utf8", "[A]\r\nn=caf\xE9\r\n", "\xCE\xA9", "[A]\r\nn=caf\xC3\xA9\r\nk=\xCE\xA9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same IniFile is reused for every case, so each Load must replace what the previous case
    // loaded.
    LoadBytes(c.before);
    ini.WriteString("a", "k", c.value);
    // The value reads back as the UTF-8 that was written, whatever encoding the file uses on disk.
    EXPECT_EQ(ini.ReadString("A", "k", ""), c.value);
    EXPECT_EQ(SaveAndRead(), c.after);
  }
}

}  // namespace
}  // namespace korvu::app
