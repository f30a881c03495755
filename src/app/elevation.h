// Running with administrator rights, and the non-elevated copy.
//
// The program's executable carries the 19-byte execution-level text
// ="highestAvailable" in its last 8 KiB (the build appends it, see
// cmake/execution_level.cmake). "Make non elevated KorvuA" writes a copy of
// the executable beside it, named with an "A" ("korvu" -> "korvuA"), in
// which that text reads ="asInvoker" and seven blanks. "Admin" restarts the
// program through pkexec with the current batch list.
//
// Administrator = effective user id 0. The boxes raised here have the
// caption "KORVU_UAC" and carry their texts as they stand (no blanks are
// appended). Paths are in drive form unless a name says "posix".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"

namespace korvu::app {

inline constexpr std::string_view kUacCaption = "KORVU_UAC";
// The execution-level texts of the program and of its non-elevated copy;
// both are 19 bytes, so the copy is patched in place.
inline constexpr std::string_view kHighestAvailableText = "=\"highestAvailable\"";
inline constexpr std::string_view kAsInvokerText = "=\"asInvoker\"       ";
static_assert(kHighestAvailableText.size() == 19 && kAsInvokerText.size() == 19);
// PatchFileTail searches only this many bytes at the end of the file.
inline constexpr size_t kPatchTailBytes = 8192;
// The to-do line added at start-up when the copy's date differs from the
// program's (see NonElevatedCopyWarning).
inline constexpr std::string_view kUpdateCopyWarning = "# WARNING: Update KorvuA from Korvu (Action Menu)? ";

// True when the program runs with administrator rights (effective user id
// 0). The overload takes the effective user id, for tests.
bool IsUserAdmin();
bool IsUserAdmin(uid_t euid);

// Replaces the occurrence of `search_text` nearest to the end of the file,
// searching only its last kPatchTailBytes bytes (the whole file when it is
// shorter), by `replace_text`, byte for byte in place; no other byte
// changes. Both texts must have the same length.
// Returns 1 when found and replaced; 0 when not found (also when the texts
// are empty or of different lengths, or reading or writing the file
// failed); -1 when the file could not be opened for reading and writing,
// after a "KORVU_UAC" box: the sharing-violation text when access was
// refused or the file is a running program, else "Unable to open / find".
int PatchFileTail(Session& s, std::string_view path, std::string_view search_text, std::string_view replace_text);

// The non-elevated copy's path: "A" inserted before the file name's
// extension ("...\Korvu.exe" -> "...\KorvuA.exe"), or appended to a name
// without one ("...\korvu" -> "...\korvuA"). A leading dot does not start
// an extension.
std::string NonElevatedCopyPath(std::string_view program_path);

// Writes the non-elevated copy of `program_path` beside it, replacing an
// existing copy, and tells the result in a "KORVU_UAC" box. Returns
//    1 done: the copy is patched and has the program's modification time;
//    0 the program's last 8 KiB do not hold kHighestAvailableText;
//   -1 the copy could not be opened for patching;
//   -2 the copy could not be made or its permissions set.
// The copy is written under a temporary name and renamed into place, so a
// running copy is replaced, never truncated; it keeps the program's
// permission bits (owner-writable, no set-id bits). On 0 and -1 the new copy
// is deleted; on -2 only the temporary file is (an older copy stays).
int MakeNonElevatedCopy(Session& s, std::string_view program_path);

// True when both the program and its non-elevated copy exist and their
// modification times differ in DOS form (local time, 2-second steps). The
// caller then adds kUpdateCopyWarning to the to-do list.
bool NonElevatedCopyWarning(Session& s, std::string_view program_path);

// The environment variables an elevated window needs to reach the display,
// as far as they are set and not empty: DISPLAY, XAUTHORITY,
// WAYLAND_DISPLAY, nothing else (no platform plug-in, no runtime folder).
// A relative WAYLAND_DISPLAY is named in full inside $XDG_RUNTIME_DIR, and
// left out without one. Without XAUTHORITY, the X server's cookie is in
// ~/.Xauthority, which an elevated program would look for in root's home:
// that file is named when it exists.
using Environment = std::map<std::string, std::string>;
Environment GuiEnvironment();

// The argument vector that restarts the program elevated:
//   setsid --fork --wait pkexec /usr/bin/env NAME=VALUE... PROGRAM
//          [--data-dir=DATA] [BATCH]
// pkexec clears the environment, so env hands the window's display
// variables on; any other name in `env` is left out.
// pkexec refuses to serve an orphan and authorises the process that
// started it, so setsid stays alive as its parent while this instance
// closes. DATA (the user's data folder, POSIX) keeps the elevated program
// with the user's settings and batch lists instead of root's; it is left
// out when empty or not absolute. BATCH is one argument whatever it holds;
// a relative one is made absolute (pkexec changes the folder), so it never
// begins with "-". Empty when `program_posix` is not an absolute path or
// holds "=" (env would take it for a variable).
std::vector<std::string> ElevateArgv(std::string_view program_posix, std::string_view batch_posix,
                                     const Environment& env, std::string_view data_dir_posix = {});

// "Admin": asks the host to start `program_posix` elevated with the data
// folder and the current batch list (CurrentBatchPath, when there is one). Returns whether the
// start was handed over. A failed start is not reported; the window closes
// itself afterwards either way.
bool RestartElevated(Session& s, std::string_view program_posix);

}  // namespace korvu::app
