// The end of a run of korvu-cli, in one place: whatever tells of a run that
// ended (the to-do list on stdout, the report with -v, the JSON summary,
// the summary line) gets the run's RunEnd here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/session.h"
#include "cli/options.h"
#include "cli/run_summary.h"

namespace korvu::cli {

// How a run ended.
struct RunEnd {
  const app::Session* session = nullptr;
  Verdict verdict = Verdict::kDone;
  int exit_status = 0;
  // "preview", "run", "run-unattended" or "run-overdue".
  std::string command;
  bool dry_run = false;
  bool preview = false;     // nothing was executed
  std::string batch_list;   // drive form; "-" for standard input
  int64_t elapsed_ms = 0;
};

// The RunEnd of the run in `s` (its verdict and exit status made from the
// run's facts).
RunEnd MakeRunEnd(const app::Session& s, bool interrupted, std::string command, bool preview, bool dry_run,
                  int64_t elapsed_ms);

// Tells of the run: the to-do list on stdout (not with -q, --json or
// --todo-out), the report on stderr (-v), the JSON object on stdout
// (--json); the summary line comes last, on stderr (`err`), so that it
// stays on the screen below everything else. Returns the exit status:
// end.exit_status, or 1 for a run done whose `out` lost bytes (said on
// stderr, unless stdout is a pipe whose reader has gone).
int FinishRun(const RunEnd& end, const CliArgs& args, std::FILE* out = stdout, std::FILE* err = stderr);

// The end of the program: flushes and closes stdout. Returns `status`, or 1
// in place of 0 when stdout lost bytes (said on stderr, unless stdout is a
// pipe whose reader has gone).
int CloseStdout(int status);

}  // namespace korvu::cli
