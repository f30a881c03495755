/*
 * Checks how the special folders are found from the environment and the user's files and turned
 * into drive form through a DriveMap. Each test sets HOME, XDG_CONFIG_HOME or TMPDIR through a
 * ScopedEnv, so the values go back when the test ends. The expected values show that "/" is given
 * as "C:". The Documents folder comes from user-dirs.dirs, then from HOME/Documents, and is "?"
 * when neither can be used. The home folder comes from the password database when HOME cannot be
 * used.
 */
#include "sys/special_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "sys/drive_map.h"

namespace korvu::sys {
namespace {

using korvu::testing::ScopedEnv;
using korvu::testing::TempDir;

TEST(SpecialFolders, DocumentsFolderFromUserDirs) {
  TempDir dir;
  dir.MakeDir("home/Documents");
  dir.MakeDir("home/.config");
  ScopedEnv env;
  env.Set("HOME", dir.Posix("home").c_str());
  // With XDG_CONFIG_HOME unset, the lookup falls back to HOME/.config, so the file each case
  // writes there is the one that gets read.
  env.Set("XDG_CONFIG_HOME", nullptr);
  const DriveMap drives;
  struct Case {
    const char* file;  // nullptr = no user-dirs.dirs
    std::string expected;
  } cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n",
       dir.Drive("home/My \"Docs\"")},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "C:\\srv\\docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", dir.Drive("home")},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", dir.Drive("home/Documents")},  // unusable: fallback
      {nullptr, dir.Drive("home/Documents")},
  };
  // The cases share one file and run in order, each rewriting it. The last case deletes it, so the
  // folder made earlier, home/Documents, is what remains.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : "(none)");
    if (c.file != nullptr) {
      dir.WriteFile("home/.config/user-dirs.dirs", c.file);
    } else {
      std::remove(dir.Posix("home/.config/user-dirs.dirs").c_str());
    }
    EXPECT_EQ(GetDocumentsFolder(drives), c.expected);
  }

  // XDG_CONFIG_HOME wins over ~/.config.
  dir.WriteFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
  // This is set only after the loop, so the earlier cases still read from home/.config.
  env.Set("XDG_CONFIG_HOME", dir.Posix("config").c_str());
  EXPECT_EQ(GetDocumentsFolder(drives), dir.Drive("home/Elsewhere"));
}

TEST(SpecialFolders, QuestionMarkWhenUnknown) {
  TempDir dir;
  dir.MakeDir("home");
  ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("HOME", dir.Posix("home").c_str());
  const DriveMap drives;
  // This home holds no Documents folder, so there is nothing to fall back to.
  EXPECT_EQ(GetDocumentsFolder(drives), "?");  // no user-dirs.dirs, no ~/Documents
  EXPECT_EQ(GetProfileFolder(drives), dir.Drive("home"));
}

// Cron and some services start the program without HOME: the home folder
// is then the user's entry in the password database, never "?" (which
// made the installed program keep its data in its own folder, /usr/bin).
TEST(SpecialFolders, HomeFromThePasswordDatabaseWithoutHome) {
  const struct passwd* entry = getpwuid(getuid());
  // The expectations below need an absolute home folder from the password database, so the test is
  // skipped without one.
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') {
    GTEST_SKIP() << "the user has no home folder in the password database";
  }
  const std::string home = entry->pw_dir;
  ScopedEnv env;
  const DriveMap drives;
  // Unset, empty and relative HOME values are each passed over in the same way, giving the
  // database entry.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative"}) {
    SCOPED_TRACE(value == nullptr ? "(unset)" : value);
    env.Set("HOME", value);
    EXPECT_EQ(GetHomeFolderPosix(), home);
    EXPECT_EQ(GetProfileFolder(drives), drives.ToDriveForm(home));
  }
}

TEST(SpecialFolders, TempFolderEndsWithBackslash) {
  TempDir dir;
  ScopedEnv env;
  DriveMap drives;
  env.Set("TMPDIR", dir.path().c_str());
  EXPECT_EQ(GetTempFolder(drives), dir.Drive() + "\\");
  // Once T is mapped to the same folder, the answer uses T instead of the C: form.
  drives.Set('T', dir.path());
  EXPECT_EQ(GetTempFolder(drives), "T:\\");
  env.Set("TMPDIR", nullptr);
  // When TMPDIR is unset or relative, /tmp is used, which shows as C:\tmp\.
  EXPECT_EQ(GetTempFolder(drives), "C:\\tmp\\");
  env.Set("TMPDIR", "relative");
  EXPECT_EQ(GetTempFolder(drives), "C:\\tmp\\");
}

TEST(SpecialFolders, SystemFolders) {
  EXPECT_EQ(GetWindowsFolder(), "C:\\usr");
  EXPECT_EQ(GetProgramFilesFolder(), "C:\\opt");
  struct Case {
    const char* path;
    bool system;
  } cases[] = {
      {"C:\\usr", true},        {"c:\\USR\\lib\\x", true}, {"C:\\etc\\", true},   {"C:\\dev", true},
      {"\\\\?\\C:\\proc\\1", true}, {"C:\\usr2", false},   {"C:\\devel\\x", false}, {"C:\\", false},
      {"C:\\home\\usr", false}, {"E:\\usr", false},        {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsSystemFolder(c.path), c.system);
  }
}

TEST(SpecialFolders, SystemInfoText) {
  TempDir dir;
  dir.MakeDir("home/Documents");
  ScopedEnv env;
  env.Set("HOME", dir.Posix("home").c_str());
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("TMPDIR", nullptr);
  const DriveMap drives;
  // The parts are joined by CRLF in a fixed order: computer name, Windows, Program Files, temp,
  // Documents, profile, then the version line.
  EXPECT_EQ(SystemInfoText(drives), GetComputerNameText() + "\r\nC:\\usr\r\nC:\\opt\r\nC:\\tmp\\\r\n" +
                                        dir.Drive("home/Documents") + "\r\n" + dir.Drive("home") +
                                        "\r\n0 winUnknown");
  EXPECT_FALSE(GetComputerNameText().empty());
  // Version 13 still has a name, while 14 gives an empty text.
  EXPECT_EQ(WindowsVersionName(13), "WinFutureX");
  EXPECT_EQ(WindowsVersionName(14), "");
}

}  // namespace
}  // namespace korvu::sys
