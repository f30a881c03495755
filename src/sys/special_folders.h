// The machine's and the user's special folders, in drive form, as the
// desktop defines them on Linux: documents = the XDG documents folder,
// profile = the home folder, program files = C:\opt, the system folder = C:\usr,
// temporary folder = $TMPDIR or /tmp. A folder that cannot be told gives
// "?"; nothing here throws.
#pragma once

#include <string>
#include <string_view>

#include "sys/drive_map.h"

namespace korvu::sys {

// The host name; empty on failure.
std::string GetComputerNameText();
// XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs), else $HOME/Documents when it exists; no
// trailing backslash; "?" when neither gives a folder.
std::string GetDocumentsFolder(const DriveMap& drives);
// XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs), else $HOME/Desktop, whether or not that folder
// exists yet; no trailing backslash; "?" without a home folder.
std::string GetDesktopFolder(const DriveMap& drives);
// The home folder (GetHomeFolderPosix) in drive form; "?" without one.
std::string GetProfileFolder(const DriveMap& drives);
// The home folder, POSIX form: $HOME when it is a full path, else (HOME
// unset or empty, as under some cron and service set-ups) the user's entry
// in the password database; empty when neither gives one. The documents
// and desktop folders are found from it too.
std::string GetHomeFolderPosix();
// "C:\opt".
std::string GetProgramFilesFolder();
// "C:\usr", the folder the system's programs live in.
std::string GetWindowsFolder();
// $TMPDIR (when a full path) or /tmp, with a trailing backslash.
std::string GetTempFolder(const DriveMap& drives);

// True when the path is one of the system folders /usr, /etc, /boot, /bin,
// /sbin, /lib, /proc, /sys, /dev (in drive form, without regard to case) or
// lies inside one; "C:\usr2" is not inside "C:\usr".
bool IsSystemFolder(std::string_view drive_path);

// The version code of the system in the program's table of Windows versions
// (0-13); on Linux always 0, "winUnknown".
int WindowsVersionCode();
// The name of a version code ("winUnknown", "Win95", ...); empty outside
// 0-13.
std::string WindowsVersionName(int code);

// Seven lines joined by CR LF: computer name, system folder, program files
// folder, temporary folder, documents folder, profile folder, and the
// version code, a blank and its name.
std::string SystemInfoText(const DriveMap& drives);

}  // namespace korvu::sys
