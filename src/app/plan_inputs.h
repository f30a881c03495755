// What a to-do list was made from, so that the window can tell when the
// list no longer shows the job on screen: the folders, the mode and the
// filters of a job, or the lines of the batch list that was previewed.
// Taken when a preview ends and taken again from the controls; the two are
// compared when the controls change and when Execute is pressed.
#pragma once

#include <string>
#include <vector>

#include "model/job_settings.h"

namespace korvu::app {

struct PlanInputs {
  std::string source;
  std::string target;
  char mode = '\0';
  // The filter fields, one text per field, in a fixed order.
  std::vector<std::string> filters;
  // The batch list previewed (Batch and Simple tabs).
  std::vector<std::string> batch_lines;

  bool operator==(const PlanInputs&) const = default;
};

// The inputs of a job: its folders, mode and filter fields.
PlanInputs JobPlanInputs(const model::JobSettings& job);
// The inputs of a batch list: its lines.
PlanInputs BatchPlanInputs(const std::vector<std::string>& lines);

// What differs between the inputs a list was made from and the inputs now,
// in words for the status bar: "folders", "mode", "filters" and "batch
// list", joined by ", "; empty when nothing differs.
std::string PlanChanges(const PlanInputs& made_from, const PlanInputs& now);

// The plan the to-do list shows: the inputs of its preview, while it has
// one that was not executed yet.
class PlanRecord {
 public:
  // A preview ended: the list now shows `inputs`.
  void Made(PlanInputs inputs);
  // The list was executed or emptied: nothing to compare any more.
  void Forget();
  bool has_plan() const { return has_plan_; }
  const PlanInputs& made_from() const { return made_from_; }
  // What changed since the preview (PlanChanges); empty without a plan.
  std::string ChangesSince(const PlanInputs& now) const;

 private:
  bool has_plan_ = false;
  PlanInputs made_from_;
};

}  // namespace korvu::app
