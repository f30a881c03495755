// korvu-cli: the program without a window. It starts as the window does
// (locations, drive map, settings, the first command-line parameter, the
// current batch list), then runs what the second parameter asks for:
//   /l        Preview B          (the whole list previewed into one to-do list)
//   /r        Batch Run          (each job previewed and executed in turn)
//   /R, /Rs   Batch Run unattended: quiet mode 2, "Make Report" on with /Rs,
//             and with /Rs the report saved beside the list
// Without a second parameter it prints the lines of the list it loaded.
// The options (cli/options.h) add a dry run, quiet and verbose output, a
// JSON summary, and the commands --usage, --overdue, --run-overdue and
// --drives.
//
// Every error and warning line of a run goes to stderr as it happens, and
// the run ends in FinishRun (cli/run_end.h) with one summary line there.
//
// Exit status, made from the facts of the run: 0 done (every job ran and
// every enabled line succeeded; warnings allowed); 1 done with errors (a
// job skipped, a line failed, a source folder not listed, deletions held
// back, an error line reported, an output asked for not written); 2 bad
// command line, a batch list that is missing, unreadable or empty, or a
// settings file that is there but cannot be read; 3 stopped by a break (Ctrl+C, SIGTERM, SIGHUP) or by an answer
// that ended the run.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/notify.h"
#include "app/report.h"
#include "app/session.h"
#include "app/startup.h"
#include "batch/batch_commands.h"
#include "batch/batch_file.h"
#include "batch/interpreter.h"
#include "batch/usage_log.h"
#include "cli/console_host.h"
#include "cli/dry_run_fs.h"
#include "cli/journal.h"
#include "cli/options.h"
#include "cli/run_end.h"
#include "cli/restore_as_of.h"
#include "cli/run_summary.h"
#include "cli/usage_commands.h"
#include "execute/launch.h"
#include "sys/drive_map.h"
#include "sys/paths.h"
#include "sys/posix_fs.h"
#include "sys/replace_file.h"

namespace {

namespace app = korvu::app;
namespace batch = korvu::batch;
namespace cli = korvu::cli;

constexpr int kExitDone = 0;
constexpr int kExitFileError = 1;
constexpr int kExitBadInput = cli::kExitBadCommandLine;
// What a batch list read from standard input is called.
constexpr char kStdinName[] = "-";

// The console host with programs started for real (folders and documents
// opened, the console copy script started in a terminal).
class CliHost : public cli::ConsoleHost {
 public:
  using ConsoleHost::ConsoleHost;
  bool Launch(const std::vector<std::string>& argv) override { return korvu::execute::StartDetached(argv); }
};

cli::ConsoleOptions ConsoleOptionsFor(const cli::CliArgs& args) {
  cli::ConsoleOptions options = cli::SystemConsoleOptions();
  options.quiet = args.quiet;
  // Standard input holds the batch list, not answers.
  if (args.ListFromStdin()) options.stdin_is_tty = false;
  return options;
}

// The reason a file could not be read, as a user would put it.
std::string ReadErrorText(int err) {
  // The file system's refusal of a folder, a FIFO or a device as a file.
  if (err == EINVAL) return "not a regular file";
  return std::strerror(err);
}

// Writes lines with LF ends; CR LF inside a line becomes LF too. The file
// is replaced whole, never written through a link at its name. Returns the
// error that stopped it, 0 when every byte reached the file.
int WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    std::string text = line;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    bytes += text;
    bytes += '\n';
  }
  return korvu::sys::ReplaceFileContents(path, bytes);
}

std::vector<std::string> TodoOutLines(const app::Session& s) {
  std::vector<std::string> lines;
  lines.reserve(s.todo.size());
  for (const korvu::model::TodoLine& line : s.todo.lines()) {
    lines.push_back(std::to_string(static_cast<int>(line.State)) + "\t" + line.Text);
  }
  return lines;
}

// One file an option names; false (said on stderr) when it cannot be
// written.
bool WriteOutFile(const std::string& path, const std::vector<std::string>& lines) {
  if (path.empty()) return true;
  const int err = WriteLines(path, lines);
  if (err != 0) cli::PrintError("cannot write " + path + ": " + std::strerror(err));
  return err == 0;
}

// The to-do list and the report to the files the options name. A file
// that cannot be written counts in the run's outcome: a script that reads
// it must not take an old or half file for this run's.
bool WriteOutFiles(const cli::CliArgs& args, app::Session& s) {
  int unwritten = 0;
  if (!WriteOutFile(args.todo_out, TodoOutLines(s))) ++unwritten;
  if (!WriteOutFile(args.report_out, s.report.lines)) ++unwritten;
  s.run.Outcome.UnwrittenOutputs += unwritten;
  return unwritten == 0;
}

// The batch list of standard input into the editor. False (said) when it
// cannot be read or is not text.
bool ReadStdinList(batch::BatchState& bs) {
  std::string bytes;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    bytes.append(buffer, got);
    if (bytes.size() > batch::kMaxBatchFileBytes) {
      cli::PrintError("the batch list on standard input is larger than 16 MiB");
      return false;
    }
  }
  batch::BatchText text;
  std::string error;
  if (batch::DecodeBatchText(bytes, "standard input", &text, &error) != batch::BatchFileStatus::kOk) {
    cli::PrintError(error);
    return false;
  }
  bs.editor.lines = std::move(text.lines);
  bs.editor.encoding = text.encoding;
  return true;
}

// The batch line of the command line stands in the editor unless the
// current batch list exists, which is loaded over it; "-" reads the list
// from standard input. False (said on stderr) when the list cannot be read
// or a named list does not exist.
bool FillEditor(app::Session& s, batch::BatchState& bs, const app::CommandLine& cmd, bool from_stdin) {
  if (from_stdin) return ReadStdinList(bs);
  if (cmd.kind == app::FirstParam::kBatchLine) bs.editor.lines.assign(1, cmd.path);
  const std::string list = s.locations.CurrentBatchPath;
  korvu::sys::DirEntry entry;
  if (s.fs.Stat(list, &entry) == 0) {
    std::string error;
    if (batch::LoadBatchIntoEditor(s, bs, list, &error) != batch::BatchFileStatus::kOk) {
      cli::PrintError(error);
      return false;
    }
  } else if (cmd.kind == app::FirstParam::kBatchList) {
    cli::PrintError("batch list not found: " + list);
    return false;
  }
  return true;
}

// The command's name in the JSON summary.
std::string CommandName(app::StartOption option) {
  switch (option) {
    case app::StartOption::kRun: return "run";
    case app::StartOption::kRunUnattended:
    case app::StartOption::kRunUnattendedSave: return "run-unattended";
    case app::StartOption::kPreview:
    case app::StartOption::kNone: break;
  }
  return "preview";
}

// The command the second parameter names, on the editor's list; a dry run
// previews whatever it names, with the unattended settings of "/R".
void RunStartOption(app::Session& s, CliHost& host, batch::BatchState& bs, const app::CommandLine& cmd,
                    const cli::CliArgs& args) {
  const bool unattended =
      cmd.option == app::StartOption::kRunUnattended || cmd.option == app::StartOption::kRunUnattendedSave;
  if (unattended) {
    app::ApplyUnattendedOption(s.job, cmd);
    host.SetMinimised(true);
  }
  if (args.dry_run || cmd.option == app::StartOption::kPreview || cmd.option == app::StartOption::kNone) {
    batch::PreviewBatch(s, bs);
    return;
  }
  batch::RunBatch(s, bs, true);
  // A list from standard input has no folder to save its report beside.
  if (cmd.option == app::StartOption::kRunUnattendedSave && !args.ListFromStdin()) app::SaveReportAfterRun(s);
}

// Everything after the run's commands: the out files, then FinishRun.
int EndRun(app::Session& s, CliHost& host, const cli::CliArgs& args, std::string command, bool preview,
           int64_t started_ms) {
  host.Finish();
  // First, so that the verdict knows of a file that could not be written.
  WriteOutFiles(args, s);
  cli::RunEnd end = cli::MakeRunEnd(s, host.interrupted(), std::move(command), preview, args.dry_run,
                                    s.TickMs() - started_ms);
  if (args.ListFromStdin()) end.batch_list = std::string(kStdinName);
  return cli::FinishRun(end, args);
}

// A run of the editor's list (the second parameter, or -n).
int RunList(app::Session& s, CliHost& host, batch::BatchState& bs, const app::CommandLine& cmd,
            const cli::CliArgs& args) {
  if (!args.ListFromStdin()) batch::SetCurrentBatch(s, bs, s.locations.CurrentBatchPath);
  const int64_t started_ms = s.TickMs();
  RunStartOption(s, host, bs, cmd, args);
  const bool preview = args.dry_run || cmd.option == app::StartOption::kPreview;
  const int status = EndRun(s, host, args, args.dry_run ? "preview" : CommandName(cmd.option), preview, started_ms);
  // The desktop notification of /R and /Rs.
  if (!args.dry_run) (void)app::NotifyAfterRun(s, cmd.option, status, cli::ErrorCount(s));
  return status;
}

// --run-overdue: "RUN Overdue jobs ...", its question answered by the
// option itself. The counts and jobs of every list run add up.
int RunOverdue(app::Session& s, CliHost& host, batch::BatchState& bs, const cli::CliArgs& args,
               std::deque<cli::ScriptAnswer> answers) {
  answers.push_front({app::Answer::kYes, std::nullopt});
  host.SetAnswers(std::move(answers));
  app::RunCounts total;
  std::vector<app::JobRecord> jobs;
  const batch::RunBatchList run_list = batch::OverdueListRunner(s, bs);
  const batch::RunBatchList each = [&](const std::string& path) {
    if (args.dry_run) {
      std::string error;
      if (batch::LoadBatchIntoEditor(s, bs, path, &error) != batch::BatchFileStatus::kOk) cli::PrintError(error);
      batch::SetCurrentBatch(s, bs, path);
      batch::PreviewBatch(s, bs);
    } else {
      run_list(path);
    }
    app::AddRunCounts(&total, app::CountsOf(s.run));
    jobs.insert(jobs.end(), s.run.Jobs.begin(), s.run.Jobs.end());
  };
  const int64_t started_ms = s.TickMs();
  batch::RunOverdueJobs(s, bs.SaveLastExecDate, each, nullptr);
  app::SetRunCounts(s.run, total);
  s.run.Jobs = std::move(jobs);
  return EndRun(s, host, args, "run-overdue", args.dry_run, started_ms);
}

// --restore-as-of: the plan (and with /r the restore) of a backup folder as
// it was at a moment; a dry run only plans.
int RunRestore(app::Session& s, CliHost& host, const cli::CliArgs& args) {
  const std::string option = args.dry_run ? "/l" : args.third.value_or("");
  const cli::RestoreAsOfArgs restore{*args.restore_as_of, *args.first, *args.second, option};
  const int64_t started_ms = s.TickMs();
  std::string error;
  const int status = cli::RunRestoreAsOf(s, restore, host.interrupted(), &error);
  if (status == kExitBadInput && !error.empty()) return cli::BadCommandLine(error);
  const bool preview = option != "/r";
  return EndRun(s, host, args, preview ? "preview" : "run", preview, started_ms);
}

int Run(const cli::CliArgs& args) {
  std::deque<cli::ScriptAnswer> answers;
  if (args.answers) {
    std::string error;
    if (!cli::ParseAnswers(*args.answers, &answers, &error)) return cli::BadCommandLine("--answers: " + error);
  }

  CliHost host(ConsoleOptionsFor(args));
  host.SetAnswers(answers);
  korvu::sys::DriveMap drives;
  korvu::sys::PosixFs real_fs(drives);
  cli::DryRunFs dry_fs(real_fs);
  korvu::sys::Fs& fs = args.dry_run ? static_cast<korvu::sys::Fs&>(dry_fs) : real_fs;
  app::Session s(host, fs, drives);
  host.AttachSession(&s);
  cli::ConsoleHost::InstallInterruptHandler();

  app::StartupOptions options;
  options.data_dir = args.data_dir;
  // The list of --usage is a batch list, whatever its name; the folders of
  // --restore-as-of are no start parameters.
  if (!args.restore_as_of) {
    options.first = args.first && !args.ListFromStdin() ? args.first : std::nullopt;
    options.second = args.second;
  }
  app::StartupState state;
  app::StartUp(s, options, &state);
  if (s.locations.LastDriveLetter == "z") s.locations.LastDriveLetter = std::string(1, state.last_drive_letter);

  if (!args.data_dir.empty() && !korvu::sys::DirExistsLong(fs, s.locations.DataDir)) {
    return cli::BadCommandLine("--data-dir: no such folder: " + args.data_dir);
  }
  // Root takes no instructions from files that another user could change.
  if (!s.RefusedAsRoot.empty()) {
    cli::PrintError(s.RefusedAsRoot);
    return kExitBadInput;
  }
  // Defaults in place of the user's settings could let a mirror delete
  // what a limit of theirs would have held back.
  if (state.settings_error != 0) {
    cli::PrintError("cannot read the settings file " + fs.RealPath(s.locations.SettingsFile) + ": " +
                    ReadErrorText(state.settings_error));
    return kExitBadInput;
  }
  if (args.verbose) cli::PrintStartFacts(s, args.data_dir);
  const app::CommandLine& cmd = state.command_line;
  batch::BatchState bs;
  bs.SaveLastExecDate = state.settings.SaveLastExecDate > 0 ? state.settings.SaveLastExecDate : 0;

  if (args.restore_as_of) return RunRestore(s, host, args);
  if (args.drives) return cli::PrintDrives(s);
  if (args.overdue) return cli::PrintOverdue(s);
  if (args.usage) {
    if (args.first && cmd.kind != app::FirstParam::kBatchList) {
      return cli::BadCommandLine("--usage: not a batch list: " + *args.first);
    }
    return cli::PrintUsage(s, bs.SaveLastExecDate, args.first ? &cmd.path : nullptr);
  }
  if (args.run_overdue) return RunOverdue(s, host, bs, args, std::move(answers));

  if (args.first && !args.first->empty() && !args.ListFromStdin() && cmd.kind == app::FirstParam::kNone) {
    return cli::BadCommandLine("not a batch list, a batch line or an existing folder: " + *args.first);
  }
  if (cmd.has_second && cmd.option == app::StartOption::kNone) {
    return cli::BadCommandLine("unknown second parameter: " + *args.second + " (expected /l, /r, /R or /Rs)");
  }
  // A list from standard input has no entry in the usage log.
  if (args.ListFromStdin()) bs.SaveLastExecDate = 0;
  if (!FillEditor(s, bs, cmd, args.ListFromStdin())) return kExitBadInput;
  const std::string list = args.ListFromStdin() ? std::string(kStdinName) : s.locations.CurrentBatchPath;

  // Without a second parameter (and no dry run) the lines of the list.
  if (cmd.option == app::StartOption::kNone && !args.dry_run) {
    for (const std::string& line : bs.editor.lines) std::printf("%s\n", line.c_str());
    if (bs.editor.lines.empty() && !args.first) {
      cli::PrintError("no batch list loaded (" + list + " does not exist); see korvu-cli --help");
    }
    host.Finish();
    return WriteOutFiles(args, s) ? kExitDone : kExitFileError;
  }
  if (bs.editor.lines.empty()) {
    korvu::sys::DirEntry entry;
    const bool exists = args.ListFromStdin() || cmd.kind == app::FirstParam::kBatchLine || fs.Stat(list, &entry) == 0;
    cli::PrintError(std::string(exists ? "the batch list is empty" : "no batch list") + ": " + list);
    return kExitBadInput;
  }
  return RunList(s, host, bs, cmd, args);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  cli::CliArgs args;
  const int parsed = cli::ParseArgs(argc, argv, &args);
  const int status = parsed >= 0 ? parsed : Run(args);
  // Whatever went to stdout (a list, --help, --drives, ...) was the
  // command's result: one that did not arrive is a failed command.
  return cli::CloseStdout(status);
}
