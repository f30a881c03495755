#include "app/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "sys/paths.h"
#include "sys/special_folders.h"
#include "sys/text.h"
#include "sys/wildcard.h"

namespace korvu::app {

namespace {

bool IsDriveForm(std::string_view text) {
  return (text.size() >= 2 && text[1] == ':') || (text.size() >= 2 && text[0] == '\\' && text[1] == '\\');
}

std::string CurrentFolderPosix() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// "~" and "~/rest" with the home folder in front; other texts, and any
// text when there is no home folder, stay as they are.
std::string ExpandHome(std::string_view text) {
  if (text.empty() || text[0] != '~' || (text.size() > 1 && text[1] != '/')) return std::string(text);
  const std::string home = sys::GetHomeFolderPosix();
  if (home.empty()) return std::string(text);
  return home + std::string(text.substr(1));
}

// An absolute POSIX path without "." and ".." steps or a trailing "/".
std::string NormalPosix(std::string_view text, std::string_view cwd_posix) {
  std::filesystem::path p{ExpandHome(text)};
  if (!p.is_absolute()) {
    p = std::filesystem::path(cwd_posix.empty() ? CurrentFolderPosix() : std::string(cwd_posix)) / p;
  }
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// "X:" of a drive path, "\\server\share" of a network path; empty otherwise.
std::string FileDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    const size_t server_end = path.find('\\', 2);
    if (server_end == std::string_view::npos) return std::string(path);
    const size_t share_end = path.find('\\', server_end + 1);
    return std::string(path.substr(0, share_end));
  }
  return {};
}

// The extension of a name: from its last "." after the last "\" or ":".
std::string_view FileExt(std::string_view path) {
  const size_t dot = path.find_last_of(".\\:");
  if (dot == std::string_view::npos || path[dot] != '.') return {};
  return path.substr(dot);
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool FileExists(sys::Fs& fs, std::string_view path) {
  sys::DirEntry entry;
  return fs.Stat(path, &entry) == 0 && !entry.IsDirectory();
}

// True when the relative POSIX path names a file in the current folder
// (`cwd_posix`).
bool ExistsHere(sys::Fs& fs, const sys::DriveMap& drives, std::string_view text, std::string_view cwd_posix) {
  return FileExists(fs, drives.ToDriveForm(NormalPosix(text, cwd_posix)));
}

// True when the folder holds some entry whose name matches `mask`.
bool HoldsMatch(sys::Fs& fs, std::string_view dir, std::string_view mask) {
  std::vector<sys::DirEntry> entries;
  if (fs.ListDir(dir, &entries) != 0) return false;
  for (const sys::DirEntry& e : entries) {
    if (sys::MatchesWildcard(e.name, mask)) return true;
  }
  return false;
}

// The program's shared files of an installation: the program folder's
// parent + "\share\korvu". A program folder that is a root has no parent.
std::string InstalledShareDir(std::string_view program_dir) {
  const std::string dir = sys::RemoveTrailingBackslash(program_dir);
  const size_t slash = dir.rfind('\\');
  if (slash == std::string::npos) return {};
  return dir.substr(0, slash) + "\\" + std::string(kInstalledShareDir);
}

}  // namespace

std::string FindInstallMarker(sys::Fs& fs, std::string_view program_dir) {
  const std::string beside = sys::RemoveTrailingBackslash(program_dir) + "\\" + std::string(kInstallMarker);
  if (FileExists(fs, beside)) return beside;
  const std::string share = InstalledShareDir(program_dir);
  if (share.empty()) return {};
  const std::string shared = share + "\\" + std::string(kInstallMarker);
  return FileExists(fs, shared) ? shared : std::string();
}

std::string ManualDir(sys::Fs& fs, std::string_view program_dir) {
  const std::string beside = sys::RemoveTrailingBackslash(program_dir) + "\\docs\\manual";
  if (sys::DirExistsLong(fs, beside)) return beside;
  const std::string share = InstalledShareDir(program_dir);
  if (!share.empty() && sys::DirExistsLong(fs, share + "\\manual")) return share + "\\manual";
  return beside;
}

std::string ReadmeFile(sys::Fs& fs, std::string_view program_dir) {
  const std::string beside = sys::RemoveTrailingBackslash(program_dir) + "\\readme.txt";
  if (FileExists(fs, beside)) return beside;
  const std::string share = InstalledShareDir(program_dir);
  if (share.empty()) return {};
  const std::string shared = share + "\\readme.txt";
  return FileExists(fs, shared) ? shared : std::string();
}

std::string ExecutableFolderPosix() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}

std::string FolderToDriveForm(const sys::DriveMap& drives, std::string_view text, std::string_view cwd_posix) {
  if (text.empty()) return {};
  if (IsDriveForm(text)) return sys::RemoveTrailingBackslash(text);
  return drives.ToDriveForm(NormalPosix(text, cwd_posix));
}

bool IsPosixFolderText(std::string_view text) {
  return !text.empty() && (text[0] == '/' || text == "~" || (text.size() > 1 && text[0] == '~' && text[1] == '/'));
}

std::string TypedFolderToDriveForm(const sys::DriveMap& drives, std::string_view text) {
  const std::string trimmed = sys::Trim(text);
  if (!IsPosixFolderText(trimmed)) return trimmed;
  return drives.ToDriveForm(NormalPosix(trimmed, "/"));
}

void SetUpLocations(Session& s, std::string_view program_dir, std::string_view data_dir) {
  Locations& loc = s.locations;
  loc.ProgramDir = sys::RemoveTrailingBackslash(program_dir);
  loc.TempDir = sys::RemoveTrailingBackslash(sys::GetTempFolder(s.drives));

  if (!data_dir.empty()) {
    loc.DataDir = sys::RemoveTrailingBackslash(data_dir);
  } else if (!FindInstallMarker(s.fs, loc.ProgramDir).empty()) {
    std::string documents = sys::GetDocumentsFolder(s.drives);
    if (documents == "?" || documents.empty()) {
      const std::string home = sys::GetProfileFolder(s.drives);
      documents = home == "?" || home.empty() ? std::string() : sys::RemoveTrailingBackslash(home) + "\\Documents";
    }
    if (documents.empty()) {
      loc.DataDir = loc.ProgramDir;
    } else {
      loc.DataDir = sys::RemoveTrailingBackslash(documents) + "\\Korvu";
      if (!sys::DirExistsLong(s.fs, loc.DataDir)) sys::ForceDirsLong(s.fs, loc.DataDir);
    }
  } else {
    const std::string maintain = loc.ProgramDir + "\\Maintain";
    loc.DataDir = HoldsMatch(s.fs, maintain, "*.bal") ? maintain : loc.ProgramDir;
  }

  loc.BatchDir = loc.DataDir;
  loc.SettingsFile = sys::AddTrailingBackslash(loc.DataDir) + std::string(kSettingsFileName);
  loc.CurrentBatchPath = sys::AddTrailingBackslash(loc.DataDir) + std::string(kDefaultBatchName);
}

void LoadDriveMap(Session& s, const IniFile& ini, const std::string* mount_table) {
  Locations& loc = s.locations;
  // BackupDir is not among them: the settings set it afterwards.
  std::string* fields[] = {&loc.ProgramDir,   &loc.DataDir,          &loc.BatchDir,
                           &loc.SettingsFile, &loc.CurrentBatchPath, &loc.TempDir};
  // Through the old map to POSIX, then back through the new one.
  std::string posix[std::size(fields)];
  bool mapped[std::size(fields)] = {};
  for (size_t i = 0; i < std::size(fields); ++i) mapped[i] = s.drives.ToPosix(*fields[i], &posix[i]);

  const sys::IniPairs drives_section = ini.Section("Drives");
  const sys::IniPairs network_section = ini.Section("Network");
  if (mount_table != nullptr) {
    s.drives.LoadFrom(drives_section, network_section, *mount_table, {});
  } else {
    s.drives.LoadSystem(drives_section, network_section);
  }

  for (size_t i = 0; i < std::size(fields); ++i) {
    if (mapped[i] && !posix[i].empty() && posix[i][0] == '/') *fields[i] = s.drives.ToDriveForm(posix[i]);
  }
  // A folder at a drive root is "E:", as everywhere else, never "E:\".
  for (std::string* folder : {&loc.ProgramDir, &loc.DataDir, &loc.BatchDir, &loc.TempDir}) {
    *folder = sys::RemoveTrailingBackslash(*folder);
  }
}

char FindLastDriveLetter(const sys::DriveMap& drives) {
  for (char letter = 'c'; letter <= 'y'; ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if (sys::DriveTypeText(drives, root).substr(0, 1) == "2") return letter;
  }
  return 'z';
}

std::string DefaultBackupLocation(const Session& s) {
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if (s.drives.Find(letter) != nullptr && s.drives.TypeCode(letter) == sys::kDriveRemovable &&
        sys::DriveReady(s.drives, root)) {
      return root + "Backup";
    }
  }
  const std::string home = sys::GetProfileFolder(s.drives);
  if (home != "?" && !home.empty()) return sys::RemoveTrailingBackslash(home) + "\\Backup";
  return FileDrive(s.locations.ProgramDir) + "\\backup";
}

bool CheckDefaultBackupDir(Session& s) {
  std::string& dir = s.locations.BackupDir;
  if (dir.size() >= 2 && dir[0] == '\\' && dir[1] == '\\') return false;  // network: kept unchecked
  const std::string type = dir.empty() ? std::string() : sys::DriveTypeText(s.drives, dir.substr(0, 1) + ":\\");
  const char code = type.empty() ? '0' : type[0];
  const bool usable_drive = code == '2' || code == '3' || code == '4' || code == '6';
  if (!usable_drive || !sys::DirExistsLong(s.fs, dir)) dir = DefaultBackupLocation(s);
  return sys::DirExistsLong(s.fs, dir);
}

CommandLine ParseCommandLine(const std::optional<std::string>& first, const std::optional<std::string>& second,
                             std::string_view data_dir, const sys::DriveMap& drives, sys::Fs& fs,
                             std::string_view cwd_posix) {
  CommandLine cmd;

  if (second.has_value()) {
    cmd.has_second = true;
    const std::string_view two = std::string_view(*second).substr(0, 2);
    if (two == "/r") {
      cmd.option = StartOption::kRun;
    } else if (two == "/R") {
      const bool save = second->size() >= 3 && (*second)[2] == 's';
      cmd.option = save ? StartOption::kRunUnattendedSave : StartOption::kRunUnattended;
      cmd.make_report = save;
      cmd.quiet = 2;
    } else if (two == "/l") {
      cmd.option = StartOption::kPreview;
    }
  }

  if (!first.has_value() || first->empty()) return cmd;
  const std::string& text = *first;

  // A batch line may begin with a POSIX path, so it is recognised as given.
  if (text.find('>', 1) != std::string::npos) {
    cmd.kind = FirstParam::kBatchLine;
    cmd.path = text;
    return cmd;
  }

  if (LowerAscii(FileExt(text)) == ".bal") {
    cmd.kind = FirstParam::kBatchList;
    if (IsDriveForm(text)) {
      cmd.path = text;
    } else if (IsPosixFolderText(text) || ExistsHere(fs, drives, text, cwd_posix)) {
      cmd.path = drives.ToDriveForm(NormalPosix(text, cwd_posix));
    } else {
      // A relative name that is not in the current folder lives in the
      // data folder.
      std::string name = text;
      for (char& c : name) {
        if (c == '/') c = '\\';
      }
      cmd.path = sys::AddTrailingBackslash(data_dir) + name;
    }
    return cmd;
  }

  const std::string path = FolderToDriveForm(drives, text, cwd_posix);
  sys::DirEntry entry;
  if (fs.Stat(path, &entry) == 0) {
    if (entry.IsDirectory()) {
      cmd.kind = FirstParam::kFolder;
      cmd.path = path;
    } else {
      cmd.kind = FirstParam::kFile;
      cmd.path = sys::RemoveTrailingBackslash(sys::ExtractFileDir(path));
    }
  }
  return cmd;
}

void ApplyCommandLineBatchList(Session& s, const CommandLine& cmd) {
  if (cmd.kind != FirstParam::kBatchList) return;
  s.locations.CurrentBatchPath = cmd.path;
  s.locations.BatchDir = sys::RemoveTrailingBackslash(sys::ExtractFileDir(cmd.path));
}

void ApplyUnattendedOption(model::JobSettings& job, const CommandLine& cmd) {
  if (cmd.option != StartOption::kRunUnattended && cmd.option != StartOption::kRunUnattendedSave) return;
  job.QuietMode = cmd.quiet;
  job.MakeReport = cmd.make_report;
}

std::string UserStartFolder(const Session& s) {
  for (const std::string& folder : {sys::GetDocumentsFolder(s.drives), sys::GetProfileFolder(s.drives)}) {
    if (folder != "?" && !folder.empty() && sys::DirExistsLong(s.fs, folder)) return sys::RemoveTrailingBackslash(folder);
  }
  return s.locations.ProgramDir;
}

std::string StartLeftFolder(Session& s, const CommandLine& cmd, const Settings& settings) {
  if (cmd.kind == FirstParam::kFolder || cmd.kind == FirstParam::kFile) return cmd.path;
  const std::string& last = settings.LastDir;
  const std::string drive = FileDrive(last);
  if (!drive.empty() && sys::DriveReady(s.drives, drive.size() == 2 ? drive + "\\" : drive) &&
      sys::DirExistsLong(s.fs, last)) {
    return last;
  }
  return UserStartFolder(s);
}

void StartUp(Session& s, const StartupOptions& options, StartupState* state) {
  const std::string program_posix =
      options.program_dir_posix.empty() ? ExecutableFolderPosix() : options.program_dir_posix;
  const std::string program_dir = program_posix.empty() ? std::string("C:") : s.drives.ToDriveForm(program_posix);
  const std::string data_dir = FolderToDriveForm(s.drives, options.data_dir, options.cwd_posix);
  SetUpLocations(s, program_dir, data_dir);

  IniFile ini;
  state->settings_file_existed = LoadSettingsFile(s, &ini, &state->settings_error);
  LoadDriveMap(s, ini, options.mount_table);

  state->command_line =
      ParseCommandLine(options.first, options.second, s.locations.DataDir, s.drives, s.fs, options.cwd_posix);
  ApplyCommandLineBatchList(s, state->command_line);

  state->last_drive_letter = FindLastDriveLetter(s.drives);
  ReadSettings(s, ini, options.geometry, &state->settings);
  state->show_backup_dir = CheckDefaultBackupDir(s);
  state->left_folder = StartLeftFolder(s, state->command_line, state->settings);
  state->manual_dir = ManualDir(s.fs, s.locations.ProgramDir);
  s.locations.ReadmeFile = ReadmeFile(s.fs, s.locations.ProgramDir);
}

}  // namespace korvu::app
