/*
 * Tests how the program finds its folders and reads its command line at start. SetUpLocations
 * picks the data folder from the install layout. ManualDir and ReadmeFile look beside the program
 * folder or in share/korvu beside its parent. ParseCommandLine sorts the first argument into a
 * list, batch line, folder or file, and the second into a start option. The path helpers turn
 * POSIX and "~" paths into drive form, and StartUp ties these together with the settings file,
 * whose drive map decides which letters the locations are written with.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/test_session.h"

namespace korvu::app {
namespace {

// Points HOME and the XDG folders at the test's folder for its lifetime.
class FakeHome {
 public:
  explicit FakeHome(const testing::TempDir& dir) {
    env_.Set("HOME", dir.Posix("home").c_str());
    env_.Set("XDG_CONFIG_HOME", dir.Posix("home/.config").c_str());
    // Documents is created here, so the documents folder exists unless a test removes it.
    dir.MakeDir("home/Documents");
  }

 private:
  testing::ScopedEnv env_;
};

class Startup : public ::testing::Test {
 protected:
  // home is built from t.dir, which works only because t is declared before home and members are
  // initialized in declaration order.
  Startup() : home(t.dir) {
    // An empty mount table file is made, so tests can hand StartUp a mount table with no entries.
    t.dir.WriteFile("empty-mounts", "");
    mounts = t.dir.Posix("empty-mounts");
  }

  testing::TestSession t;
  Session& s = t.session;
  FakeHome home;
  std::string mounts;
};

TEST_F(Startup, DataFolderByLayout) {
  // The install marker beside the executable (as on Windows), in
  // PREFIX/share/korvu beside PREFIX/bin (an installation), or nowhere.
  struct Case {
    // Each case uses its own program folder, so no case's files affect another. A marker beats a
    // Maintain list. A list in Maintain counts with any case of ".bal", while a Maintain folder
    // without one does not. --data-dir wins even over a marker.
    const char* name;
    const char* program;  // the program folder, relative to the test folder
    const char* files;    // '|'-separated files to create first
    const char* home;     // HOME; empty = the fake home with its Documents
    const char* data_dir_option;
    const char* data_dir;
  } cases[] = {
      {"marker beside", "p1", "p1/install.ini|p1/Maintain/a.bal", "", "", "home/Documents/Korvu"},
      {"marker in share", "p2/bin", "p2/bin/korvu|p2/share/korvu/install.ini", "", "", "home/Documents/Korvu"},
      {"marker in share, no documents folder", "p3/bin", "p3/share/korvu/install.ini|bare/.profile", "bare", "",
       "bare/Documents/Korvu"},
      {"marker elsewhere in share", "p4/bin", "p4/bin/korvu|p4/share/install.ini|p4/share/other/install.ini", "", "",
       "p4/bin"},
      {"maintain", "p5", "p5/Maintain/Daily.BAL", "", "", "p5/Maintain"},
      {"maintain without lists", "p6", "p6/Maintain/notes.txt", "", "", "p6"},
      {"neither", "p7", "p7/korvu", "", "", "p7"},
      {"--data-dir", "p8/bin", "p8/share/korvu/install.ini", "", "mydata", "mydata"},
  };
  const std::string fake_home = t.dir.Posix("home");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string files = c.files;
    // Splits c.files on '|' and writes each name as an empty file. Parent folders such as
    // "p2/share/korvu" are never made separately, so the write must create them.
    for (size_t start = 0; start < files.size();) {
      size_t end = files.find('|', start);
      if (end == std::string::npos) end = files.size();
      t.dir.WriteFile(files.substr(start, end - start), "");
      start = end + 1;
    }
    // HOME is set for every case, so one case's own home does not carry over into the next.
    setenv("HOME", *c.home ? t.dir.Posix(c.home).c_str() : fake_home.c_str(), 1);
    // An empty option stands for no --data-dir. Otherwise the folder is passed in drive form.
    const std::string option = *c.data_dir_option ? t.dir.Drive(c.data_dir_option) : std::string();
    SetUpLocations(s, t.dir.Drive(c.program), option);

    const Locations& loc = s.locations;
    EXPECT_EQ(loc.ProgramDir, t.dir.Drive(c.program));
    EXPECT_EQ(loc.DataDir, t.dir.Drive(c.data_dir));
    // In every layout, the batch folder starts out equal to the data folder, the settings file and
    // current list have fixed names inside it, and the temp folder has no trailing backslash.
    EXPECT_EQ(loc.BatchDir, loc.DataDir);
    EXPECT_EQ(loc.SettingsFile, loc.DataDir + "\\Korvu.ini");
    EXPECT_EQ(loc.CurrentBatchPath, loc.DataDir + "\\Korvu.bal");
    EXPECT_NE(loc.TempDir.back(), '\\');
  }
  // The installed layout creates its data folder, with missing parents.
  EXPECT_TRUE(t.dir.Exists("home/Documents/Korvu"));
  EXPECT_TRUE(t.dir.Exists("bare/Documents/Korvu"));
}

TEST_F(Startup, ManualFolder) {
  t.dir.MakeDir("build/docs/manual");
  t.dir.MakeDir("usr/bin");
  t.dir.MakeDir("usr/share/korvu/manual");
  t.dir.MakeDir("bare/bin");
  struct Case {
    const char* program;
    const char* manual;
  } cases[] = {
      {"build", "build/docs/manual"},
      {"usr/bin", "usr/share/korvu/manual"},
      {"bare/bin", "bare/bin/docs/manual"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // ManualDir takes docs/manual beside the program or share/korvu/manual beside its parent,
    // whichever exists. With neither, as for "bare/bin", it still returns the docs/manual path
    // beside the program.
    EXPECT_EQ(ManualDir(t.fs, t.dir.Drive(c.program)), t.dir.Drive(c.manual));
  }
}

TEST_F(Startup, ReadmeFile) {
  t.dir.WriteFile("portable/readme.txt", "r");
  t.dir.WriteFile("usr/share/korvu/readme.txt", "r");
  t.dir.MakeDir("usr/bin");
  t.dir.WriteFile("both/bin/readme.txt", "r");
  t.dir.WriteFile("both/share/korvu/readme.txt", "r");
  t.dir.MakeDir("bare/bin");
  struct Case {
    const char* program;
    const char* readme;  // "" = none
  } cases[] = {
      {"portable", "portable/readme.txt"},
      {"usr/bin", "usr/share/korvu/readme.txt"},
      {"both/bin", "both/bin/readme.txt"},
      {"bare/bin", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // "both/bin" has a readme in both places and gets the one beside the program. With neither, as
    // for "bare/bin", the result is an empty string.
    EXPECT_EQ(ReadmeFile(t.fs, t.dir.Drive(c.program)), *c.readme ? t.dir.Drive(c.readme) : "");
  }
}

TEST_F(Startup, CommandLine) {
  t.dir.MakeDir("cwd/sub");
  t.dir.WriteFile("cwd/notes.txt", "x");
  t.dir.WriteFile("cwd/here.bal", "x");
  t.dir.WriteFile("cwd/sub/there.bal", "x");
  const std::string data = "E:\\Data";
  const std::string cwd = t.dir.Posix("cwd");
  using K = FirstParam;
  using O = StartOption;
  struct Case {
    std::optional<std::string> first, second;
    // A bare list name goes under the data folder, and an absolute POSIX path maps to drive C. A
    // ">" makes a batch line, but ">x" is rejected. An existing file gives its folder with kFile,
    // and anything unresolved gives an empty CommandLine. For the second argument, "/r" and "/rs"
    // run and "/R" runs unattended. Only the exact "/Rs" also saves, while "/RS" does not. "/l"
    // previews, and "/L" and "" give kNone.
    CommandLine expected;
  } cases[] = {
      {std::nullopt, std::nullopt, {}},
      {"Daily.bal", std::nullopt, {K::kBatchList, "E:\\Data\\Daily.bal"}},
      {"jobs/Daily.bal", std::nullopt, {K::kBatchList, "E:\\Data\\jobs\\Daily.bal"}},
      {"D:\\Jobs\\Daily.BAL", std::nullopt, {K::kBatchList, "D:\\Jobs\\Daily.BAL"}},
      {"\\\\nas\\jobs\\Daily.bal", std::nullopt, {K::kBatchList, "\\\\nas\\jobs\\Daily.bal"}},
      {"/srv/jobs/Daily.bal", std::nullopt, {K::kBatchList, "C:\\srv\\jobs\\Daily.bal"}},
      {"~/jobs/Daily.bal", std::nullopt, {K::kBatchList, t.dir.Drive("home/jobs/Daily.bal")}},
      {"~", std::nullopt, {K::kFolder, t.dir.Drive("home")}},
      {"Daily.bal.txt", std::nullopt, {}},
      {"C:\\src\\*.*\t >  E:\\dst  /m", std::nullopt, {K::kBatchLine, "C:\\src\\*.*\t >  E:\\dst  /m"}},
      {"/home/ann > /media/usb", std::nullopt, {K::kBatchLine, "/home/ann > /media/usb"}},
      {">x", std::nullopt, {}},
      {cwd + "/sub/", std::nullopt, {K::kFolder, t.dir.Drive("cwd/sub")}},
      {"sub", std::nullopt, {K::kFolder, t.dir.Drive("cwd/sub")}},
      {t.dir.Drive("cwd/sub"), std::nullopt, {K::kFolder, t.dir.Drive("cwd/sub")}},
      {"notes.txt", std::nullopt, {K::kFile, t.dir.Drive("cwd")}},
      {"missing", std::nullopt, {}},
      {"Daily.bal", "/r", {K::kBatchList, "E:\\Data\\Daily.bal", O::kRun, true}},
      {"Daily.bal", "/rs", {K::kBatchList, "E:\\Data\\Daily.bal", O::kRun, true}},
      {"Daily.bal", "/R", {K::kBatchList, "E:\\Data\\Daily.bal", O::kRunUnattended, true, false, 2}},
      {"Daily.bal", "/Rs", {K::kBatchList, "E:\\Data\\Daily.bal", O::kRunUnattendedSave, true, true, 2}},
      {"Daily.bal", "/RS", {K::kBatchList, "E:\\Data\\Daily.bal", O::kRunUnattended, true, false, 2}},
      {"Daily.bal", "/l", {K::kBatchList, "E:\\Data\\Daily.bal", O::kPreview, true}},
      {"Daily.bal", "/L", {K::kBatchList, "E:\\Data\\Daily.bal", O::kNone, true}},
      {"Daily.bal", "", {K::kBatchList, "E:\\Data\\Daily.bal", O::kNone, true}},
      // A relative list that exists in the current folder is that one.
      {"here.bal", std::nullopt, {K::kBatchList, t.dir.Drive("cwd/here.bal")}},
      {"./here.bal", std::nullopt, {K::kBatchList, t.dir.Drive("cwd/here.bal")}},
      {"sub/there.bal", std::nullopt, {K::kBatchList, t.dir.Drive("cwd/sub/there.bal")}},
      {"sub/Daily.bal", std::nullopt, {K::kBatchList, "E:\\Data\\sub\\Daily.bal"}},
      // "~" is the home folder.
      {"~/Documents", std::nullopt, {K::kFolder, t.dir.Drive("home/Documents")}},
      {"~", std::nullopt, {K::kFolder, t.dir.Drive("home")}},
      {"~/Daily.bal", std::nullopt, {K::kBatchList, t.dir.Drive("home/Daily.bal")}},
      {"~/missing", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.value_or("(none)") + " " + c.second.value_or("(none)"));
    // Every case gets the same data folder and current folder. The test drives and fs decide which
    // paths exist.
    EXPECT_EQ(ParseCommandLine(c.first, c.second, data, t.drives, t.fs, cwd), c.expected);
  }
}

// A folder typed into a field or a batch line: POSIX paths and "~" become
// drive form through the longest mapped folder; anything else stays.
TEST_F(Startup, TypedFolderToDriveForm) {
  t.drives.Set('E', "/media/ann/USB");
  // F maps a folder inside E's folder, so "/media/ann/USB/inner/a" matches both and takes F:\\a.
  // "/media/ann/USB2" shares only a name prefix with E and stays on C.
  t.drives.Set('F', "/media/ann/USB/inner");
  const std::string home = t.dir.Drive("home");
  struct Case {
    const char* typed;
    std::string expected;
  } cases[] = {
      {"/tmp/x", "C:\\tmp\\x"},
      {"  /tmp/x/  ", "C:\\tmp\\x"},
      {"/media/ann/USB/Backup", "E:\\Backup"},
      {"/media/ann/USB", "E:\\"},
      {"/media/ann/USB/inner/a", "F:\\a"},
      {"/media/ann/USB2", "C:\\media\\ann\\USB2"},
      {"/home/../etc/./x", "C:\\etc\\x"},
      {"~", home},
      {"~/Documents", home + "\\Documents"},
      {"~ann/x", "~ann/x"},
      {"E:\\Backup\\", "E:\\Backup\\"},
      {"\\\\nas\\docs", "\\\\nas\\docs"},
      {"relative/x", "relative/x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(TypedFolderToDriveForm(t.drives, c.typed), c.expected);
  }
  // The command line's folder also takes "~" and a path relative to the
  // current folder.
  EXPECT_EQ(FolderToDriveForm(t.drives, "~/Documents", "/cwd"), home + "\\Documents");
  EXPECT_EQ(FolderToDriveForm(t.drives, "x/y", "/media/ann/USB"), "E:\\x\\y");
}

// Where a first start points: the user's documents (else home) folder as
// the source, and a backup folder the user may create: the first ready
// removable drive's "\Backup", else the home folder's.
TEST_F(Startup, FirstStartFolders) {
  EXPECT_EQ(UserStartFolder(s), t.dir.Drive("home/Documents"));
  // Without Documents, the start folder falls back to home.
  std::filesystem::remove(t.dir.Posix("home/Documents"));
  EXPECT_EQ(UserStartFolder(s), t.dir.Drive("home"));
  // With no removable drive mapped yet, the backup location is home's Backup.
  EXPECT_EQ(DefaultBackupLocation(s), t.dir.Drive("home") + "\\Backup");
  t.dir.MakeDir("usb");
  t.dir.MakeDir("disk");
  t.drives.Set('D', t.dir.Posix("disk"), "", sys::kDriveFixed);
  t.drives.Set('H', t.dir.Posix("usb"), "", sys::kDriveRemovable);
  // D is fixed and G's folder was never made, so H is the only ready removable drive.
  t.drives.Set('G', t.dir.Posix("gone"), "", sys::kDriveRemovable);  // not there: not ready
  EXPECT_EQ(DefaultBackupLocation(s), "H:\\Backup");
  // Without a stored folder that exists, the first showing takes it.
  s.locations.BackupDir = "c:\\Backup";
  // The stored "c:\\Backup" is replaced by H:\\Backup, even though the call returns false.
  EXPECT_FALSE(CheckDefaultBackupDir(s));
  EXPECT_EQ(s.locations.BackupDir, "H:\\Backup");
}

// A data folder at a drive root, written with or without its backslash,
// holds its lists with one backslash.
TEST_F(Startup, CommandLineListInADataFolderAtADriveRoot) {
  for (const char* data : {"E:", "E:\\"}) {
    SCOPED_TRACE(data);
    // The current folder is the test folder's root, where no Daily.bal lies, so the list is placed
    // in the data folder.
    EXPECT_EQ(ParseCommandLine(std::string("Daily.bal"), std::nullopt, data, t.drives, t.fs, t.dir.Posix("")).path,
              "E:\\Daily.bal");
  }
}

TEST_F(Startup, CommandLineBatchListBecomesCurrent) {
  CommandLine cmd{FirstParam::kBatchList, "D:\\Jobs\\Daily.BAL"};
  // The list becomes current, and the batch folder moves to the list's folder without a trailing
  // backslash.
  ApplyCommandLineBatchList(s, cmd);
  EXPECT_EQ(s.locations.CurrentBatchPath, "D:\\Jobs\\Daily.BAL");
  EXPECT_EQ(s.locations.BatchDir, "D:\\Jobs");
}

TEST_F(Startup, LastDriveLetter) {
  t.drives.Set('C', "/", "", sys::kDriveFixed);
  // With only the fixed drive C mapped, the result is 'z'. Adding removable G and CD-ROM F with
  // existing folders gives 'g'.
  EXPECT_EQ(FindLastDriveLetter(t.drives), 'z');
  t.dir.MakeDir("g");
  t.dir.MakeDir("f");
  t.drives.Set('G', t.dir.Posix("g"), "", sys::kDriveRemovable);
  t.drives.Set('F', t.dir.Posix("f"), "", sys::kDriveCdRom);
  EXPECT_EQ(FindLastDriveLetter(t.drives), 'g');
}

TEST_F(Startup, DefaultBackupFolderCheck) {
  t.dir.MakeDir("cd/Backup");
  t.dir.MakeDir("usb/Backup");
  t.drives.Set('F', t.dir.Posix("cd"), "", sys::kDriveCdRom);
  t.drives.Set('G', t.dir.Posix("usb"), "", sys::kDriveRemovable);
  t.drives.Set('E', t.dir.Posix("e"), "", sys::kDriveFixed);  // its folder does not exist
  s.locations.ProgramDir = "G:\\korvu";
  struct Case {
    const char* stored;
    const char* in_use;
    // "G:\\Backup" exists and is kept. A CD-ROM folder, a missing folder and a fixed drive whose
    // folder is missing all give G:\\Backup, on the removable drive that holds the program folder.
    // The network path is kept, and the call reports it as not shown.
    bool shown;
  } cases[] = {
      {"G:\\Backup", "G:\\Backup", true},
      {"F:\\Backup", "G:\\Backup", true},
      {"G:\\Missing", "G:\\Backup", true},
      {"E:\\Backup", "G:\\Backup", true},
      {"\\\\nas\\backup", "\\\\nas\\backup", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    s.locations.BackupDir = c.stored;
    EXPECT_EQ(CheckDefaultBackupDir(s), c.shown);
    EXPECT_EQ(s.locations.BackupDir, c.in_use);
  }
}

TEST_F(Startup, WholeStartOnARemovableVolume) {
  // A portable copy on a stick mapped as E: by the settings file: the
  // locations follow the stick's letter, the settings are read, the
  // command line names a list in the data folder.
  t.dir.WriteFile("stick/korvu/Maintain/Daily.bal", "C:\\a > E:\\b\r\n");
  t.dir.MakeDir("stick/Backup");
  t.dir.WriteFile("stick/korvu/Maintain/Korvu.ini", "[Drives]\r\nE=" + t.dir.Posix("stick") +
                                                        "\r\nE.type=2\r\n[Korvu]\r\nBackupDir=%:\\Backup\r\n"
                                                        "QuietMode=1\r\nSaveLastExecDate=2\r\n");
  StartupOptions options;
  options.program_dir_posix = t.dir.Posix("stick/korvu");
  options.first = "Daily.bal";
  options.second = "/Rs";
  options.mount_table = &mounts;
  StartupState state;
  // The settings file in Maintain maps E to the stick, so ProgramDir becomes "E:\\korvu", and the
  // list in Maintain makes that the data folder.
  StartUp(s, options, &state);

  EXPECT_TRUE(state.settings_file_existed);
  EXPECT_EQ(s.locations.ProgramDir, "E:\\korvu");
  EXPECT_EQ(s.locations.DataDir, "E:\\korvu\\Maintain");
  EXPECT_EQ(s.locations.SettingsFile, "E:\\korvu\\Maintain\\Korvu.ini");
  EXPECT_EQ(s.locations.CurrentBatchPath, "E:\\korvu\\Maintain\\Daily.bal");
  EXPECT_EQ(s.locations.BatchDir, "E:\\korvu\\Maintain");
  EXPECT_EQ(s.locations.BackupDir, "E:\\Backup");
  EXPECT_TRUE(state.show_backup_dir);
  EXPECT_EQ(state.last_drive_letter, 'e');
  EXPECT_EQ(state.settings.SaveLastExecDate, 2);
  // The left folder is the fake home's Documents.
  EXPECT_EQ(state.left_folder, t.dir.Drive("home/Documents"));
  EXPECT_EQ(state.command_line.option, StartOption::kRunUnattendedSave);
  // StartUp keeps the file's QuietMode 1. Only ApplyUnattendedOption applies "/Rs", raising it to
  // 2 and turning MakeReport on.
  EXPECT_EQ(s.job.QuietMode, 1);
  ApplyUnattendedOption(s.job, state.command_line);
  EXPECT_EQ(s.job.QuietMode, 2);
  EXPECT_TRUE(s.job.MakeReport);
}

// The data folder is a volume's root (--data-dir names the mount point):
// its files are "E:\\Korvu.ini", "E:\\Daily.bal", never "E:\\\\...", so the
// usage log's section of a list there is "\\Daily.bal".
TEST_F(Startup, DataFolderAtADriveRoot) {
  t.dir.WriteFile("stick/Daily.bal", "C:\\a > E:\\b\r\n");
  t.dir.WriteFile("stick/Korvu.ini", "[Drives]\r\nE=" + t.dir.Posix("stick") + "\r\nE.type=2\r\n");
  StartupOptions options;
  options.program_dir_posix = t.dir.Posix("program");
  // The data folder is the stick's root, which drive E maps, so it becomes the bare "E:", and
  // every file path in it gets exactly one backslash.
  options.data_dir = t.dir.Posix("stick");
  options.first = "Daily.bal";
  // The current folder holds no Daily.bal, so the list is taken from the data folder.
  options.cwd_posix = t.dir.Posix("program");
  options.mount_table = &mounts;
  StartupState state;
  StartUp(s, options, &state);

  EXPECT_EQ(s.locations.DataDir, "E:");
  EXPECT_EQ(s.locations.SettingsFile, "E:\\Korvu.ini");
  EXPECT_EQ(s.locations.CurrentBatchPath, "E:\\Daily.bal");
  EXPECT_EQ(s.locations.BatchDir, "E:");
}

}  // namespace
}  // namespace korvu::app
