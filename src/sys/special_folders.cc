/*
 * Finds the user's and the machine's special folders on Linux and turns them into drive form
 * through the DriveMap. The home folder comes from HOME or, failing that, the password database.
 * The documents and desktop folders are read from user-dirs.dirs under XDG_CONFIG_HOME or
 * ~/.config, with fixed fallbacks under home. Windows-only notions get fixed answers, and
 * SystemInfoText gathers all of them into one text.
 */
#include "sys/special_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "sys/paths.h"
#include "sys/utf.h"

namespace korvu::sys {

namespace {

// An environment variable that holds a full path; empty otherwise.
std::string EnvPath(const char* name) {
  const char* value = std::getenv(name);
  // A relative or empty value counts as unset, so callers fall back just as when the variable is
  // missing.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// The home folder of the user the program runs as, from the password
// database (cron jobs and services may start it without HOME). Empty when
// the user has no entry or the entry holds no full path.
std::string PasswordDatabaseHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system sets no limit; 16384 bytes is the starting size then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  int err;
  // ERANGE means the entry did not fit, so the buffer doubles and the lookup runs again (16384,
  // 32768, ... up to 1048576); at that size the loop stops and a last ERANGE falls through as a
  // failure.
  while ((err = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (err != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return {};
  return found->pw_dir;
}

// The home folder: $HOME, or the password database's entry of the user
// when HOME is unset or empty. Empty when neither gives a full path.
std::string HomePath() {
  std::string home = EnvPath("HOME");
  if (home.empty()) home = PasswordDatabaseHome();
  return home;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of `key` in a user-dirs.dirs file: KEY="$HOME/rest" or
// KEY="/full/path", shell-quoted. Empty when missing or unusable.
std::string ReadUserDir(const std::string& file, std::string_view key, const std::string& home) {
  std::ifstream in(file);
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos || line[pos] == '#') continue;
    std::string_view rest = std::string_view(line).substr(pos);
    // The key must be followed directly by '=', so a longer key that shares the prefix, such as
    // XDG_DOCUMENTS_DIR2, is skipped.
    if (rest.substr(0, key.size()) != key || rest.substr(key.size(), 1) != "=") continue;
    rest.remove_prefix(key.size() + 1);
    std::string value;
    if (!rest.empty() && rest[0] == '"') {
      // Inside quotes a backslash keeps the next character literally, and an unclosed quote takes
      // the rest of the line.
      for (size_t i = 1; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value.push_back(rest[i]);
      }
    } else {
      value = std::string(rest.substr(0, rest.find_first_of(" \t\r")));
    }
    std::string path;
    // "$HOME" is expanded only alone or before '/'; with home /home/a, "$HOME/Docs" gives
    // /home/a/Docs, while "$HOMEX" is skipped as relative.
    if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
      // Without a home folder this line is unusable, but a later line with a full path may still
      // set the value.
      if (home.empty()) continue;
      path = home + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      path = value;
    } else {
      continue;  // relative paths are not allowed in this file
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    found = path;  // the last assignment wins, as in the shell
  }
  return found;
}

}  // namespace

std::string GetHomeFolderPosix() { return HomePath(); }

std::string GetComputerNameText() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte less than the zeroed buffer is passed, so the last byte stays zero and the name is
  // terminated even when gethostname truncates it.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string GetDocumentsFolder(const DriveMap& drives) {
  const std::string home = HomePath();
  std::string config = EnvPath("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::string folder;
  if (!config.empty()) folder = ReadUserDir(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR", home);
  if (folder.empty() && !home.empty() && IsDir(home + "/Documents")) folder = home + "/Documents";
  if (folder.empty()) return "?";
  return drives.ToDriveForm(folder);
}

std::string GetDesktopFolder(const DriveMap& drives) {
  const std::string home = HomePath();
  std::string config = EnvPath("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::string folder;
  if (!config.empty()) folder = ReadUserDir(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR", home);
  if (folder.empty() && !home.empty()) folder = home + "/Desktop";
  if (folder.empty()) return "?";
  return drives.ToDriveForm(folder);
}

std::string GetProfileFolder(const DriveMap& drives) {
  const std::string home = HomePath();
  if (home.empty()) return "?";
  return drives.ToDriveForm(home);
}

std::string GetProgramFilesFolder() { return "C:\\opt"; }

std::string GetWindowsFolder() { return "C:\\usr"; }

std::string GetTempFolder(const DriveMap& drives) {
  std::string tmp = EnvPath("TMPDIR");
  // A TMPDIR that is not a full path is ignored, because EnvPath gives empty for it.
  if (tmp.empty()) tmp = "/tmp";
  return AddTrailingBackslash(drives.ToDriveForm(tmp));
}

bool IsSystemFolder(std::string_view drive_path) {
  static const char* const kSystemFolders[] = {"C:\\USR", "C:\\ETC",  "C:\\BOOT", "C:\\BIN", "C:\\SBIN",
                                               "C:\\LIB", "C:\\PROC", "C:\\SYS",  "C:\\DEV"};
  std::string path = UpperCase(drive_path);
  // The extended-length prefix is dropped so that the long-path form of a system folder still
  // matches.
  if (path.substr(0, 4) == "\\\\?\\") path.erase(0, 4);
  for (std::string_view folder : kSystemFolders) {
    if (path.size() < folder.size() || std::string_view(path).substr(0, folder.size()) != folder) continue;
    // After a prefix match, the next character must be a backslash or the end; "C:\USR\BIN" is
    // inside C:\USR for that reason.
    if (path.size() == folder.size() || path[folder.size()] == '\\') return true;
  }
  return false;
}

int WindowsVersionCode() { return 0; }

std::string WindowsVersionName(int code) {
  static const char* const kNames[] = {"winUnknown", "Win95", "Win98",    "win98SE", "winNT",
                                       "WinME",      "Win2000", "WinXP",  "WinVista", "Win7",
                                       "Win8/10",    "Win81",   "Win10",  "WinFutureX"};
  // The range matches the 14 entries of kNames, indexes 0 to 13.
  if (code < 0 || code > 13) return {};
  return kNames[code];
}

std::string SystemInfoText(const DriveMap& drives) {
  const int code = WindowsVersionCode();
  const std::string lines[] = {GetComputerNameText(),   GetWindowsFolder(),         GetProgramFilesFolder(),
                               GetTempFolder(drives),   GetDocumentsFolder(drives), GetProfileFolder(drives),
                               std::to_string(code) + " " + WindowsVersionName(code)};
  std::string text;
  // Separators go only between lines, so the text has no trailing CR LF.
  for (size_t i = 0; i < std::size(lines); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace korvu::sys
