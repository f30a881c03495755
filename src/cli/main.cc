// korvu-cli: the program without a window. It starts as the window does
// (locations, drive map, settings, the first command-line parameter, the
// current batch list), then runs what the second parameter asks for:
//   /l        Preview B          (the whole list previewed into one to-do list)
//   /r        Batch Run          (each job previewed and executed in turn)
//   /R, /Rs   Batch Run unattended: quiet mode 2, "Make Report" on with /Rs,
//             and with /Rs the report saved beside the list
// Without a second parameter it prints the lines of the list it loaded.
//
// Every error and warning line of a run goes to stderr as it happens, and
// the run ends with one summary line there (cli/run_summary.h).
//
// Exit status, made from the facts of the run: 0 done (every job ran and
// every enabled line succeeded; warnings allowed); 1 done with errors (a
// job skipped, a line failed, a source folder not listed, deletions held
// back); 2 bad command line, or a batch list that is missing, unreadable or
// empty; 3 stopped by a break (Ctrl+C, SIGTERM, SIGHUP) or by an answer
// that ended the run.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/report.h"
#include "app/session.h"
#include "app/startup.h"
#include "batch/batch_commands.h"
#include "batch/interpreter.h"
#include "cli/console_host.h"
#include "cli/restore_as_of.h"
#include "cli/run_summary.h"
#include "execute/launch.h"
#include "sys/drive_map.h"
#include "sys/drive_names.h"
#include "sys/paths.h"
#include "sys/posix_fs.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitBadInput = 2;

const char kUsage[] =
    "Usage: korvu-cli [OPTIONS] [BATCHLIST|BATCHLINE|FOLDER] [/l|/r|/R|/Rs]\n"
    "\n"
    "  BATCHLIST   a batch list (*.bal); a bare name is looked up in the data folder\n"
    "  BATCHLINE   a single batch line, for example \"C:\\Work\\*.* > E:\\Backup /us\"\n"
    "  FOLDER      a start folder (the list used is Korvu.bal of the data folder)\n"
    "\n"
    "  /l          preview the whole batch list (Preview B)\n"
    "  /r          preview and execute the list job by job (Batch Run)\n"
    "  /R          as /r, unattended: maximum quiet mode\n"
    "  /Rs         as /R, with \"Make Report\" on; the report is saved beside the list\n"
    "  (none)      print the lines of the batch list that was loaded\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR      data folder (Korvu.ini with [Drives] and [Network], batch lists)\n"
    "  --todo-out FILE     write the to-do list to FILE at the end (state digit, TAB, text)\n"
    "  --report-out FILE   write the report to FILE at the end\n"
    "  --answers LIST      answers for the questions, in order, comma-separated: ok, cancel,\n"
    "                      yes, no, all, abort, retry, ignore, notoall, text:VALUE\n"
    "  --drives            print the drives report and exit\n"
    "  --restore-as-of \"YYYY-MM-DD HH:MM\" BACKUPFOLDER TARGETFOLDER [/l|/r]\n"
    "                      plan (/l) or carry out (/r) the restore of a backup folder as it\n"
    "                      was at that moment into TARGETFOLDER\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Errors and warnings of the run go to stderr as they happen; a summary line ends the run.\n"
    "\n"
    "Exit status: 0 done (every job ran, every line succeeded), 1 done with errors (a job\n"
    "skipped, a line failed, a folder not listed, deletions held back), 2 bad command line\n"
    "or batch list, 3 stopped by a break (Ctrl+C, SIGTERM, SIGHUP) or by an answer.\n";

// The console host with programs started for real (folders and documents
// opened, the console copy script started in a terminal).
class CliHost : public korvu::cli::ConsoleHost {
 public:
  using ConsoleHost::ConsoleHost;
  bool Launch(const std::vector<std::string>& argv) override { return korvu::execute::StartDetached(argv); }
};

struct CliArgs {
  std::string data_dir;
  std::string todo_out;
  std::string report_out;
  std::optional<std::string> answers;
  std::optional<std::string> restore_as_of;  // the moment; the parameters are the two folders and /l or /r
  bool drives = false;
  std::optional<std::string> first;
  std::optional<std::string> second;
  std::vector<std::string> params;
};

int BadCommandLine(const std::string& message) {
  std::fprintf(stderr, "korvu-cli: %s\nTry 'korvu-cli --help' for more information.\n", message.c_str());
  return kExitBadInput;
}

// An output file's path made absolute against the current folder.
std::string AbsolutePosix(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// Parses the options and the two parameters. Returns -1 to go on, else the
// exit status (help, version, a bad command line).
int ParseArgs(int argc, char** argv, CliArgs* args) {
  bool options_done = false;
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-' && arg != "-") {
      if (arg == "--") {
        options_done = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, stdout);
        return kExitDone;
      }
      if (arg == "--version") {
        std::printf("korvu-cli %s\n", KORVU_VERSION);
        return kExitDone;
      }
      if (arg == "--drives") {
        args->drives = true;
        continue;
      }
      // Options with a value: "--name VALUE" or "--name=VALUE".
      std::string name = arg;
      std::optional<std::string> value;
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
      std::string* target = nullptr;
      if (name == "--data-dir") target = &args->data_dir;
      if (name == "--todo-out") target = &args->todo_out;
      if (name == "--report-out") target = &args->report_out;
      if (target == nullptr && name != "--answers" && name != "--restore-as-of") return BadCommandLine("unknown option: " + arg);
      if (!value) {
        if (i + 1 >= argc) return BadCommandLine("option " + name + " needs a value");
        value = argv[++i];
      }
      if (name == "--answers") {
        args->answers = *value;
      } else if (name == "--restore-as-of") {
        args->restore_as_of = *value;
      } else {
        if (value->empty()) return BadCommandLine("option " + name + " needs a value");
        *target = *value;
      }
      continue;
    }
    params.push_back(arg);
  }
  args->params = params;
  if (args->restore_as_of) {
    if (params.size() < 2 || params.size() > 3) return BadCommandLine("--restore-as-of needs BACKUPFOLDER TARGETFOLDER [/l|/r]");
    return -1;
  }
  if (params.size() > 2) return BadCommandLine("too many parameters: " + params[2]);
  if (!params.empty()) args->first = params[0];
  if (params.size() > 1) args->second = params[1];
  args->todo_out = AbsolutePosix(args->todo_out);
  args->report_out = AbsolutePosix(args->report_out);
  return -1;
}

// Prints the drives report (the header line and one line per ready drive).
int PrintDrives() {
  korvu::sys::DriveMap drives;
  drives.LoadSystem({}, {});
  korvu::sys::PosixFs fs(drives);
  std::puts("# == READY DRIVES");
  for (const std::string& line : korvu::sys::DrivesReportLines(drives, fs)) std::puts(line.c_str());
  return 0;
}

// Writes lines with LF ends; CR LF inside a line becomes LF too.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string& line : lines) {
    std::string text = line;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    out << text << '\n';
  }
  out.close();
  return static_cast<bool>(out);
}

std::vector<std::string> TodoOutLines(const korvu::app::Session& s) {
  std::vector<std::string> lines;
  lines.reserve(s.todo.size());
  for (const korvu::model::TodoLine& line : s.todo.lines()) {
    lines.push_back(std::to_string(static_cast<int>(line.State)) + "\t" + line.Text);
  }
  return lines;
}

// The batch line of the command line stands in the editor unless the
// current batch list exists, which is loaded over it. False (said on
// stderr) when the list cannot be read or a named list does not exist.
bool FillEditor(korvu::app::Session& s, korvu::batch::BatchState& bs, const korvu::app::CommandLine& cmd) {
  namespace app = korvu::app;
  namespace batch = korvu::batch;
  if (cmd.kind == app::FirstParam::kBatchLine) bs.editor.lines.assign(1, cmd.path);
  const std::string list = s.locations.CurrentBatchPath;
  korvu::sys::DirEntry entry;
  if (s.fs.Stat(list, &entry) == 0) {
    std::string error;
    if (batch::LoadBatchIntoEditor(s, bs, list, &error) != batch::BatchFileStatus::kOk) {
      std::fprintf(stderr, "korvu-cli: %s\n", error.c_str());
      return false;
    }
  } else if (cmd.kind == app::FirstParam::kBatchList) {
    std::fprintf(stderr, "korvu-cli: batch list not found: %s\n", list.c_str());
    return false;
  }
  return true;
}

// The command the second parameter names, on the editor's list.
void RunStartOption(korvu::app::Session& s, CliHost& host, korvu::batch::BatchState& bs,
                    const korvu::app::CommandLine& cmd) {
  namespace app = korvu::app;
  namespace batch = korvu::batch;
  switch (cmd.option) {
    case app::StartOption::kPreview:
      batch::PreviewBatch(s, bs);
      break;
    case app::StartOption::kRun:
      batch::RunBatch(s, bs, true);
      break;
    case app::StartOption::kRunUnattended:
    case app::StartOption::kRunUnattendedSave:
      app::ApplyUnattendedOption(s.job, cmd);
      host.SetMinimised(true);
      batch::RunBatch(s, bs, true);
      if (cmd.option == app::StartOption::kRunUnattendedSave) app::SaveReportAfterRun(s);
      break;
    case app::StartOption::kNone:
      break;
  }
}

// The to-do list and the report to the files the options name.
void WriteOutFiles(const CliArgs& args, const korvu::app::Session& s) {
  if (!args.todo_out.empty() && !WriteLines(args.todo_out, TodoOutLines(s))) {
    std::fprintf(stderr, "korvu-cli: cannot write %s: %s\n", args.todo_out.c_str(), std::strerror(errno));
  }
  if (!args.report_out.empty() && !WriteLines(args.report_out, s.report.lines)) {
    std::fprintf(stderr, "korvu-cli: cannot write %s: %s\n", args.report_out.c_str(), std::strerror(errno));
  }
}

// --restore-as-of: the plan (and with /r the restore) of a backup folder as
// it was at a moment.
int RunRestore(const CliArgs& args, korvu::app::Session& s, CliHost& host) {
  namespace cli = korvu::cli;
  const cli::RestoreAsOfArgs restore{*args.restore_as_of, args.params[0], args.params[1],
                                     args.params.size() > 2 ? args.params[2] : ""};
  const int64_t started_ms = s.TickMs();
  std::string error;
  const int status = cli::RunRestoreAsOf(s, restore, host.interrupted(), &error);
  if (!error.empty()) return BadCommandLine(error);
  host.Finish();
  if (args.todo_out.empty()) {
    for (const std::string& line : TodoOutLines(s)) std::printf("%s\n", line.c_str());
  }
  WriteOutFiles(args, s);
  std::fflush(stdout);
  const cli::Verdict verdict = cli::VerdictOf(s, host.interrupted());
  std::fprintf(stderr, "%s\n", cli::SummaryLine(verdict, s, restore.option != "/r", s.TickMs() - started_ms).c_str());
  return status;
}

int Run(const CliArgs& args) {
  namespace app = korvu::app;
  namespace batch = korvu::batch;
  namespace cli = korvu::cli;

  std::deque<cli::ScriptAnswer> answers;
  if (args.answers) {
    std::string error;
    if (!cli::ParseAnswers(*args.answers, &answers, &error)) return BadCommandLine("--answers: " + error);
  }

  CliHost host;
  host.SetAnswers(std::move(answers));
  korvu::sys::DriveMap drives;
  korvu::sys::PosixFs fs(drives);
  app::Session s(host, fs, drives);
  host.AttachSession(&s);
  cli::ConsoleHost::InstallInterruptHandler();

  app::StartupOptions options;
  options.data_dir = args.data_dir;
  options.first = args.first;
  options.second = args.second;
  app::StartupState state;
  app::StartUp(s, options, &state);
  if (s.locations.LastDriveLetter == "z") s.locations.LastDriveLetter = std::string(1, state.last_drive_letter);

  if (!args.data_dir.empty() && !korvu::sys::DirExistsLong(fs, s.locations.DataDir)) {
    return BadCommandLine("data folder not found: " + args.data_dir);
  }
  const app::CommandLine& cmd = state.command_line;
  if (args.first && !args.first->empty() && cmd.kind == app::FirstParam::kNone) {
    return BadCommandLine("not a batch list, a batch line or an existing folder: " + *args.first);
  }
  if (cmd.has_second && cmd.option == app::StartOption::kNone) {
    return BadCommandLine("unknown second parameter: " + *args.second + " (expected /l, /r, /R or /Rs)");
  }

  if (args.restore_as_of) return RunRestore(args, s, host);

  batch::BatchState bs;
  bs.SaveLastExecDate = state.settings.SaveLastExecDate > 0 ? state.settings.SaveLastExecDate : 0;

  if (!FillEditor(s, bs, cmd)) return kExitBadInput;
  const std::string list = s.locations.CurrentBatchPath;
  korvu::sys::DirEntry entry;

  int status = kExitDone;
  std::string summary;  // the closing line of a run; none for the listing
  if (cmd.option == app::StartOption::kNone) {
    for (const std::string& line : bs.editor.lines) std::printf("%s\n", line.c_str());
    if (bs.editor.lines.empty() && !args.first) {
      std::fprintf(stderr, "korvu-cli: no batch list loaded (%s does not exist); see korvu-cli --help\n",
                   list.c_str());
    }
  } else if (bs.editor.lines.empty()) {
    std::fprintf(stderr, "korvu-cli: %s: %s\n",
                 cmd.kind == app::FirstParam::kBatchLine || fs.Stat(list, &entry) == 0 ? "the batch list is empty"
                                                                                       : "no batch list",
                 list.c_str());
    return kExitBadInput;
  } else {
    batch::SetCurrentBatch(s, bs, s.locations.CurrentBatchPath);
    const int64_t started_ms = s.TickMs();
    RunStartOption(s, host, bs, cmd);
    host.Finish();
    const cli::Verdict verdict = cli::VerdictOf(s, host.interrupted());
    status = cli::ExitStatusOf(verdict);
    summary = cli::SummaryLine(verdict, s, cmd.option == app::StartOption::kPreview, s.TickMs() - started_ms);
    // The to-do list is the result of a run: on stdout unless it goes to a file.
    if (args.todo_out.empty()) {
      for (const std::string& line : TodoOutLines(s)) std::printf("%s\n", line.c_str());
    }
  }
  host.Finish();
  WriteOutFiles(args, s);
  std::fflush(stdout);
  // Last, so that it stays on the screen below everything else.
  if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  CliArgs args;
  const int parsed = ParseArgs(argc, argv, &args);
  if (parsed >= 0) return parsed;
  if (args.drives) return PrintDrives();
  return Run(args);
}
