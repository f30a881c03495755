// Start-up: where the program keeps its data, the settings reading order,
// and the command line ("korvu [--data-dir DIR] [first [second]]").
//
// Data folder: with the install marker "install.ini" the layout is
// installed and the data lives in the documents folder + "\Korvu";
// otherwise it is portable: the program folder + "\Maintain" when that
// folder holds some "*.bal" entry, else the program folder itself. A
// --data-dir option replaces that rule.
//
// The marker is looked for beside the executable and, as a Linux
// installation puts the program's files under PREFIX/share/korvu rather
// than beside PREFIX/bin/korvu, in the program folder + "\..\share\korvu".
// A build tree has neither and stays portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/ini.h"
#include "app/session.h"
#include "app/settings.h"
#include "sys/drive_map.h"
#include "sys/fs.h"

namespace korvu::app {

inline constexpr std::string_view kSettingsFileName = "Korvu.ini";
inline constexpr std::string_view kDefaultBatchName = "Korvu.bal";
inline constexpr std::string_view kInstallMarker = "install.ini";
// The program's shared files of an installation, relative to the program
// folder's parent (PREFIX\bin -> PREFIX\share\korvu).
inline constexpr std::string_view kInstalledShareDir = "share\\korvu";

// The install marker's path when there is one: program_dir\install.ini,
// else program_dir\..\share\korvu\install.ini. Empty when neither exists
// (the portable layout).
std::string FindInstallMarker(sys::Fs& fs, std::string_view program_dir);

// The folder of the HTML manual: program_dir\docs\manual when it exists
// (a build tree, a portable copy), else program_dir\..\share\korvu\manual
// when that exists (an installation), else program_dir\docs\manual. Drive
// form, no trailing backslash.
std::string ManualDir(sys::Fs& fs, std::string_view program_dir);

// The readme the Help tab's "Readme" button opens: program_dir\readme.txt
// when it exists (a portable copy), else program_dir\..\share\korvu\readme.txt
// when that exists (an installation). Empty when there is none: the button
// stays hidden. Drive form.
std::string ReadmeFile(sys::Fs& fs, std::string_view program_dir);

// The folder of the running executable (POSIX, from /proc/self/exe); empty
// when it cannot be told.
std::string ExecutableFolderPosix();

// A folder given on the command line in drive form: a text that already is
// one ("X:..." or "\\server\share...") stays; a POSIX path ("~" and "~/..."
// stand for the home folder) is made absolute against `cwd_posix` and mapped
// through the drive map (the longest mapped folder that holds it). Empty for
// an empty text.
std::string FolderToDriveForm(const sys::DriveMap& drives, std::string_view text, std::string_view cwd_posix);

// True for a text that names a folder the POSIX way: it begins with "/", or
// it is "~" or begins with "~/".
bool IsPosixFolderText(std::string_view text);

// A folder typed into a field (a folder field of the window, a side of a
// batch line), trimmed: an absolute POSIX path or one beginning with "~"
// becomes drive form through the drive map; anything else (drive form, a
// network path, a text that is no path) is returned as it is, for the
// caller's own checks.
std::string TypedFolderToDriveForm(const sys::DriveMap& drives, std::string_view text);

// Fills the locations: ProgramDir = `program_dir` (drive form), TempDir,
// DataDir by the layout rule (or `data_dir` when not empty: --data-dir, in
// drive form), BatchDir = DataDir, SettingsFile = DataDir\Korvu.ini and
// CurrentBatchPath = DataDir\Korvu.bal. In the installed layout the data
// folder is created with its parents. When the documents folder cannot be
// told (no XDG documents folder and no ~/Documents, as on a server that
// runs korvu-cli from a timer) the installed layout uses the home folder +
// "\Documents\Korvu", never the program folder, which is not the user's to
// write; without a home folder it falls back to the program folder.
void SetUpLocations(Session& s, std::string_view program_dir, std::string_view data_dir = {});

// Loads the drive map from the settings file's [Drives] and [Network]
// sections and the mounted volumes (DriveMap::LoadSystem; with a
// `mount_table` file, DriveMap::LoadFrom that table, for tests), then
// re-expresses every location through the new map, so that a program on a
// removable volume sees that volume's letter.
void LoadDriveMap(Session& s, const IniFile& ini, const std::string* mount_table = nullptr);

// The last drive letter: the first of c..y whose drive type is 2
// (removable), else 'z'. Lower case.
char FindLastDriveLetter(const sys::DriveMap& drives);

// Where backups go when the user has named no folder that exists: the
// first ready removable drive (D: to Z:, type 2) + "\Backup", else the home
// folder + "\Backup" (a folder the user may create), else the program
// folder's drive + "\backup". Drive form; the folder need not exist.
std::string DefaultBackupLocation(const Session& s);

// Checks the default backup folder (Session::locations.BackupDir) as the
// first showing does: a network path is kept unchecked; a local one is kept
// only when its drive is removable, fixed, network or a RAM disk and the
// folder exists, and is otherwise replaced by DefaultBackupLocation.
// Returns true when the folder is local and exists (the right directory
// list then shows it).
bool CheckDefaultBackupDir(Session& s);

// What the first parameter names.
enum class FirstParam {
  kNone,       // no first parameter, or a name that is none of the below
  kBatchLine,  // holds ">" after its first character: a single batch line
  kBatchList,  // extension ".bal" in any case: the current batch list
  kFolder,     // an existing folder: shown in the left directory list
  kFile,       // an existing file of another kind: its folder is shown
};

// What the second parameter starts, by its first two characters
// (case-sensitive).
enum class StartOption {
  kNone,              // no second parameter, or one not listed
  kPreview,           // "/l": Preview B
  kRun,               // "/r" (also "/rs"): Batch Run
  kRunUnattended,     // "/R" followed by anything but "s": quiet, minimised, run, close
  kRunUnattendedSave, // "/Rs": as /R, "Make Report" on, the report saved
};

struct CommandLine {
  FirstParam kind = FirstParam::kNone;
  // kBatchLine: the line as given; kBatchList: the list's full path;
  // kFolder: the folder; kFile: the file's folder. Drive form.
  std::string path;
  StartOption option = StartOption::kNone;
  // A second parameter of any kind was given: suppresses the usage
  // reminder and the elevation offer at start-up.
  bool has_second = false;
  // "/R...": "Make Report" becomes this (the third character is "s").
  bool make_report = false;
  // "/R...": the quiet mode becomes this (2); -1 = unchanged.
  int quiet = -1;

  bool operator==(const CommandLine&) const = default;
};

// Interprets the two parameters. A batch line is recognised first, on the
// text as given; any other first parameter in POSIX form is turned into
// drive form through `drives` (relative to `cwd_posix`). A ".bal" name that
// is relative (no ":", not beginning "/", "~/" or "\\") is taken from the
// current folder when the file exists there, else inside `data_dir`.
// Folders and files are looked up through `fs`; nothing is changed.
CommandLine ParseCommandLine(const std::optional<std::string>& first, const std::optional<std::string>& second,
                             std::string_view data_dir, const sys::DriveMap& drives, sys::Fs& fs,
                             std::string_view cwd_posix = {});

// Makes a batch list named on the command line the current one (its folder
// becomes the batch folder). Other kinds change nothing.
void ApplyCommandLineBatchList(Session& s, const CommandLine& cmd);

// The job options a "/R" option sets when it runs (after the settings are
// read): quiet mode 2 and "Make Report" by the third character.
void ApplyUnattendedOption(model::JobSettings& job, const CommandLine& cmd);

// The user's own folder to start from: the documents folder when it
// exists, else the home folder, else the program folder. Drive form.
std::string UserStartFolder(const Session& s);

// The left directory list's folder at start: the command line's folder (or
// file's folder); else the stored "LastDir" when its drive is ready and the
// folder exists; else UserStartFolder.
std::string StartLeftFolder(Session& s, const CommandLine& cmd, const Settings& settings);

// Everything start-up decides without a window, in the program's order.
struct StartupOptions {
  std::string program_dir_posix;  // empty = ExecutableFolderPosix()
  std::string data_dir;           // --data-dir (POSIX or drive form); empty = layout rule
  std::optional<std::string> first;
  std::optional<std::string> second;
  std::string cwd_posix;          // empty = the process's current folder
  const std::string* mount_table = nullptr;  // see LoadDriveMap (tests)
  WindowGeometry geometry;
};

struct StartupState {
  CommandLine command_line;
  Settings settings;
  bool settings_file_existed = false;
  // The settings file is there but could not be read (a folder, a FIFO, a
  // device, no permission, too large): the settings are the defaults, which
  // the user did not choose, so a run must not go on. 0 when read or missing.
  sys::Error settings_error = 0;
  char last_drive_letter = 'z';
  std::string left_folder;
  bool show_backup_dir = false;  // the right directory list shows BackupDir
  std::string manual_dir;        // ManualDir of the program folder
};

// Runs the locations, the drive map, the first parameter, the last drive
// letter, the settings reading and the default backup folder check, in that
// order, into `s` and *state (with the manual folder and
// Session::locations.ReadmeFile). The second parameter's option is not started
// here: the caller runs it once the batch list is loaded (and only when the
// editor holds lines), after ApplyUnattendedOption for "/R".
void StartUp(Session& s, const StartupOptions& options, StartupState* state);

}  // namespace korvu::app
