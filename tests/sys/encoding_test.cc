/*
 * Tests text conversion. DecodeText picks the encoding from a byte order mark and reports it, and
 * EncodeText writes text back with or without the mark. Other tests cover Windows-1252 conversion,
 * line splitting and joining, and WriteFileBytes and ReadFileBytes over a PosixFs. The file tests
 * run in a TempDir reached through its C: drive form. They check that a write replaces the whole
 * file, keeps its mode, follows the caller's own links, refuses read-only files and, under root,
 * never writes through another user's link.
 */
#include "sys/encoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::sys {
namespace {

using std::string_literals::operator""s;

TEST(Encoding, DecodesByByteOrderMark) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
    TextEncoding enc;
  } cases[] = {
      {"utf8 bom", "\xEF\xBB\xBF" "abc\xC3\xA9", "abc\xC3\xA9", TextEncoding::kUtf8},
      {"utf16le", "\xFF\xFE" "a\0\xE9\0"s, "a\xC3\xA9", TextEncoding::kUtf16Le},
      {"utf16be", "\xFE\xFF\0a\0\xE9"s, "a\xC3\xA9", TextEncoding::kUtf16Be},
      {"surrogate pair le", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80", TextEncoding::kUtf16Le},
      {"surrogate pair be", "\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80", TextEncoding::kUtf16Be},
      {"lone high surrogate", "\xFF\xFE\x3D\xD8" "a\0"s, "\xEF\xBF\xBD" "a", TextEncoding::kUtf16Le},
      {"lone low surrogate", "\xFF\xFE\x00\xDE"s, "\xEF\xBF\xBD", TextEncoding::kUtf16Le},
      {"odd final byte", "\xFF\xFE" "a\0b"s, "a\xEF\xBF\xBD", TextEncoding::kUtf16Le},
      {"utf8 bom, malformed", "\xEF\xBB\xBF" "a\xE9", "a\xEF\xBF\xBD", TextEncoding::kUtf8},
      {"no bom, utf8", "abc\xC3\xA9", "abc\xC3\xA9", TextEncoding::kAnsi},
      {"no bom, cp1252", "caf\xE9 \x80 \x81\x8D\x8F\x90\x9D \x9F",
       "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D \xC5\xB8", TextEncoding::kAnsi},
      {"empty", "", "", TextEncoding::kAnsi},
  };
  // Malformed input (a lone surrogate of either kind, an odd final byte, invalid UTF-8 after a
  // UTF-8 mark) yields the same three-byte sequence in place of the bad part rather than failing.
  // Text without a mark is reported as kAnsi, whether it reads as UTF-8 or as Windows-1252.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the utf16be case expects this starting value, so every other case shows that DecodeText
    // overwrote it.
    TextEncoding enc = TextEncoding::kUtf16Be;
    EXPECT_EQ(DecodeText(c.bytes, &enc), c.want);
    EXPECT_EQ(enc, c.enc);
  }
}

TEST(Encoding, EncodesAndRoundTrips) {
  const std::string text = "a\xE2\x82\xAC\xF0\x9F\x98\x80\r\n\xC3\xA9";  // a € 😀 CR LF é
  struct Case {
    TextEncoding enc;
    std::string want;
  } cases[] = {
      {TextEncoding::kUtf8, "\xEF\xBB\xBF" + text},
      {TextEncoding::kUtf16Le, "\xFF\xFE" "a\0\xAC\x20\x3D\xD8\x00\xDE\r\0\n\0\xE9\0"s},
      {TextEncoding::kUtf16Be, "\xFE\xFF\0a\x20\xAC\xD8\x3D\xDE\x00\0\r\0\n\0\xE9"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.enc));
    // With the mark requested, DecodeText finds the encoding again from the output. Without it,
    // the output is the same bytes minus the 3-byte UTF-8 or 2-byte UTF-16 mark.
    const std::string bytes = EncodeText(text, c.enc, true);
    EXPECT_EQ(bytes, c.want);
    TextEncoding detected = TextEncoding::kAnsi;
    EXPECT_EQ(DecodeText(bytes, &detected), text);
    EXPECT_EQ(detected, c.enc);
    EXPECT_EQ(EncodeText(text, c.enc, false), c.want.substr(c.enc == TextEncoding::kUtf8 ? 3 : 2));
  }
  // The C locale names no character set: ANSI is UTF-8, without a mark.
  EXPECT_TRUE(AnsiIsUtf8());
  // Under that locale, ANSI output with a mark requested is the UTF-8 text unchanged, with no mark
  // added.
  EXPECT_EQ(EncodeText(text, TextEncoding::kAnsi, true), text);
}

TEST(Encoding, Windows1252CarriesAll256Bytes) {
  std::string all;
  // Every byte value, so the round trip covers the whole code page.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = DecodeWindows1252(all);
  bool lossless = false;
  EXPECT_EQ(EncodeWindows1252(utf8, &lossless), all);
  EXPECT_TRUE(lossless);
  // Each character the code page cannot hold becomes one '?' and clears lossless, which the
  // previous call had set to true, so the flag is written on each call.
  EXPECT_EQ(EncodeWindows1252("a\xF0\x9F\x98\x80\xCE\xA9", &lossless), "a??");  // 😀 Ω
  EXPECT_FALSE(lossless);
}

TEST(Encoding, SplitsAndJoinsLines) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\rb\n", {"a\rb"}},
  };
  // A trailing CRLF or LF ends the last line without adding an empty one, a lone CR stays inside
  // its line, and empty text gives no lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitLines(c.text), c.want);
  }
  // Every line, the last included, ends with CRLF, so joining and then splitting gives the lines
  // back.
  EXPECT_EQ(JoinCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinCrLf({}), "");
}

// Each test gets a fresh folder and a DriveMap left as constructed; the paths from dir.Drive()
// resolve through its C:.
class EncodingFiles : public ::testing::Test {
 protected:
  testing::TempDir dir;
  DriveMap drives;
  PosixFs fs{drives};
};

TEST_F(EncodingFiles, AtomicWriteReplacesWholeFileAndKeepsMode) {
  dir.WriteFile("a.ini", "old");
  // 0640 is not a usual default mode, so a mode lost when the file is replaced would show.
  ASSERT_EQ(chmod(dir.Posix("a.ini").c_str(), 0640), 0);
  ASSERT_EQ(WriteFileBytes(fs, dir.Drive("a.ini"), "new\r\n", true), 0);
  EXPECT_EQ(dir.ReadFile("a.ini"), "new\r\n");
  struct stat st {};
  ASSERT_EQ(stat(dir.Posix("a.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::vector<DirEntry> entries;
  ASSERT_EQ(fs.ListDir(dir.Drive(), &entries), 0);
  // Only a.ini remains, so the write leaves no extra file in the folder.
  ASSERT_EQ(entries.size(), 1u);  // no temporary file left
  std::string bytes;
  EXPECT_EQ(ReadFileBytes(fs, dir.Drive("a.ini"), &bytes), 0);
  EXPECT_EQ(bytes, "new\r\n");
  // The functions return 0 on success and an errno value otherwise; a missing file gives ENOENT.
  EXPECT_EQ(ReadFileBytes(fs, dir.Drive("missing"), &bytes), ENOENT);
}

TEST_F(EncodingFiles, AtomicWriteRefusesReadOnlyAndWritesThroughLinks) {
  dir.WriteFile("ro.ini", "keep");
  ASSERT_EQ(chmod(dir.Posix("ro.ini").c_str(), 0444), 0);
  // Root is not stopped by mode 0444, so the refusal is checked only for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(WriteFileBytes(fs, dir.Drive("ro.ini"), "x", true), EACCES);
    EXPECT_EQ(dir.ReadFile("ro.ini"), "keep");
  }
  dir.WriteFile("real/target.ini", "old");
  ASSERT_EQ(symlink(dir.Posix("real/target.ini").c_str(), dir.Posix("link.ini").c_str()), 0);
  // Writing through a link updates its target and leaves the link a link.
  ASSERT_EQ(WriteFileBytes(fs, dir.Drive("link.ini"), "new", true), 0);
  EXPECT_EQ(dir.ReadFile("real/target.ini"), "new");
  struct stat st {};
  ASSERT_EQ(lstat(dir.Posix("link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A missing parent folder gives a nonzero error; no folders are created for it.
  EXPECT_NE(WriteFileBytes(fs, dir.Drive("no/such/folder/x.txt"), "x", true), 0);
}

// Root writes reports and settings where other users may reach: another
// user's link under the name, or at the name the temporary file once had,
// never leads the write to a file of theirs choosing.
TEST_F(EncodingFiles, AtomicWriteNeverFollowsAnotherUsersLink) {
  // Giving the link to another owner takes lchown, which needs root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  dir.WriteFile("victim", "root's file");
  const std::string victim = dir.Posix("victim");
  ASSERT_EQ(symlink(victim.c_str(), dir.Posix("report.txt").c_str()), 0);
  ASSERT_EQ(lchown(dir.Posix("report.txt").c_str(), 65534, 65534), 0);
  // A link owned by root sits at settings.ini.~<pid>.tmp, the name the comment above gives for the
  // temporary file.
  const std::string old_temp = "settings.ini.~" + std::to_string(getpid()) + ".tmp";
  ASSERT_EQ(symlink(victim.c_str(), dir.Posix(old_temp).c_str()), 0);
  // Both names must end up as regular files owned by root with the new content, while the linked
  // file keeps its old content.
  for (const char* name : {"report.txt", "settings.ini"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(WriteFileBytes(fs, dir.Drive(name), "written", true), 0);
    struct stat st {};
    ASSERT_EQ(lstat(dir.Posix(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(dir.ReadFile(name), "written");
  }
  EXPECT_EQ(dir.ReadFile("victim"), "root's file");
}

}  // namespace
}  // namespace korvu::sys
