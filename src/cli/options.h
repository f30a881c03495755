// The command line of korvu-cli: its options (parsed with getopt_long, so
// short options group, "--name=VALUE" and "--name VALUE" both work, and
// "--" ends them) and its two parameters.
#pragma once

#include <optional>
#include <string>

namespace korvu::cli {

// What the command line asks for.
struct CliArgs {
  std::string data_dir;    // --data-dir
  std::string todo_out;    // --todo-out, absolute
  std::string report_out;  // --report-out, absolute
  std::optional<std::string> answers;
  bool drives = false;       // --drives
  bool quiet = false;        // -q: no to-do list on stdout, no progress lines
  bool verbose = false;      // -v: start-up facts and the whole report on stderr
  bool dry_run = false;      // -n: the whole plan, nothing created
  bool json = false;         // --json: one summary object on stdout at the end
  bool usage = false;        // --usage [LIST]
  bool overdue = false;      // --overdue
  bool run_overdue = false;  // --run-overdue
  // --restore-as-of WHEN: the parameters are BACKUPFOLDER TARGETFOLDER [/l|/r].
  std::optional<std::string> restore_as_of;
  std::optional<std::string> third;
  std::optional<std::string> first;   // "-" = the batch list comes from stdin
  std::optional<std::string> second;

  bool ListFromStdin() const { return first && *first == "-"; }
};

// The exit status of a bad command line.
inline constexpr int kExitBadCommandLine = 2;

// Says what is wrong on stderr, with the pointer to --help, and returns
// kExitBadCommandLine.
int BadCommandLine(const std::string& message);

// The text of --help.
const char* UsageText();

// Parses argv into *args. Returns -1 to go on, else the exit status to end
// with at once: 0 after --help or --version (printed on stdout), 2 after a
// bad command line (said on stderr).
int ParseArgs(int argc, char** argv, CliArgs* args);

}  // namespace korvu::cli
