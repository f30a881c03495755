// Keeping old versions: before Execute overwrites a file (and, with "Keep in
// new dir", instead of deleting a file or folder) the old one is renamed
// aside with "@bak@" and a date in its name, or moved into a dated folder
// under an "@bak@" folder beside it. Outcomes are reported; nothing here
// stops the run or counts an error; the callers judge the results.
#pragma once

#include <string>
#include <string_view>

#include "app/session.h"

namespace korvu::execute {

// Date-time pattern of a version marker: '1' or '@' "yyyy-mm-dd_hh-nn-ss",
// '2' "yyyy-mm-dd_hh-nn", '3' "yyyy-mm-dd_hh", '4' "yyyy-mm-dd",
// '5' "yyyy-mm", '6' "yyyy"; any other character gives format 1.
std::string_view VersionDatePattern(char marker);

// The name an old version gets beside the file: the path without its
// extension + "@bak@" + the file's modification time (`mtime_ns`, local
// time in DOS precision) in the marker's format + the extension. The
// extension begins at the last "." of the name part.
std::string KeptVersionName(std::string_view path, int64_t mtime_ns, char marker);

// Where MoveToOldVersionsDir puts `path`: base (with a final "\") + "@bak@" +
// "\[" + the stamp + "]\" + the rest of the path after base.
std::string OldVersionsPath(std::string_view path, std::string_view base, std::string_view stamp);

// Renames an existing target file to KeptVersionName, first deleting
// (finally) a file already under that name. Reports "  @move: " + target +
// " > " + new name, or "ERROR @move: " + ... when the rename fails.
// Nothing happens when no file is at `target`. True when no file is left
// at `target` (it was kept, or there was none).
[[nodiscard]] bool KeepOldVersionInPlace(app::Session& s, std::string_view target, char marker);

// Moves a file or folder into the old-versions folder under `base` (the
// folder that holds it), stamped with JobStartTime (wall-clock seconds) in
// the marker's format. Something already at the new path goes to the
// recycle bin (or is deleted when UseRecycleBin is off); missing folders are
// created. Reports "  @move2dir: " + path + " > " + new path, or
// "ERROR @move2dir: " + ... . Nothing happens when `path` is not an
// existing file and its parent folder does not exist. True when the path
// was moved (or nothing was there to move).
[[nodiscard]] bool MoveToOldVersionsDir(app::Session& s, std::string_view path, std::string_view base, char marker);

// True when the path exists and is a folder (links followed).
bool IsDirectory(sys::Fs& fs, std::string_view path);

}  // namespace korvu::execute
