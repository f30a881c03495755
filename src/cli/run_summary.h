// How a run of korvu-cli ended: the verdict made from the run's facts
// (never from report texts), its exit status, and the closing line that
// says so on the console.
#pragma once

#include <cstdint>
#include <string>

#include "app/session.h"

namespace korvu::cli {

enum class Verdict {
  kDone,            // every job ran and every enabled line succeeded
  kDoneWithErrors,  // a job was skipped, a line failed, a folder could not be listed, deletions were held,
                    // a two-way sync left conflicts undecided
  kStopped,         // broken off: a break, an answer that ended the run, a signal
};

// The verdict of the run in `s`; `interrupted` is true when a signal asked
// for the break.
Verdict VerdictOf(const app::Session& s, bool interrupted);

// 0 done, 1 done with errors, 3 stopped.
int ExitStatusOf(Verdict verdict);

// A byte count for people: "0 B", "900 B", "1.2 kB", "3.0 MB" (units of
// 1024, one decimal from kB on).
std::string FormatByteSize(int64_t bytes);

// The errors of an outcome as one count: failed lines, source folders not
// listed, jobs whose deletions were held back, files met with an error,
// outputs that could not be written.
int64_t ErrorCountOf(const app::RunOutcome& outcome);

// The errors of a run: ErrorCountOf its outcome, at least one when the
// execute driver marked the report or an error line was reported.
int64_t ErrorCount(const app::Session& s);

// The closing line, for example
//   korvu-cli: done with errors: 2 jobs run, 1 skipped, 14 files copied (1.2 MB), 3 deleted, 2 errors, 0:00:04
// A preview (`preview`) says "previewed" and copies and deletes nothing, so
// those parts are left out; it tells the files it plans to copy instead:
//   korvu-cli: done: 1 job previewed, 0 skipped, 2 files to copy (9 B), 0 errors, 0:00:00
// Conflicts of a two-way sync left to the user are named after the errors
// ("1 conflict to decide") when there are any.
std::string SummaryLine(Verdict verdict, const app::Session& s, bool preview, int64_t elapsed_ms);

}  // namespace korvu::cli
