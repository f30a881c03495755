/*
 * Tests how plan inputs are compared. JobPlanInputs and BatchPlanInputs take a snapshot from a job
 * or from a batch list's lines. PlanChanges names the groups that differ between two snapshots as
 * one comma-separated string, which is empty when nothing differs. PlanRecord holds a snapshot
 * from Made until Forget, and compares against it only while it holds one.
 */
#include "app/plan_inputs.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvu::app {
namespace {

TEST(PlanInputs, EachChangedInputIsNamed) {
  struct Case {
    const char* name;
    std::function<void(model::JobSettings&)> change;
    const char* expected;
  };
  // Each case changes its own copy of one base job. Several fields fall into one group name. The
  // two-field case shows that the names are joined as "folders, mode".
  const Case cases[] = {
      {"nothing", [](model::JobSettings&) {}, ""},
      {"source", [](model::JobSettings& j) { j.SourceDir = "D:\\Other"; }, "folders"},
      {"target", [](model::JobSettings& j) { j.TargetDir = "E:\\"; }, "folders"},
      {"mode", [](model::JobSettings& j) { model::SelectMode(j, 'm'); }, "mode"},
      {"file masks", [](model::JobSettings& j) { j.IncludeFileMasks = "*.txt"; }, "filters"},
      {"folder masks", [](model::JobSettings& j) { j.ExcludeDirMasks = "tmp"; }, "filters"},
      {"subfolders", [](model::JobSettings& j) { j.IncludeSubdirs = false; }, "filters"},
      {"date switch", [](model::JobSettings& j) { j.DateFilter = true; }, "filters"},
      {"size bound", [](model::JobSettings& j) { j.SizeToKB = "100"; }, "filters"},
      {"new files only", [](model::JobSettings& j) { j.NewFilesOnly = true; }, "filters"},
      {"date name format", [](model::JobSettings& j) { j.DirDateNameFormat = 3; }, "filters"},
      {"mode and source",
       [](model::JobSettings& j) {
         j.SourceDir = "D:\\";
         model::SelectMode(j, 'c');
       },
       "folders, mode"},
      // An option that the preview does not read from the job's filters.
      {"verify option", [](model::JobSettings& j) { j.VerifyCopy = true; }, ""},
  };
  model::JobSettings job;
  job.SourceDir = "C:\\Data";
  job.TargetDir = "D:\\Backup";
  // The snapshot is taken once from the base job. Each case edits its own copy `now`, so no change
  // carries over into the next case.
  const PlanInputs before = JobPlanInputs(job);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::JobSettings now = job;
    c.change(now);
    EXPECT_EQ(PlanChanges(before, JobPlanInputs(now)), c.expected);
  }
}

TEST(PlanInputs, BatchListLinesAreCompared) {
  const PlanInputs made = BatchPlanInputs({"# list", "C:\\A\\*.* > D:\\B  /us"});
  EXPECT_EQ(PlanChanges(made, BatchPlanInputs({"# list", "C:\\A\\*.* > D:\\B  /us"})), "");
  // A changed switch on one line and a dropped line both give "batch list", so every line takes
  // part in the comparison.
  EXPECT_EQ(PlanChanges(made, BatchPlanInputs({"# list", "C:\\A\\*.* > D:\\B  /ms"})), "batch list");
  EXPECT_EQ(PlanChanges(made, BatchPlanInputs({"# list"})), "batch list");
}

TEST(PlanInputs, RecordComparesOnlyWhileItHoldsAPlan) {
  model::JobSettings job;
  job.SourceDir = "C:\\Data";
  PlanRecord record;
  EXPECT_FALSE(record.has_plan());
  model::JobSettings changed = job;
  changed.SourceDir = "C:\\Other";
  // Without a plan, even a changed source folder reports nothing, so only has_plan tells "no plan"
  // apart from "no change".
  EXPECT_EQ(record.ChangesSince(JobPlanInputs(changed)), "");

  record.Made(JobPlanInputs(job));
  EXPECT_TRUE(record.has_plan());
  EXPECT_EQ(record.ChangesSince(JobPlanInputs(job)), "");
  EXPECT_EQ(record.ChangesSince(JobPlanInputs(changed)), "folders");

  record.Forget();
  EXPECT_FALSE(record.has_plan());
  EXPECT_EQ(record.ChangesSince(JobPlanInputs(changed)), "");
}

}  // namespace
}  // namespace korvu::app
