/*
 * Builds the snapshots a to-do list is compared by: JobPlanInputs turns a job's folders, mode and
 * filter fields into texts, BatchPlanInputs keeps a batch list's lines, and PlanChanges names the
 * groups that differ. PlanRecord keeps the snapshot of the last preview; ChangesSince reports
 * nothing until Made is called, and Forget returns it to that empty state.
 */
#include "app/plan_inputs.h"

#include <utility>

namespace korvu::app {
namespace {

// Flags become "1" or "0" so that the filters compare as plain texts.
std::string Flag(bool on) { return on ? "1" : "0"; }

// Joins the change names with ", ": "folders" and then "mode" give "folders, mode".
void AddChange(std::string* changes, const char* what) {
  if (!changes->empty()) *changes += ", ";
  *changes += what;
}

}  // namespace

PlanInputs JobPlanInputs(const model::JobSettings& job) {
  PlanInputs inputs;
  inputs.source = job.SourceDir;
  inputs.target = job.TargetDir;
  inputs.mode = job.Mode;
  inputs.filters = {job.IncludeFileMasks,
                    job.ExcludeFileMasks,
                    Flag(job.IncludeSubdirs),
                    Flag(job.IncludeSourcePath),
                    Flag(job.DateFilter),
                    job.DateFrom,
                    job.DateTo,
                    Flag(job.SizeFilter),
                    job.SizeFromKB,
                    job.SizeToKB,
                    Flag(job.NewFilesOnly),
                    Flag(job.ExistingFilesOnly),
                    Flag(job.KeepOldVersion),
                    Flag(job.KeepInNewDir),
                    job.IncludeDirMasks,
                    job.ExcludeDirMasks,
                    Flag(job.NewDirsOnly),
                    Flag(job.ExistingDirsOnly),
                    std::to_string(job.DirDateNameFormat)};
  return inputs;
}

PlanInputs BatchPlanInputs(const std::vector<std::string>& lines) {
  PlanInputs inputs;
  inputs.batch_lines = lines;
  return inputs;
}

// A change to the source and a change to the target both count as the single "folders" change.
std::string PlanChanges(const PlanInputs& made_from, const PlanInputs& now) {
  std::string changes;
  if (made_from.source != now.source || made_from.target != now.target) AddChange(&changes, "folders");
  if (made_from.mode != now.mode) AddChange(&changes, "mode");
  if (made_from.filters != now.filters) AddChange(&changes, "filters");
  if (made_from.batch_lines != now.batch_lines) AddChange(&changes, "batch list");
  return changes;
}

void PlanRecord::Made(PlanInputs inputs) {
  made_from_ = std::move(inputs);
  has_plan_ = true;
}

void PlanRecord::Forget() {
  made_from_ = PlanInputs();
  has_plan_ = false;
}

// Without a plan this gives an empty text, even when the inputs differ.
std::string PlanRecord::ChangesSince(const PlanInputs& now) const {
  return has_plan_ ? PlanChanges(made_from_, now) : std::string();
}

}  // namespace korvu::app
