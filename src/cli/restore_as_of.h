// korvu-cli --restore-as-of "YYYY-MM-DD HH:MM" BACKUPFOLDER TARGETFOLDER [/l|/r]:
// previews (/l, the default) or carries out (/r) the restore of a backup
// folder as it was at that moment into a target folder.
#pragma once

#include <string>

#include "app/session.h"

namespace korvu::cli {

struct RestoreAsOfArgs {
  std::string when;    // "YYYY-MM-DD HH:MM[:SS]", local time
  std::string backup;  // drive form or POSIX path (absolute, "~/", or relative to the current folder)
  std::string target;
  std::string option;  // "/l", "/r" or empty
};

// Runs it on a started session. Returns the exit status: 2 for a bad time
// or option, else the verdict's status (a restore that could not read the
// backup, or was declined for a non-empty target, ends with errors). The
// error of a bad call is in `error`.
int RunRestoreAsOf(app::Session& s, const RestoreAsOfArgs& args, bool interrupted_by_signal, std::string* error);

}  // namespace korvu::cli
