// "Make Desktop Icon": a desktop launcher for the running program, written
// as a desktop entry into the user's desktop folder (XDG_DESKTOP_DIR, else
// ~/Desktop). The file is named after the executable ("korvu" ->
// "korvu.desktop") and replaces an existing one.
#pragma once

#include <string>
#include <string_view>

#include "app/session.h"
#include "sys/fs.h"

namespace korvu::app {

// One argument of a desktop entry's Exec key, quoted by the entry format's
// rules: in double quotes, with ", `, $ and \ escaped by a backslash, and %
// doubled. The result still needs EscapeDesktopString to be stored.
std::string QuoteDesktopExecArg(std::string_view arg);

// A value as a desktop entry's string value stores it: backslash, line
// feed, carriage return and tab written as \\, \n, \r, \t.
std::string EscapeDesktopString(std::string_view value);

// The launcher's text (LF line ends): Type=Application, Name=Korvu,
// Exec=the quoted program, Path=its folder, Icon=korvu, Terminal=false,
// Categories=Utility;Archiving;.
std::string DesktopEntryText(std::string_view program_posix);

// Writes (or, with `remove`, deletes) the launcher for `program_posix` (an
// absolute POSIX path) in the desktop folder, creating that folder when it
// is missing. The file is written under a temporary name, made executable
// (0755: desktops trust only executable launchers) and renamed over an
// existing one. Shows no box, as the command tells nothing either way.
// Returns 0, or the errno of the step that failed: ENOENT when there is no
// desktop folder, EINVAL for a program path that is not absolute, EILSEQ
// for one that is not UTF-8 (a desktop entry cannot hold it).
sys::Error MakeDesktopIcon(Session& s, std::string_view program_posix, bool remove = false);

}  // namespace korvu::app
