// Folders that only this user can enter, for files that other users must
// neither read nor plant a link under (a script the program starts, files
// of a run as root).
#pragma once

#include <string>

#include "sys/fs.h"

namespace korvu::sys {

// A folder for files of this process that nobody else may touch:
// $XDG_RUNTIME_DIR when it is a folder of this user closed to others (not
// a link), else a new folder with mode 0700 made inside `temp_dir` (POSIX)
// under a name nobody can guess; `*made` then says so, and the caller
// removes it when done. POSIX path in `*folder`; errno on failure.
[[nodiscard]] Error PrivateFolder(const std::string& temp_dir, std::string* folder, bool* made);

// Whether POSIX `folder` is a real folder (not a link) of this user that
// nobody else may enter or change.
bool IsPrivateFolder(const std::string& folder);

}  // namespace korvu::sys
