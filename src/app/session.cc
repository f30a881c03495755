#include "app/session.h"

#include <chrono>

namespace korvu::app {

int64_t Session::DefaultTickMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace korvu::app

namespace korvu::app {

RunCounts CountsOf(const RunState& run) {
  RunCounts counts;
  counts.Outcome = run.Outcome;
  counts.PlannedFiles = run.PlannedFiles;
  counts.PlannedBytes = run.PlannedBytes;
  counts.CopiedFiles = run.CopiedFiles;
  counts.CopiedBytes = run.CompletedBytes;
  return counts;
}

void AddRunCounts(RunCounts* total, const RunCounts& more) {
  RunOutcome::ForEachCount([&](const char*, auto member) { total->Outcome.*member += more.Outcome.*member; });
  total->PlannedFiles += more.PlannedFiles;
  total->PlannedBytes += more.PlannedBytes;
  total->CopiedFiles += more.CopiedFiles;
  total->CopiedBytes += more.CopiedBytes;
}

void SetRunCounts(RunState& run, const RunCounts& counts) {
  run.Outcome = counts.Outcome;
  run.PlannedFiles = counts.PlannedFiles;
  run.PlannedBytes = counts.PlannedBytes;
  run.CopiedFiles = counts.CopiedFiles;
  run.CopiedBytes = counts.CopiedBytes;
  run.CompletedBytes = counts.CopiedBytes;
}

void RecordJobLine(RunState& run, std::string_view list, std::string_view line, const RunCounts& before) {
  const bool ran = run.Outcome.JobsRun > before.Outcome.JobsRun;
  if (!ran && run.Outcome.JobsSkipped == before.Outcome.JobsSkipped) return;
  JobRecord record;
  record.List = list;
  record.Line = line;
  record.Ran = ran;
  RunCounts& share = record.Share;
  RunOutcome::ForEachCount([&](const char*, auto member) { share.Outcome.*member = run.Outcome.*member - before.Outcome.*member; });
  share.PlannedFiles = run.PlannedFiles - before.PlannedFiles;
  share.PlannedBytes = run.PlannedBytes - before.PlannedBytes;
  share.CopiedFiles = run.CopiedFiles - before.CopiedFiles;
  share.CopiedBytes = run.CompletedBytes - before.CopiedBytes;
  run.Jobs.push_back(std::move(record));
}

}  // namespace korvu::app
