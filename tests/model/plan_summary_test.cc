/*
 * Checks the plan summary functions against kMirror, one mirror job holding a label, a new folder,
 * copies of every mark, deletions switched on and off, and warnings. For each LineFilter,
 * RowsMatching and CountByFilter must agree, with the counts indexed by the filter's integer
 * value. SummarizePlan must count only lines switched on, kReverse included, and is counted again
 * after states change.
 */
#include "model/plan_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/planned_lines.h"

namespace korvu::model {
namespace {

// A mirror job: new folder, copies of every kind, deletions, warnings.
const std::vector<Planned> kMirror = {
    {"# == Mirror - C:\\s\\*.*\t >  C:\\t  /ms ==", kDisabled, -1},  // 0
    {"=[C:\\s\t >> C:\\t", kEnabled, -1},                            // 1
    {"+-new.txt\t >> ", kEnabled, 100},                              // 2
    {"+ newer.txt\t >> newer.txt", kReverse, 20},                    // 3
    {"+*older.txt\t >> older.txt", kEnabled, 3},                     // 4 conflict
    {"#-VVV WARNING: size difference, same date: C:\\s\\x", kDisabled, -1},  // 5
    {"+^x\t >> x", kDisabled, 7},                                    // 6 conflict, off
    {"+\"y\t >> y", kEnabled, -1},                                   // 7 conflict, size unknown
    {"[-C:\\s\\sub\t >> C:\\t\\sub", kEnabled, -1},                  // 8
    {"*_## delete target file\t >> gone.txt", kEnabled, -1},         // 9
    {"*_## delete target file\t >> kept.txt", kDisabled, -1},        // 10
    {"$_## delete target DIRECTORY\t >> C:\\t\\old", kEnabled, -1},   // 11
    {"#-ERROR file compare: C:\\t\\z", kDisabled, -1},               // 12
};

TEST(PlanSummary, FiltersMatchTheirKinds) {
  const TodoList list = ListOf(kMirror);
  struct Case {
    LineFilter filter;
    std::vector<uint32_t> rows;
  } cases[] = {
      {LineFilter::kAll, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {LineFilter::kCopies, {2, 3, 4, 6, 7, 8}},
      {LineFilter::kDeletions, {9, 10, 11}},
      {LineFilter::kWarnings, {5, 12}},
      {LineFilter::kConflicts, {4, 6, 7}},
  };
  const FilterCounts counts = CountByFilter(list);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.filter));
    // Passing list.size() as the limit lets every row qualify; the last check passes 10, which
    // keeps deletion row 9 and drops rows 10 and 11.
    EXPECT_EQ(RowsMatching(list, c.filter, list.size()), c.rows);
    EXPECT_EQ(counts[static_cast<int>(c.filter)], c.rows.size());
  }
  // Rows past the limit the view knows of are left out.
  EXPECT_EQ(RowsMatching(list, LineFilter::kDeletions, 10), (std::vector<uint32_t>{9}));
}

TEST(PlanSummary, CountsOnlySwitchedOnActions) {
  TodoList list = ListOf(kMirror);
  PlanSummary sum = SummarizePlan(list);
  EXPECT_EQ(sum.copy_files, 4);  // 2, 3 (reverse), 4, 7
  // 123 is 100 + 20 + 3 from rows 2, 3 and 4; row 6 is switched off, and row 7's -1 adds nothing.
  EXPECT_EQ(sum.copy_bytes, 123);
  // Row 7 still counts as a copy, but its unknown size is counted here rather than in the bytes.
  EXPECT_EQ(sum.copies_unsized, 1);
  EXPECT_EQ(sum.new_folders, 1);
  EXPECT_EQ(sum.delete_files, 1);
  EXPECT_EQ(sum.delete_folders, 1);
  // Rows 5 and 12 are switched off yet still counted, so warnings do not depend on state.
  EXPECT_EQ(sum.warnings, 2);
  // A comment switched on does nothing; a copy switched off is not counted.
  list[0].State = kEnabled;
  list[2].State = kDisabled;
  sum = SummarizePlan(list);
  EXPECT_EQ(sum.copy_files, 3);
  // Row 2's 100 bytes drop out, leaving 20 + 3.
  EXPECT_EQ(sum.copy_bytes, 23);
}

}  // namespace
}  // namespace korvu::model
