/*
 * Turns korvu-cli's argv into a CliArgs with getopt_long. ParseArgs loops over the options and
 * hands each recognised one to TakeOption, which either sets a field or returns an exit status
 * that ends the parse at once. The leftover parameters are then placed in first, second and, for
 * --restore-as-of, third. Every bad input goes through BadCommandLine, which prints the message
 * with a pointer to --help and yields 2. At the end, the two output paths are made absolute and at
 * most one of the commands that replace a run may be set.
 */
#include "cli/options.h"

#include <getopt.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <vector>

#include "cli/journal.h"

namespace korvu::cli {
namespace {

const char kUsage[] =
    "Usage: korvu-cli [OPTIONS] [BATCHLIST|-|BATCHLINE|FOLDER] [/l|/r|/R|/Rs]\n"
    "       korvu-cli [OPTIONS] --usage [BATCHLIST] | --overdue | --run-overdue | --drives\n"
    "       korvu-cli [OPTIONS] --restore-as-of \"YYYY-MM-DD HH:MM\" BACKUPFOLDER TARGETFOLDER [/l|/r]\n"
    "\n"
    "  BATCHLIST   a batch list (*.bal): a path, or a name found in the current folder,\n"
    "              else in the data folder\n"
    "  -           the batch list is read from standard input\n"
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
    "  -n, --dry-run       preview only, whatever the second parameter: the whole plan\n"
    "                      with its totals; nothing is created or changed\n"
    "  -q, --quiet         no to-do list on stdout and no progress lines: only the\n"
    "                      questions, errors, warnings and the summary line\n"
    "  -v, --verbose       say where the data comes from, and print the whole report\n"
    "                      on stderr at the end of a run\n"
    "      --json          at the end, one JSON summary object on stdout (instead of the\n"
    "                      to-do list); see korvu-cli(1) for its fields\n"
    "      --data-dir DIR  data folder (Korvu.ini with [Drives] and [Network], batch lists)\n"
    "      --todo-out FILE\n"
    "                      write the to-do list to FILE at the end (state digit, TAB, text)\n"
    "      --report-out FILE\n"
    "                      write the report to FILE at the end\n"
    "      --answers LIST  answers for the questions, in order, comma-separated: ok, cancel,\n"
    "                      yes, no, all, abort, retry, ignore, notoall, text:VALUE\n"
    "      --usage         print the usage log of the batch lists (LIST jobs Usage details),\n"
    "                      or of the list named\n"
    "      --overdue       print the names of the overdue batch lists; exit 0 when there\n"
    "                      is one, 1 when there is none\n"
    "      --run-overdue   run each overdue batch list (RUN Overdue jobs)\n"
    "      --drives        print the drives report (with [Drives] and [Network]) and exit\n"
    "      --restore-as-of \"YYYY-MM-DD HH:MM\"\n"
    "                      plan (/l, the default) or carry out (/r) the restore of\n"
    "                      BACKUPFOLDER as it was at that moment into TARGETFOLDER\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Errors and warnings of the run go to stderr as they happen; a summary line ends the run.\n"
    "\n"
    "Exit status: 0 done (every job ran, every line succeeded), 1 done with errors (a job\n"
    "skipped, a line failed, a folder not listed, deletions held back, an error reported, an\n"
    "output not written), 2 bad command line, batch list or unreadable settings file,\n"
    "3 stopped by a break (Ctrl+C, SIGTERM, SIGHUP) or by an answer.\n";

// The ids of the options without a short form.
enum LongOnly {
  // Ids start at 256, so they never clash with a short option's character code; OffendingOption
  // relies on this to tell a short option (1 to 255) from a long one.
  kDataDir = 256,
  kTodoOut,
  kReportOut,
  kAnswers,
  kDrives,
  kJson,
  kUsageOption,
  kOverdue,
  kRunOverdue,
  kRestoreAsOf,
};

// Every option; a new one is one entry here and one case in TakeOption.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"json", no_argument, nullptr, kJson},
    {"data-dir", required_argument, nullptr, kDataDir},
    {"todo-out", required_argument, nullptr, kTodoOut},
    {"report-out", required_argument, nullptr, kReportOut},
    {"answers", required_argument, nullptr, kAnswers},
    {"drives", no_argument, nullptr, kDrives},
    {"usage", optional_argument, nullptr, kUsageOption},
    {"overdue", no_argument, nullptr, kOverdue},
    {"run-overdue", no_argument, nullptr, kRunOverdue},
    {"restore-as-of", required_argument, nullptr, kRestoreAsOf},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes getopt_long return ':' instead of '?' for an option missing its required
// value, so ParseArgs can word the two errors differently.
constexpr char kShortOptions[] = ":hVqvn";

// An output file's path made absolute against the current folder.
std::string AbsolutePosix(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// A value that must not be empty. False (said) when it is.
bool TakeValue(const char* name, const char* value, std::string* target, int* status) {
  // Rejects both a missing value and an explicit empty one such as "--data-dir=", which
  // getopt_long passes as "".
  if (value == nullptr || *value == '\0') {
    *status = BadCommandLine(std::string("option --") + name + " needs a value");
    return false;
  }
  *target = value;
  return true;
}

// One option into *args. Returns -1 to go on, else the exit status.
int TakeOption(int id, const char* value, CliArgs* args) {
  // -1 means keep parsing; only TakeValue overwrites it, with 2, when a value is empty.
  int status = -1;
  switch (id) {
    case 'h':
      std::fputs(kUsage, stdout);
      // Returning 0 stops ParseArgs with success, so the options and parameters after --help are
      // not examined.
      return 0;
    case 'V':
      std::printf("korvu-cli %s\n", KORVU_VERSION);
      return 0;
    case 'q': args->quiet = true; break;
    case 'v': args->verbose = true; break;
    case 'n': args->dry_run = true; break;
    case kJson: args->json = true; break;
    case kDrives: args->drives = true; break;
    case kOverdue: args->overdue = true; break;
    case kRunOverdue: args->run_overdue = true; break;
    case kUsageOption:
      args->usage = true;
      // The argument is optional, so getopt_long gives a value only in the attached form
      // "--usage=LIST"; in "--usage LIST", LIST stays a positional parameter.
      if (value != nullptr) args->first = value;
      break;
    case kDataDir: TakeValue("data-dir", value, &args->data_dir, &status); break;
    case kTodoOut: TakeValue("todo-out", value, &args->todo_out, &status); break;
    case kReportOut: TakeValue("report-out", value, &args->report_out, &status); break;
    // Unlike the other valued options, an empty --answers is accepted, leaving answers engaged but
    // empty.
    case kAnswers: args->answers = value != nullptr ? value : ""; break;
    case kRestoreAsOf: {
      std::string when;
      // Only emptiness is checked here; RunRestoreAsOf parses the time itself and rejects a bad
      // format with status 2.
      if (TakeValue("restore-as-of", value, &when, &status)) args->restore_as_of = when;
      break;
    }
  }
  return status;
}

// The option getopt_long could not take, as the user wrote it: a long one
// (getopt_long's optopt is 0 for an unknown one, the option's id for one
// without its value) as it stands before any "=", a short one as "-x".
std::string OffendingOption(char** argv, int optopt_value) {
  // Codes 1 to 255 are short option letters; 0 (an unknown long option) and the long ids from 256
  // up fall through to the text of the argument getopt_long just consumed, at optind - 1, so
  // "--colour=red" is reported as "--colour".
  if (optopt_value > 0 && optopt_value < 256) return std::string("-") + static_cast<char>(optopt_value);
  const std::string arg = argv[optind - 1];
  return arg.substr(0, arg.find('='));
}

// At most one of the commands that replace a run.
bool CommandsConflict(const CliArgs& args) {
  // Each command counts as 0 or 1; a sum of 2 or more, such as --drives with --overdue, is a
  // conflict.
  return int{args.drives} + int{args.usage} + int{args.overdue} + int{args.run_overdue} +
             int{args.restore_as_of.has_value()} >
         1;
}

}  // namespace

int BadCommandLine(const std::string& message) {
  PrintError(message);
  std::fputs("Try 'korvu-cli --help' for more information.\n", stderr);
  return kExitBadCommandLine;
}

const char* UsageText() { return kUsage; }

int ParseArgs(int argc, char** argv, CliArgs* args) {
  // Stops getopt_long from printing its own messages.
  opterr = 0;  // the messages are ours
  optind = 0;  // 0: glibc starts afresh (a parse may run more than once, as in tests)
  int id = 0;
  while ((id = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
    // optopt is read right after the failed call, before another call can overwrite it.
    if (id == '?') return BadCommandLine("unknown option: " + OffendingOption(argv, optopt));
    if (id == ':') return BadCommandLine("option " + OffendingOption(argv, optopt) + " needs a value");
    const int status = TakeOption(id, optarg, args);
    if (status >= 0) return status;
  }
  // By default glibc's getopt_long moves the non-option arguments to the end of argv, so
  // everything from optind on is a parameter.
  std::vector<std::string> params(argv + optind, argv + argc);
  // "--usage=LIST" named the list already.
  if (args->first) params.insert(params.begin(), *args->first);
  // With --restore-as-of, two or three parameters are needed (backup, target, and an optional /l
  // or /r); any other call takes at most two, so "a.bal /r extra" fails with "too many parameters:
  // extra".
  if (args->restore_as_of) {
    if (params.size() < 2 || params.size() > 3) {
      return BadCommandLine("--restore-as-of needs BACKUPFOLDER TARGETFOLDER [/l|/r]");
    }
    if (params.size() > 2) args->third = params[2];
  } else if (params.size() > 2) {
    return BadCommandLine("too many parameters: " + params[2]);
  }
  // When --usage=LIST set first, it was inserted as params[0] above, so this assignment keeps the
  // same value.
  if (!params.empty()) args->first = params[0];
  if (params.size() > 1) args->second = params[1];
  // Checked after the parameters, so a wrong parameter count is reported before a conflict.
  if (CommandsConflict(*args)) {
    return BadCommandLine("--drives, --usage, --overdue, --run-overdue and --restore-as-of go one at a time");
  }
  // Resolved against the folder that is current at parse time.
  args->todo_out = AbsolutePosix(args->todo_out);
  args->report_out = AbsolutePosix(args->report_out);
  // -1 tells the caller to go on with the run.
  return -1;
}

}  // namespace korvu::cli
