#include "sys/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"
#include "sys/utf.h"

namespace korvu::sys {
namespace {

using korvu::testing::TempDir;

// The real file system, recording the paths the helpers hand to it.
class RecordingFs : public PosixFs {
 public:
  using PosixFs::PosixFs;
  Error Stat(std::string_view path, DirEntry* out) override {
    paths.emplace_back(path);
    return PosixFs::Stat(path, out);
  }
  Error CreateDirs(std::string_view dir) override {
    paths.emplace_back(dir);
    return PosixFs::CreateDirs(dir);
  }
  std::vector<std::string> paths;
};

// A drive-form path inside `dir` that is exactly `units` long.
std::string PathOfLength(const TempDir& dir, size_t units) {
  std::string path = dir.Drive() + "\\";
  path.append(units - SpecLength(path), 'a');
  return path;
}

TEST(Paths, TrailingBackslash) {
  struct Case {
    const char* in;
    const char* added;
    const char* removed;
  } cases[] = {
      {"", "", ""},
      {"C:\\", "C:\\", "C:"},
      {"C:\\Data", "C:\\Data\\", "C:\\Data"},
      {"C:\\Data\\\\", "C:\\Data\\\\", "C:\\Data\\"},
      {"\\\\nas\\docs", "\\\\nas\\docs\\", "\\\\nas\\docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AddTrailingBackslash(c.in), c.added);
    EXPECT_EQ(RemoveTrailingBackslash(c.in), c.removed);
  }
}

TEST(Paths, LongPathFormFromTwoHundredSixtyUnits) {
  const std::string local259 = "C:\\" + std::string(256, 'x');
  const std::string local260 = local259 + "y";
  const std::string net260 = "\\\\nas\\docs\\" + std::string(249, 'x');
  // 259 units in 518 bytes: the threshold counts characters, not bytes.
  std::string accented = "C:\\";
  for (int i = 0; i < 256; ++i) accented += "\xC3\xA9";
  ASSERT_EQ(SpecLength(accented), 259u);

  EXPECT_EQ(LongPathForm(local259), local259);
  EXPECT_EQ(LongPathForm(local260), "\\\\?\\" + local260);
  EXPECT_EQ(LongPathForm("\\\\?\\" + local260), "\\\\?\\" + local260);
  EXPECT_EQ(LongPathForm(net260), "\\\\?\\UNC\\" + net260.substr(2));
  EXPECT_EQ(LongPathForm(accented), accented);
  EXPECT_EQ(LongPathForm(accented + "\xC3\xA9"), "\\\\?\\" + accented + "\xC3\xA9");
}

TEST(Paths, FolderThresholdsUseTheLongFormFrom256And248) {
  TempDir dir;
  DriveMap drives;
  RecordingFs fs(drives);
  struct Case {
    size_t units;
    bool long_create;
    bool long_exists;
  } cases[] = {{247, false, false}, {248, true, false}, {255, true, false}, {256, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    const std::string path = PathOfLength(dir, c.units);
    fs.paths.clear();
    EXPECT_TRUE(ForceDirsLong(fs, path + "\\sub"));  // the sub level is created too
    fs.paths.clear();
    EXPECT_TRUE(ForceDirsLong(fs, path));
    EXPECT_TRUE(DirExistsLong(fs, path));
    EXPECT_EQ(fs.paths, (std::vector<std::string>{c.long_create ? "\\\\?\\" + path : path,
                                                  c.long_exists ? "\\\\?\\" + path : path}));
  }
  dir.WriteFile("file", "x");
  EXPECT_FALSE(DirExistsLong(fs, dir.Drive("file")));
  EXPECT_FALSE(DirExistsLong(fs, dir.Drive("missing")));
  EXPECT_FALSE(ForceDirsLong(fs, dir.Drive("file\\below")));
}

TEST(Paths, DriveReadyAsksOnlyForRoots) {
  TempDir dir;
  dir.MakeDir("e");
  dir.MakeDir("share");
  DriveMap drives;
  drives.Set('E', dir.Posix("e"));
  drives.Set('F', dir.Posix("missing"));
  drives.SetNetwork("\\\\nas\\docs", dir.Posix("share"));
  drives.SetNetwork("\\\\nas\\gone", dir.Posix("gone"));
  struct Case {
    const char* root;
    bool ready;
  } cases[] = {
      {"E:", true},          {"E:\\", true},         {"e:\\", true},       {"E:\\sub\\x", true},
      {"\\\\?\\E:\\", true}, {"E", false},           {"e:x", false},       {"relative\\x", false},
      {"", false},           {"F:\\", false},        {"Q:\\", false},      {"A:", false},
      {"\\\\nas\\docs", true}, {"\\\\NAS\\Docs\\x", true}, {"\\\\nas\\gone", false},
      {"\\\\nas", false},    {"\\\\nas\\", false},   {"\\\\other\\docs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(DriveReady(drives, c.root), c.ready);
  }
}

TEST(Paths, DriveTypeTexts) {
  const char* texts[] = {"0-The drive type cannot be determined", "1-The root directory does not exist",
                         "2-removable drive",                     "3-fixed drive",
                         "4-remote (network) drive",              "5-CD-ROM drive",
                         "6-RAM disk"};
  for (int code = 0; code <= 6; ++code) EXPECT_EQ(DriveTypeTextOfCode(code), texts[code]);
  EXPECT_EQ(DriveTypeTextOfCode(7), "");
  EXPECT_EQ(DriveTypeTextOfCode(-1), "");

  TempDir dir;
  DriveMap drives;
  drives.Set('E', dir.path(), "", 2);
  drives.SetNetwork("\\\\nas\\docs", dir.path());
  EXPECT_EQ(DriveTypeText(drives, "E:\\"), "2-removable drive");
  EXPECT_EQ(DriveTypeText(drives, "Q:\\"), "1-The root directory does not exist");
  EXPECT_EQ(DriveTypeText(drives, "\\\\nas\\docs"), "4-remote (network) drive");
  EXPECT_EQ(DriveTypeText(drives, "\\\\other\\docs"), "1-The root directory does not exist");
}

TEST(Paths, VolumeLabelOf) {
  TempDir dir;
  DriveMap drives;
  drives.Set('D', dir.path(), "Backup Disk 1");
  drives.SetNetwork("\\\\nas\\docs", dir.path());
  EXPECT_EQ(VolumeLabelOf(drives, "d"), "BACKUP DISK 1");
  EXPECT_EQ(VolumeLabelOf(drives, "D:\\"), "BACKUP DISK 1");
  EXPECT_EQ(VolumeLabelOf(drives, "\\\\nas\\docs"), "");
  EXPECT_EQ(VolumeLabelOf(drives, "Q"), "");
  EXPECT_EQ(VolumeLabelOf(drives, ""), "");
}

TEST(Paths, TargetWithSourcePath) {
  struct Case {
    const char* source;
    const char* base;
    const char* target;
  } cases[] = {
      {"C:\\Data\\Work", "E:\\Backup", "E:\\Backup\\C(#)\\Data\\Work"},
      {"C:\\", "E:\\Backup", "E:\\Backup\\C(#)\\"},
      {"C:\\", "E:\\", "E:\\C(#)\\"},
      {"d:\\x", "E:\\B\\", "E:\\B\\d(#)\\x"},
      {"\\\\nas\\docs\\x", "E:\\Backup", "E:\\Backup\\nas(#)\\docs\\x"},
      {"\\\\nas", "E:\\B", "E:\\B\\(#)nas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(TargetWithSourcePath(c.source, c.base), c.target);
  }
}

TEST(Paths, PadLeftToWidthCountsCharacters) {
  EXPECT_EQ(PadLeftToWidth("abc", 5), "  abc");
  EXPECT_EQ(PadLeftToWidth("", 2), "  ");
  EXPECT_EQ(PadLeftToWidth("abcdef", 5), "abcdef");
  EXPECT_EQ(PadLeftToWidth("\xC3\xA9t\xC3\xA9", 5), "  \xC3\xA9t\xC3\xA9");
}

TEST(Paths, ExtractFileNameAndDir) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a", "b.txt"},
      {"C:\\b.txt", "C:\\", "b.txt"},
      {"C:\\", "C:\\", ""},
      {"C:b.txt", "C:", "b.txt"},
      {"\\\\srv\\share\\x", "\\\\srv\\share", "x"},
      {"\\\\srv", "\\\\", "srv"},
      {"\\a", "\\", "a"},
      {"b.txt", "", "b.txt"},
      {"C:\\a\\", "C:\\a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileDir(c.path), c.dir);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
  }
}

}  // namespace
}  // namespace korvu::sys
