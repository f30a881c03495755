#include "cli/run_summary.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "app/busy.h"

namespace korvu::cli {
namespace {

// "1 job", "2 jobs".
std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string_view VerdictWords(Verdict verdict) {
  switch (verdict) {
    case Verdict::kDone: return "done";
    case Verdict::kDoneWithErrors: return "done with errors";
    case Verdict::kStopped: return "stopped";
  }
  return "done";
}

}  // namespace

Verdict VerdictOf(const app::Session& s, bool interrupted) {
  // A break that an error asked for ends a run with errors, not a stopped one.
  if (interrupted || (s.run.BreakFlag && s.run.Outcome.ErrorBreaks == 0)) return Verdict::kStopped;
  // The report's error mark is the execute driver's own count of failed
  // lines, kept for as long as the run lasts.
  // A two-way sync's conflicts left to the user are not done either.
  if (s.run.Outcome.HasErrors() || s.report.error_mark || s.run.Outcome.Conflicts > 0) {
    return Verdict::kDoneWithErrors;
  }
  return Verdict::kDone;
}

int ExitStatusOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::kDone: return 0;
    case Verdict::kDoneWithErrors: return 1;
    case Verdict::kStopped: return 3;
  }
  return 1;
}

std::string FormatByteSize(int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // Rounded to one decimal, 1023.96 kB would read "1024.0 kB": the next
  // unit takes it.
  while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

int64_t ErrorCountOf(const app::RunOutcome& o) {
  return int64_t{o.FailedLines} + o.UnlistedFolders + o.HeldDeletions + o.FileErrors + o.ChangedSincePreview +
         o.UnwrittenOutputs;
}

int64_t ErrorCount(const app::Session& s) {
  const int64_t errors = ErrorCountOf(s.run.Outcome);
  return errors == 0 && (s.report.error_mark || s.run.Outcome.ErrorLines > 0) ? 1 : errors;
}

std::string SummaryLine(Verdict verdict, const app::Session& s, bool preview, int64_t elapsed_ms) {
  const app::RunState& run = s.run;
  const app::RunOutcome& o = run.Outcome;
  std::string line = "korvu-cli: " + std::string(VerdictWords(verdict)) + ": ";
  line += Count(o.JobsRun, "job", "jobs") + (preview ? " previewed" : " run");
  line += ", " + std::to_string(o.JobsSkipped) + " skipped";
  if (preview) {
    line += ", " + Count(run.PlannedFiles, "file", "files") + " to copy (" + FormatByteSize(run.PlannedBytes) + ")";
  } else {
    line += ", " + Count(run.CopiedFiles, "file", "files") + " copied (" + FormatByteSize(run.CompletedBytes) + ")";
    line += ", " + std::to_string(o.DeletedFiles + o.DeletedDirs) + " deleted";
  }
  line += ", " + Count(ErrorCount(s), "error", "errors");
  if (o.Conflicts > 0) line += ", " + Count(o.Conflicts, "conflict", "conflicts") + " to decide";
  line += ", " + app::FormatElapsedHms(elapsed_ms);
  return line;
}

}  // namespace korvu::cli
