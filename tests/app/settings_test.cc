/*
 * Tests how the settings file is read, kept and written. LoadSettingsFile loads the text into an
 * IniFile. ReadSettings turns it into window Settings and also writes into the session's job and
 * locations. SaveOptions writes the options back into the same file. Cases cover value ranges and
 * fallbacks, keys that only the file sets, the rules for the backup folder's drive and existence,
 * files that cannot be read, and SetDefaultBackupDir asking before it stores a chosen folder.
 */
#include "app/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/test_session.h"

namespace korvu::app {
namespace {

class SettingsFile : public ::testing::Test {
 protected:
  // The geometry stands for the current window and screen. Defaults for the stored form size come
  // from it: a missing FormWidth gives the client width 800, and a missing FormHeight gives the
  // window height 650.
  SettingsFile() {
    t.dir.MakeDir("e/program");
    // Drive E is a removable drive over the folder "e", and the program folder lies on it, so a
    // stored "%:" prefix resolves to E.
    t.drives.Set('E', t.dir.Posix("e"), "", sys::kDriveRemovable);
    s.locations.ProgramDir = "E:\\program";
    geometry.client_width = 800;
    geometry.client_height = 600;
    geometry.window_height = 650;
    geometry.screen_width = 1920;
    geometry.screen_height = 1080;
    geometry.font_name = "Courier New";
    geometry.font_size = 9;
  }

  // Reads the settings from a file holding `text`.
  Settings Read(const std::string& text) {
    // Each call overwrites the settings file, so every read starts from only its own text. A load
    // that fails counts as a test failure here.
    t.dir.WriteFile("data/Korvu.ini", text);
    IniFile ini;
    EXPECT_TRUE(LoadSettingsFile(s, &ini));
    Settings settings;
    // Besides filling the returned Settings, ReadSettings changes s.job and s.locations, which the
    // cases check directly.
    ReadSettings(s, ini, geometry, &settings);
    return settings;
  }

  testing::TestSession t;
  Session& s = t.session;
  WindowGeometry geometry;
};

TEST_F(SettingsFile, MissingFileGivesDefaults) {
  IniFile ini;
  // With no file, the load returns false, but ReadSettings still runs on the empty ini and resets
  // every field. The BatchHeight of 1 comes back as the default, and the job switches set to false
  // come back as a default JobSettings.
  EXPECT_FALSE(LoadSettingsFile(s, &ini));
  Settings settings;
  settings.BatchHeight = 1;
  s.job.WinCopyMethod = false;
  s.job.UseRecycleBin = false;
  ReadSettings(s, ini, geometry, &settings);

  Settings expected;
  expected.FormWidth = 800;
  expected.FormHeight = 650;
  expected.FontName = "Courier New";
  expected.FontSize = 9;
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(s.job, model::JobSettings());
  // With nothing usable stored, the backup folder falls back to the lower-case "c:\\Backup".
  EXPECT_EQ(s.locations.BackupDir, "c:\\Backup");
}

TEST_F(SettingsFile, ValueRules) {
  struct Case {
    const char* lines;
    int quiet, empty_dirs, batch_height, altlook, save_last, dir_date;
    // Fallbacks differ by key. QuietMode=7 or x gives 0. MakeEmptyDirs=3 keeps the prior 1.
    // BatchHeight 100 and 265 become 266, 300 is kept, and 5000 becomes 520. SaveLastExecDate=5
    // and DirDateNameFormat=7 become -1. CopyFileAttrib is off only for 0. Keys match in any case
    // ("altlook"). SkipLongPaths=0 has no effect when WinCopyMethod=0 comes first.
    bool skip_long, copy_attrib;
  } cases[] = {
      // lines                                   quiet empty batch alt  log  date  skip  attrib
      {"QuietMode=2", /*                     */ 2, 0, 266, 0, 0, 0, true, true},
      {"QuietMode=7", /*                     */ 0, 0, 266, 0, 0, 0, true, true},
      {"QuietMode=x", /*                     */ 0, 0, 266, 0, 0, 0, true, true},
      {"MakeEmptyDirs=3", /*                 */ 0, 1, 266, 0, 0, 0, true, true},
      {"MakeEmptyDirs=2", /*                 */ 0, 2, 266, 0, 0, 0, true, true},
      {"BatchHeight=100", /*                 */ 0, 0, 266, 0, 0, 0, true, true},
      {"BatchHeight=265", /*                 */ 0, 0, 266, 0, 0, 0, true, true},
      {"BatchHeight=300", /*                 */ 0, 0, 300, 0, 0, 0, true, true},
      {"BatchHeight=5000", /*                */ 0, 0, 520, 0, 0, 0, true, true},
      {"AltLook=1", /*                       */ 0, 0, 266, 1, 0, 0, true, true},
      {"altlook=32", /*                      */ 0, 0, 266, 32, 0, 0, true, true},
      {"SaveLastExecDate=2", /*              */ 0, 0, 266, 0, 2, 0, true, true},
      {"SaveLastExecDate=5", /*              */ 0, 0, 266, 0, -1, 0, true, true},
      {"DirDateNameFormat=6", /*             */ 0, 0, 266, 0, 0, 6, true, true},
      {"DirDateNameFormat=7", /*             */ 0, 0, 266, 0, 0, -1, true, true},
      {"SkipLongPaths=0", /*                 */ 0, 0, 266, 0, 0, 0, false, true},
      {"WinCopyMethod=0\r\nSkipLongPaths=0", 0, 0, 266, 0, 0, 0, true, true},
      {"CopyFileAttrib=0", /*                */ 0, 0, 266, 0, 0, 0, true, false},
      {"CopyFileAttrib=-5", /*               */ 0, 0, 266, 0, 0, 0, true, true},
      {"CopyFileAttrib=no", /*               */ 0, 0, 266, 0, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The job is reset to defaults before each case, so only the written line and the fallback
    // rules decide what is read.
    s.job = model::JobSettings();
    s.job.MakeEmptyDirs = 1;  // an ignored value keeps it; a missing key gives 0
    const Settings settings = Read(std::string("[Korvu]\r\n") + c.lines + "\r\n");
    EXPECT_EQ(s.job.QuietMode, c.quiet);
    EXPECT_EQ(s.job.MakeEmptyDirs, c.empty_dirs);
    EXPECT_EQ(settings.BatchHeight, c.batch_height);
    EXPECT_EQ(s.job.Altlook, c.altlook);
    EXPECT_EQ(settings.SaveLastExecDate, c.save_last);
    EXPECT_EQ(s.job.DirDateNameFormat, c.dir_date);
    EXPECT_EQ(s.job.SkipLongPaths, c.skip_long);
    EXPECT_EQ(s.job.CopyFileAttrib, c.copy_attrib);
  }
}

// The deletion limit of mirrors: a share of the target's files in percent,
// 0 for none; a value outside 0-100 is ignored. It has no control, so a save
// keeps the line the user wrote.
TEST_F(SettingsFile, MaxDeletePercent) {
  // An unparsable value gives 0, like a missing key. A number outside 0-100, such as 101 or -1,
  // leaves the prior 7 in place.
  struct Case {
    const char* lines;
    int percent;
  } cases[] = {
      {"", 0},
      {"MaxDeletePercent=30", 30},
      {"maxdeletepercent=100", 100},
      {"MaxDeletePercent=0", 0},
      {"MaxDeletePercent=101", 7},
      {"MaxDeletePercent=-1", 7},
      {"MaxDeletePercent=x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    s.job.MaxDeletePercent = 7;  // an ignored value keeps it; a missing key gives 0
    Read(std::string("[Korvu]\r\n") + c.lines + "\r\n");
    EXPECT_EQ(s.job.MaxDeletePercent, c.percent);
  }

  const Settings settings = Read("[Korvu]\r\nMaxDeletePercent=25\r\n");
  // The job value is zeroed before the save. Reading back 25 shows that the saved line comes from
  // the file as read, not from the job.
  s.job.MaxDeletePercent = 0;
  SaveOptions(s, settings);
  Read(t.dir.ReadFile("data/Korvu.ini"));
  EXPECT_EQ(s.job.MaxDeletePercent, 25);
}

// What a two-way sync does with a file changed on both sides: "ask"
// (any case) leaves it to the user, anything else lets the newer one win.
// Set by editing the file: a save keeps the line.
TEST_F(SettingsFile, SyncConflicts) {
  using model::SyncConflictRule;
  const struct {
    const char* lines;
    SyncConflictRule rule;
  } cases[] = {
      {"", SyncConflictRule::kNewerWins},
      {"SyncConflicts=ask", SyncConflictRule::kAsk},
      {"syncconflicts= ASK ", SyncConflictRule::kAsk},
      {"SyncConflicts=newer", SyncConflictRule::kNewerWins},
      {"SyncConflicts=x", SyncConflictRule::kNewerWins},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // The rule is set to kAsk before each read. The kNewerWins results therefore show that a
    // missing or unknown value resets it rather than keeping it, and " ASK " shows that the value
    // is trimmed before comparing.
    s.job.SyncConflicts = SyncConflictRule::kAsk;
    Read(std::string("[Korvu]\r\n") + c.lines + "\r\n");
    EXPECT_EQ(s.job.SyncConflicts, c.rule);
  }

  const Settings settings = Read("[Korvu]\r\nSyncConflicts=ask\r\n");
  SaveOptions(s, settings);
  // The job is switched after saving, so the kAsk read back can only come from the line kept in
  // the file.
  s.job.SyncConflicts = SyncConflictRule::kNewerWins;
  Read(t.dir.ReadFile("data/Korvu.ini"));
  EXPECT_EQ(s.job.SyncConflicts, SyncConflictRule::kAsk);
}

TEST_F(SettingsFile, WindowSizeLimits) {
  // A FormWidth of 700 or 1920 falls back to the client width 800, while 1000 is kept. A
  // FormHeight of 900 is kept, while 1050 is lowered to 1020.
  struct Case {
    const char* lines;
    int width, height;
  } cases[] = {
      {"FormWidth=700", 800, 650},  {"FormWidth=1000", 1000, 650}, {"FormWidth=1920", 800, 650},
      {"FormHeight=900", 800, 900}, {"FormHeight=1050", 800, 1020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const Settings settings = Read(std::string("[Korvu]\r\n") + c.lines + "\r\n");
    EXPECT_EQ(settings.FormWidth, c.width);
    EXPECT_EQ(settings.FormHeight, c.height);
  }
}

TEST_F(SettingsFile, BackupDirTakesProgramDriveAndMustExist) {
  struct Case {
    const char* stored;
    bool make_folder;
    const char* in_use;
  } cases[] = {
      {"%:\\Backup", false, "c:\\Backup"},
      {"%:\\Backup", true, "E:\\Backup"},
      {"E:\\Saves", true, "E:\\Saves"},
      {"E:\\Missing", false, "c:\\Backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The part after the three-character prefix ("%:\\" or "E:\\") names a folder under "e", the
    // folder drive E maps to. It is created only when the case asks for it.
    const std::string rel = "e/" + std::string(c.stored + 3);
    if (c.make_folder) t.dir.MakeDir(rel);
    // A "%:" path takes the program's drive letter E, but is used only when its folder exists.
    // Otherwise, as for "E:\\Missing", the default "c:\\Backup" is used.
    Read(std::string("[Korvu]\r\nBackupDir=") + c.stored + "\r\n");
    EXPECT_EQ(s.locations.BackupDir, c.in_use);
  }
  // Stored the POSIX way: mapped through the drive map.
  Read("[Korvu]\r\nBackupDir=" + t.dir.Posix("e/Saves") + "/\r\n");
  // The trailing slash of the POSIX form is dropped in the drive form.
  EXPECT_EQ(s.locations.BackupDir, "E:\\Saves");
}

TEST_F(SettingsFile, SaveWritesItsKeysInOrderAndLeavesOtherLinesAlone) {
  const std::string before =
      "; my notes\r\n"
      "[Drives]\r\n"
      "E=/media/usb\r\n"
      "[Korvu]\r\n"
      "BackupDir=%:\\Backup\r\n"
      "Altlook=2\r\n"
      "Unknown=keep me\r\n"
      "QuietMode=7\r\n"
      "[\\Korvu\\daily.bal]\r\n"
      "LastExecDate=2024-05-01\r\n";
  // The values read here include the fallback QuietMode 0 for the stored 7.
  Settings settings = Read(before);
  // LastDir and VerifyCopy are changed after reading, to show that the save takes the values
  // current at save time.
  settings.LastDir = "E:\\Data";
  s.job.VerifyCopy = true;

  // The status text is both returned and shown in the host's status field 1.
  EXPECT_EQ(SaveOptions(s, settings), " * SAVED * " + s.locations.SettingsFile);
  EXPECT_EQ(t.host.status[1], " * SAVED * " + s.locations.SettingsFile);
  // Only the [Korvu] section is rewritten. "Altlook" is respelled "AltLook", QuietMode=7 becomes
  // the 0 it was read as, and the unknown key and the stored "%:" backup line stay in place. Every
  // other option key is appended in a fixed order. The comment line, [Drives] and the list section
  // are left as they were.
  EXPECT_EQ(t.dir.ReadFile("data/Korvu.ini"),
            "; my notes\r\n"
            "[Drives]\r\n"
            "E=/media/usb\r\n"
            "[Korvu]\r\n"
            "BackupDir=%:\\Backup\r\n"
            "AltLook=2\r\n"
            "Unknown=keep me\r\n"
            "QuietMode=0\r\n"
            "FormWidth=800\r\n"
            "FormHeight=650\r\n"
            "BatchHeight=266\r\n"
            "FontName=Courier New\r\n"
            "FontSize=9\r\n"
            "LastDir=E:\\Data\r\n"
            "SubstSpecDirs=0\r\n"
            "DrivesByName=0\r\n"
            "CompareFileContent=0\r\n"
            "CopyFileAttrib=1\r\n"
            "DelNonEmptyDirsMir=1\r\n"
            "MakeReport=0\r\n"
            "MakeEmptyDirs=0\r\n"
            "CopySysHidden=0\r\n"
            "HideSimpleBackup=0\r\n"
            "SaveLastExecDate=0\r\n"
            "IgnoreNTFSDaylight=0\r\n"
            "SetNTCreationDate=0\r\n"
            "DirDateNameFormat=0\r\n"
            "UseRecycleBin=1\r\n"
            "VerifyCopy=1\r\n"
            "CheckUpdate=1\r\n"
            "SimpleIncSrcPath=1\r\n"
            "SkipLongPaths=1\r\n"
            "ShowHidSysDirs=0\r\n"
            "ListScrollers=0\r\n"
            "WinCopyMethod=1\r\n"
            "ExactFileTimes=0\r\n"
            "[\\Korvu\\daily.bal]\r\n"
            "LastExecDate=2024-05-01\r\n");
}

// "Show Linux paths": off unless the file says so; a file that never had
// the key gets it only once the option is on, and keeps it when it goes off.
TEST_F(SettingsFile, ShowLinuxPaths) {
  EXPECT_FALSE(Read("[Korvu]\r\n").ShowLinuxPaths);
  Settings settings = Read("[Korvu]\r\nShowLinuxPaths=1\r\n");
  EXPECT_TRUE(settings.ShowLinuxPaths);
  settings.ShowLinuxPaths = false;
  // The file had the key, so turning the option off writes "ShowLinuxPaths=0" instead of dropping
  // the line.
  SaveOptions(s, settings);
  EXPECT_NE(t.dir.ReadFile("data/Korvu.ini").find("ShowLinuxPaths=0\r\n"), std::string::npos);

  settings = Read("[Korvu]\r\n");
  // Read from a file without the key, a save adds no line while the option is off. The next save,
  // with the option on, adds it.
  SaveOptions(s, settings);
  EXPECT_EQ(t.dir.ReadFile("data/Korvu.ini").find("ShowLinuxPaths"), std::string::npos);
  settings.ShowLinuxPaths = true;
  SaveOptions(s, settings);
  EXPECT_TRUE(Read(t.dir.ReadFile("data/Korvu.ini")).ShowLinuxPaths);
}

// A settings file that is there but cannot be read is told apart from a
// missing one, and "Save Options" leaves it alone: written back, it would
// keep only the options and lose every other line.
TEST_F(SettingsFile, FileThatCannotBeReadIsToldAndNotOverwritten) {
  struct Case {
    const char* name;
    void (*make)(testing::TempDir& dir);
    sys::Error err;
  } cases[] = {
      {"a folder", [](testing::TempDir& dir) { dir.MakeDir("data/Korvu.ini"); }, EISDIR},
      {"a FIFO", [](testing::TempDir& dir) { ASSERT_EQ(mkfifo(dir.Posix("data/Korvu.ini").c_str(), 0644), 0); },
       EINVAL},
      {"a link to /dev/zero",
       [](testing::TempDir& dir) { ASSERT_EQ(symlink("/dev/zero", dir.Posix("data/Korvu.ini").c_str()), 0); },
       EINVAL},
      {"larger than a settings file can be",
       [](testing::TempDir& dir) {
         dir.WriteFile("data/Korvu.ini", "[Korvu]\r\n" + std::string(IniFile::kMaxBytes, ';'));
       },
       EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears whatever the previous case left at this path, whether a folder, a FIFO, a
    // link or a file, so the next one can be made there.
    std::filesystem::remove_all(t.dir.Posix("data/Korvu.ini"));
    c.make(t.dir);
    IniFile ini;
    sys::Error err = 0;
    // The reason comes back through err: EISDIR for a folder, EINVAL for a FIFO or a link to a
    // device, and EFBIG for a file over IniFile::kMaxBytes.
    EXPECT_FALSE(LoadSettingsFile(s, &ini, &err));
    // Root refuses a link to a device before reading it (others may write
    // to what it leads to).
    const bool refused_as_root = !s.RefusedAsRoot.empty();
    EXPECT_EQ(err, refused_as_root ? EACCES : c.err);
    // After any failed load, SaveOptions writes nothing and returns the failure text instead of "
    // * SAVED * ".
    EXPECT_EQ(SaveOptions(s, Settings()), "Unable to save ! " + s.locations.SettingsFile);
  }
  // The oversized file is still there at kMaxBytes plus the nine bytes of "[Korvu]\r\n", so the
  // save did not overwrite it.
  EXPECT_EQ(t.dir.ReadFile("data/Korvu.ini").size(), IniFile::kMaxBytes + 9);
  // A missing file is no error.
  std::filesystem::remove_all(t.dir.Posix("data/Korvu.ini"));
  IniFile ini;
  // err starts at -1, so the check shows that a missing file sets it to 0 rather than leaving it
  // untouched.
  sys::Error err = -1;
  EXPECT_FALSE(LoadSettingsFile(s, &ini, &err));
  EXPECT_EQ(err, 0);
}

TEST_F(SettingsFile, SaveFailureIsNotShownAsSaved) {
  // The settings file lies in a folder that does not exist, so the write fails.
  s.locations.SettingsFile = t.dir.Drive("missing/Korvu.ini");
  EXPECT_EQ(SaveOptions(s, Settings()), "Unable to save ! " + s.locations.SettingsFile);
}

// The default backup folder chosen as a POSIX path is taken, created and
// stored in drive form.
TEST_F(SettingsFile, DefaultBackupDirFromAPosixPath) {
  t.host.answers.push_back(Answer::kYes);
  // The queued kYes answers the save question. The chosen path is trimmed, mapped through drive E
  // to "E:\\New\\Bk", its missing folders are created, and the drive form is what gets stored.
  EXPECT_TRUE(SetDefaultBackupDir(s, Settings(), " " + t.dir.Posix("e/New/Bk") + " "));
  EXPECT_EQ(s.locations.BackupDir, "E:\\New\\Bk");
  EXPECT_TRUE(t.dir.Exists("e/New/Bk"));
  EXPECT_NE(t.dir.ReadFile("data/Korvu.ini").find("BackupDir=E:\\New\\Bk\r\n"), std::string::npos);
}

TEST_F(SettingsFile, DefaultBackupDirIsStoredAsChosenOnlyOnYes) {
  struct Case {
    const char* chosen;
    Answer answer;
    bool accepted;
    const char* in_use;
    const char* stored;  // BackupDir line in the file afterwards, or ""
  } cases[] = {
      {" %:\\Bk ", Answer::kYes, true, "E:\\Bk", "BackupDir=%:\\Bk"},
      {"%:\\Bk2", Answer::kNo, true, "E:\\Bk2", ""},
      {"Bk3", Answer::kYes, false, "c:\\Backup", ""},
  };
  // " %:\\Bk " is trimmed and used as E:\\Bk, but it is stored with "%:" as typed. On kNo the
  // folder is still used, but nothing is written. The relative "Bk3" is refused before any
  // question is asked, and the old folder stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The settings file is emptied each round, so a BackupDir line can only come from this case's
    // save.
    t.dir.WriteFile("data/Korvu.ini", "");
    s.locations.BackupDir = "c:\\Backup";
    t.host.answers = {c.answer};
    t.host.boxes.clear();
    EXPECT_EQ(SetDefaultBackupDir(s, Settings(), c.chosen), c.accepted);
    EXPECT_EQ(s.locations.BackupDir, c.in_use);
    const std::string text = t.dir.ReadFile("data/Korvu.ini");
    if (*c.stored != '\0') {
      // The match includes the next line, so the BackupDir line must come directly before LastDir
      // in the saved file.
      EXPECT_NE(text.find(std::string("\r\n") + c.stored + "\r\nLastDir="), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("BackupDir"), std::string::npos) << text;
    }
    // Only an accepted folder leads to the yes/no question. A refused one shows no box.
    if (c.accepted) {
      ASSERT_EQ(t.host.boxes.size(), 1u);
      EXPECT_EQ(t.host.boxes[0].text, "Save options ?   ");
      EXPECT_EQ(t.host.boxes[0].buttons, Buttons::kYesNo);
    } else {
      EXPECT_TRUE(t.host.boxes.empty());
    }
  }
}

TEST_F(SettingsFile, DefaultBackupDirOnTheNetworkMustBeReachable) {
  t.dir.MakeDir("docs/there");
  // The share "\\\\nas\\docs" is backed by the folder "docs". Another share, such as
  // "\\\\nas\\gone", does not answer.
  t.drives.SetNetwork("\\\\nas\\docs", t.dir.Posix("docs"));
  s.job.QuietMode = 2;  // the unusable case asks nothing
  struct Case {
    const char* chosen;
    bool accepted;
    const char* in_use;
  } cases[] = {
      {"\\\\nas\\docs\\there", true, "\\\\nas\\docs\\there"},
      {"\\\\nas\\docs\\missing", false, "c:\\Backup"},  // the share answers, the folder does not
      {"\\\\nas\\gone\\x", false, "c:\\Backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    t.dir.WriteFile("data/Korvu.ini", "");
    s.locations.BackupDir = "c:\\Backup";
    // kNo is queued, so an accepted folder is used without being saved.
    t.host.answers = {Answer::kNo};
    EXPECT_EQ(SetDefaultBackupDir(s, Settings(), c.chosen), c.accepted);
    EXPECT_EQ(s.locations.BackupDir, c.in_use);
  }
  // A missing folder on a share that answers is refused without being created, unlike the POSIX
  // case, where missing folders are made.
  EXPECT_FALSE(t.dir.Exists("docs/missing"));
}

}  // namespace
}  // namespace korvu::app
