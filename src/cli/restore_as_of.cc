/*
 * Carries out --restore-as-of on a started session. It checks the time and the /l or /r option,
 * then converts both folders to drive form against the current folder. It previews the restore as
 * of that moment and, for /r, executes the planned work unless a break was raised during the
 * preview. Bad input returns 2 with the message in *error; otherwise the run's verdict gives the
 * exit status.
 */
#include "cli/restore_as_of.h"

#include <ctime>
#include <filesystem>

#include "app/startup.h"
#include "cli/run_summary.h"
#include "execute/execute.h"
#include "preview/as_of.h"

namespace korvu::cli {
namespace {

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  // When the current folder cannot be read, "/" is used as the base for relative paths.
  return ec ? std::string("/") : cwd.string();
}

}  // namespace

int RunRestoreAsOf(app::Session& s, const RestoreAsOfArgs& args, bool interrupted_by_signal, std::string* error) {
  std::time_t at = 0;
  if (!preview::ParseAsOfTime(args.when, &at)) {
    *error = "--restore-as-of: not a time: " + args.when + " (expected \"YYYY-MM-DD HH:MM\")";
    return 2;
  }
  // An empty option means /l, the default preview.
  if (!args.option.empty() && args.option != "/l" && args.option != "/r") {
    *error = "--restore-as-of: unknown option: " + args.option + " (expected /l or /r)";
    return 2;
  }
  const std::string cwd = CurrentFolder();
  const std::string backup = app::FolderToDriveForm(s.drives, args.backup, cwd);
  const std::string target = app::FolderToDriveForm(s.drives, args.target, cwd);
  // An empty drive form means the path could not be converted; when both fail, the message names
  // the backup.
  if (backup.empty() || target.empty()) {
    *error = "--restore-as-of: not a folder: " + (backup.empty() ? args.backup : args.target);
    return 2;
  }
  // The run's start times and Busy are set around the preview only; Busy is cleared before Execute
  // is called.
  s.run.RunStartTime = s.TickMs();
  s.run.JobStartTime = s.Now();
  s.run.Busy = true;
  preview::PreviewRestoreAsOf(s, backup, target, at);
  s.run.Busy = false;
  // A BreakFlag raised during the preview skips execution; the verdict then says stopped, unless
  // ErrorBreaks shows that an error asked for the break.
  if (args.option == "/r" && !s.run.BreakFlag) execute::Execute(s, execute::ExecSender::kBatchRun);
  return ExitStatusOf(VerdictOf(s, interrupted_by_signal));
}

}  // namespace korvu::cli
