#include <gtest/gtest.h>

#include "sys/drive_map.h"
#include "sys/utf.h"

namespace korvu::sys {
namespace {

TEST(NameMapping, RoundTripsNamesThePathLanguageCannotCarry) {
  const std::string cases[] = {
      "plain.txt",
      "back\\slash",
      std::string("latin1-\xE9t\xE9"),   // Latin-1 bytes, not UTF-8
      "tab\there",
      "ünïcödé ✓",
      "\xEF\x81\x9C-real-private-char",  // U+F05C spelled in UTF-8
      "\xEF\x9C\x80",                    // U+F700
      std::string("\xC0\xAF"),           // overlong form
      "line\nbreak\r",                    // line ends would split a to-do line
      "note ",                             // trailing blank and dot: ordinary names here
      "note.",
      " -x >> y > z >>-",
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    const std::string drive = DriveMap::NameToDrive(name);
    EXPECT_TRUE(IsValidUtf8(drive));
    EXPECT_EQ(drive.find('\\'), std::string::npos);
    EXPECT_EQ(drive.find_first_of("\t\r\n"), std::string::npos);
    EXPECT_EQ(DriveMap::NameToPosix(drive), name);
  }
}

TEST(DriveMapPaths, ConvertsBothWays) {
  DriveMap map;
  map.Set('e', "/media/ann/BACKUP/");
  map.SetNetwork("\\\\nas\\docs", "/srv/nas-docs");
  struct Case {
    const char* drive;
    const char* posix;
  } cases[] = {
      {"C:\\", "/"},
      {"C:\\home\\ann\\a.txt", "/home/ann/a.txt"},
      {"E:\\x\\y", "/media/ann/BACKUP/x/y"},
      {"E:", "/media/ann/BACKUP"},
      {"\\\\?\\E:\\x", "/media/ann/BACKUP/x"},
      {"\\\\NAS\\Docs\\r", "/srv/nas-docs/r"},
      {"\\\\?\\UNC\\nas\\docs\\r", "/srv/nas-docs/r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    std::string posix;
    ASSERT_TRUE(map.ToPosix(c.drive, &posix));
    EXPECT_EQ(posix, c.posix);
  }
  std::string posix;
  EXPECT_FALSE(map.ToPosix("Q:\\x", &posix));
  EXPECT_FALSE(map.ToPosix("relative\\x", &posix));
  EXPECT_FALSE(map.ToPosix("C:rel", &posix));
  EXPECT_FALSE(map.ToPosix("\\\\other\\share", &posix));

  EXPECT_EQ(map.ToDriveForm("/media/ann/BACKUP/x/y"), "E:\\x\\y");
  EXPECT_EQ(map.ToDriveForm("/media/ann/BACKUP"), "E:\\");
  EXPECT_EQ(map.ToDriveForm("/media/ann/BACKUPS/x"), "C:\\media\\ann\\BACKUPS\\x");
  EXPECT_EQ(map.ToDriveForm("/"), "C:\\");
}

// Windows drops trailing blanks and dots from a path; here they are part of
// the name, both ways.
TEST(DriveMapPaths, KeepsTrailingBlanksAndDots) {
  DriveMap map;
  map.Set('e', "/media/ann/BACKUP");
  struct Case {
    const char* drive;
    const char* posix;
  } cases[] = {
      {"E:\\dir \\note ", "/media/ann/BACKUP/dir /note "},
      {"E:\\dot.\\x..", "/media/ann/BACKUP/dot./x.."},
      {"E:\\...\\ ", "/media/ann/BACKUP/.../ "},
      {"C:\\b \\x >> y", "/b /x >> y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    std::string posix;
    ASSERT_TRUE(map.ToPosix(c.drive, &posix));
    EXPECT_EQ(posix, c.posix);
    EXPECT_EQ(map.ToDriveForm(c.posix), c.drive);
  }
}

TEST(Utf, LengthsAndCase) {
  EXPECT_EQ(SpecLength("abc"), 3u);
  EXPECT_EQ(SpecLength("\xC3\xA9"), 1u);          // é
  EXPECT_EQ(SpecLength("\xF0\x9F\x98\x80"), 2u);  // emoji: a surrogate pair
  EXPECT_EQ(UpperCase("straße é"), "STRAßE É");  // simple upper-casing keeps ß
  EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
  EXPECT_LT(CompareNoCase("a", "B"), 0);
  EXPECT_EQ(FindNoCase("Hello World", "WORLD"), 6u);
}

}  // namespace
}  // namespace korvu::sys
