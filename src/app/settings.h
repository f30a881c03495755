// The program's options in the settings file "Korvu.ini", section "Korvu".
// Job options live in Session::job (model::JobSettings); the options that
// only the window and the start-up use live in the Settings record below.
// The options are read once at start-up and written only on request
// ("Save Options", or the default-backup-folder command); nothing is saved
// at exit.
#pragma once

#include <string>
#include <string_view>

#include "app/ini.h"
#include "app/session.h"

namespace korvu::app {

inline constexpr std::string_view kSettingsSection = "Korvu";
// Status-bar text after a successful save; the settings file's path follows.
inline constexpr std::string_view kSavedStatus = " * SAVED * ";

// The options of the settings file that are not job options.
struct Settings {
  int FormWidth = 0;        // main window client width
  int FormHeight = 0;       // main window outer height
  int BatchHeight = 266;    // tab area height while the Batch tab is active
  std::string FontName;     // font of the to-do list, batch editor, report, filter fields
  int FontSize = 0;
  std::string LastDir = "?";   // left directory list (source side of the Manual tab)
  bool SubstSpecDirs = false;  // "Substitute Special dirs"
  bool DrivesByName = false;   // "Specify Drives by name"
  int HideSimpleBackup = 0;    // "Show Modes" item: 0 all, 1 Manual & Batch only, 2 Simple only; -1 none
  int SaveLastExecDate = 0;    // logging level: 0 off, 1 on, 2 run all overdue; -1 none (= off)
  bool CheckUpdate = true;     // "Check for new version"
  bool SimpleIncSrcPath = true;  // "Include Source Path" of Simple backup
  bool ShowHidSysDirs = false;   // "Show hidden/sys dirs."
  bool ListScrollers = false;    // "Scrollbars in lists"
  // Folder fields and folder labels of the window in POSIX form
  // ("/home/ann") rather than drive form; what is stored and run stays in
  // drive form. Written by "Save Options" only once it was ever on.
  bool ShowLinuxPaths = false;

  bool operator==(const Settings&) const = default;
};

// What the window looks like when the settings are read: the defaults of
// the size and font keys, and the limits their values are checked against.
// korvu-cli passes zeros; a limit of 0 is not applied.
struct WindowGeometry {
  int client_width = 0;   // current client width
  int client_height = 0;  // current client height
  int window_height = 0;  // current outer height
  int screen_width = 0;
  int screen_height = 0;
  std::string font_name;  // the to-do list's current font
  int font_size = 0;
};

// Loads the settings file (Session::locations.SettingsFile) into *ini. A
// file that is missing or cannot be read gives an empty *ini (every key then
// takes its default); the result tells whether the file exists. `*error`
// (optional) gets the error of a file that is there but could not be read
// (0 otherwise): a run must not go on with defaults the user did not choose.
bool LoadSettingsFile(Session& s, IniFile* ini, sys::Error* error = nullptr);

// Reads every key of section "Korvu", in the program's order, with their
// defaults and value rules:
//   - yes/no keys are integers, any non-zero number meaning yes;
//   - "FormWidth" is taken only when larger than the client width and
//     smaller than the screen width; "FormHeight" is capped at the screen
//     height - 60; "BatchHeight" above 265 is capped at the client
//     height - 80, and 265 or less becomes 266;
//   - "BackupDir" beginning "%:" gets the program folder's drive letter in
//     place of "%" and is used (Session::locations.BackupDir) only when that
//     folder exists; otherwise the default "c:\Backup" applies;
//   - "MakeEmptyDirs" and "QuietMode" outside 0-2 are ignored (the job keeps
//     its value); the item indexes "HideSimpleBackup", "SaveLastExecDate"
//     (0-2) and "DirDateNameFormat" (0-6) outside their lists become -1 (no
//     selection);
//   - "Altlook" and "AltLook" are the same key;
//   - "MaxDeletePercent" outside 0-100 is ignored (the job keeps its
//     value); it has no control and is set by editing the file, so
//     "Save Options" does not write it (its line stays as it is);
//   - "SyncConflicts" is "ask" (any case) or anything else for "newer";
//     like "MaxDeletePercent" it is set by editing the file only;
//   - after reading, "WinCopyMethod" off forces "SkipLongPaths" on.
// Job options go into s.job.
void ReadSettings(Session& s, const IniFile& ini, const WindowGeometry& geometry, Settings* settings);

// "Save Options": writes the options into section "Korvu" of the settings
// file in the program's write order, touching no other line. "BackupDir" is
// written only when `backup_dir` is given (the default-backup-folder
// command; the text as the user chose it, "%:" kept). Shows the result in
// status-bar panel 1 and returns it: kSavedStatus + the settings file's path,
// or, when the file cannot be written, "Unable to save ! " + the path.
std::string SaveOptions(Session& s, const Settings& settings, const std::string* backup_dir = nullptr);

// "Default Backup location", after the folder browser returned `chosen`
// (the browser itself is the window's): trims it; tests a network path and
// stops unless the folder itself is reachable (a share that answers for a
// folder not there is not enough); stops without a message unless it begins "X:"
// or "\\"; replaces a leading "%:" by the program folder's drive letter for
// use; creates the folder (error box "Unable to create directory" when it
// does not exist afterwards); makes it the default backup folder in use; and
// asks "Save options ?" — on Yes saves the options with "BackupDir" as
// chosen. Returns true when the folder became the default backup folder.
bool SetDefaultBackupDir(Session& s, const Settings& settings, std::string_view chosen);

// The text of a "%:" folder for use: "%" becomes the program folder's drive
// letter. Other texts are returned unchanged.
std::string ExpandProgramDrive(const Session& s, std::string_view dir);

}  // namespace korvu::app
