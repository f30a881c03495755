// The commands of korvu-cli that print what the window's menus show, on a
// session that has started (StartUp): the usage log of the batch lists,
// the overdue lists, the drives report, and with -v where the data comes
// from.
#pragma once

#include <cstdio>
#include <string>

#include "app/session.h"
#include "app/startup.h"

namespace korvu::cli {

// --usage: what "LIST jobs Usage details" shows, one line each on `out`
// (the to-do lines' texts): of every list of the batch folder, or with
// `list` (a batch list's path in drive form, may be null) of that one only.
// 0, or 2 when `list` does not exist.
int PrintUsage(app::Session& s, int logging_level, const std::string* list, std::FILE* out = stdout);

// --overdue: the names of the overdue lists of the batch folder on `out`.
// 0 when there is one at least, 1 when there is none.
int PrintOverdue(app::Session& s, std::FILE* out = stdout);

// --drives: what "Drives Properties" shows, with the drive map of the data
// folder's settings ([Drives], [Network]). 0.
int PrintDrives(app::Session& s, std::FILE* out = stdout);

// -v: the data folder and how it was chosen, the settings file and the
// batch list, one "korvu-cli: ..." line each on `err`.
void PrintStartFacts(app::Session& s, const std::string& data_dir_option, std::FILE* err = stderr);

}  // namespace korvu::cli
