/*
 * Prints what the batch usage log, the overdue lists and the drives report produce, and where the
 * started session's data came from. PrintUsage without a list and PrintDrives call the batch or
 * app code first, then print the texts of the session's to-do lines to `out`. PrintUsage with a
 * list writes its header and detail line itself. Each command's return value is its exit status.
 */
#include "cli/usage_commands.h"

#include "app/drives_report.h"
#include "batch/usage_log.h"
#include "cli/journal.h"

namespace korvu::cli {
namespace {

// Prints every to-do line the session holds, not only those added by the last call.
void PrintTodoTexts(const app::Session& s, std::FILE* out) {
  for (const model::TodoLine& line : s.todo.lines()) std::fprintf(out, "%s\n", line.Text.c_str());
}

// "E:\Korvu (/media/ann/BACKUP/Korvu)": the drive form and, where it
// differs, the POSIX path.
std::string BothForms(app::Session& s, const std::string& path) {
  const std::string posix = s.fs.RealPath(path);
  // An empty RealPath, or one equal to `path`, shows the drive form alone.
  return posix.empty() || posix == path ? path : path + " (" + posix + ")";
}

bool Exists(app::Session& s, const std::string& path) {
  sys::DirEntry entry;
  // Any Stat failure counts as absent, not only a missing file.
  return s.fs.Stat(path, &entry) == 0;
}

}  // namespace

int PrintUsage(app::Session& s, int logging_level, const std::string* list, std::FILE* out) {
  if (list == nullptr) {
    batch::ListUsageDetails(s, logging_level);
    PrintTodoTexts(s, out);
    return 0;
  }
  // A missing list returns 2 before anything is written to `out`.
  if (!Exists(s, *list)) {
    PrintError("batch list not found: " + *list);
    return 2;
  }
  // With logging off, the off line comes before the header.
  if (logging_level == 0) std::fprintf(out, "%s\n", std::string(batch::kUsageLoggingOffLine).c_str());
  std::fprintf(out, "%s\n%s\n", std::string(batch::kUsageHeaderLine).c_str(),
               batch::UsageDetailLine(s, *list).c_str());
  return 0;
}

int PrintOverdue(app::Session& s, std::FILE* out) {
  const std::vector<std::string> names = batch::OverdueBatchLists(s);
  for (const std::string& name : names) std::fprintf(out, "%s\n", name.c_str());
  // The count of names decides the status: none gives 1, so a script can test it.
  return names.empty() ? 1 : 0;
}

int PrintDrives(app::Session& s, std::FILE* out) {
  app::ListReadyDrives(s);
  PrintTodoTexts(s, out);
  return 0;
}

void PrintStartFacts(app::Session& s, const std::string& data_dir_option, std::FILE* err) {
  const app::Locations& loc = s.locations;
  std::string how = "portable: no install marker";
  // An explicit --data-dir wins: the install marker is looked for only without it.
  if (!data_dir_option.empty()) {
    how = "--data-dir";
  } else if (const std::string marker = app::FindInstallMarker(s.fs, loc.ProgramDir); !marker.empty()) {
    how = "installed: marker " + BothForms(s, marker);
  }
  std::fprintf(err, "korvu-cli: program folder: %s\n", BothForms(s, loc.ProgramDir).c_str());
  std::fprintf(err, "korvu-cli: data folder: %s [%s]\n", BothForms(s, loc.DataDir).c_str(), how.c_str());
  // The path is printed even when the file is absent, followed by " [none]".
  std::fprintf(err, "korvu-cli: settings file: %s%s\n", BothForms(s, loc.SettingsFile).c_str(),
               Exists(s, loc.SettingsFile) ? "" : " [none]");
  std::fprintf(err, "korvu-cli: batch list: %s%s\n", BothForms(s, loc.CurrentBatchPath).c_str(),
               Exists(s, loc.CurrentBatchPath) ? "" : " [none]");
}

}  // namespace korvu::cli
