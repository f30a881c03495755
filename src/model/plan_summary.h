// The to-do list read as a plan: which lines a view filter shows, how many
// lines each filter holds, and what the enabled lines will do (files and
// bytes to copy, files and folders to delete, warnings). Plain functions
// over the list, so that the window's filter bar and summary need no Qt to
// be tested.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/todo_list.h"

namespace korvu::model {

// The filters of the details view, in the order of its filter bar.
enum class LineFilter : uint8_t {
  kAll = 0,
  kCopies,     // "+" copy lines and "[" new folders
  kDeletions,  // "*" file and "$" folder deletions
  kWarnings,   // "#-" warning and error lines
  kConflicts,  // copies over a target that is newer or differs at the same date
};
inline constexpr int kLineFilterCount = 5;

// A copy line that overwrites a newer target ("+*"), or one whose target has
// the same date but another size ("+^") or other contents ("+\"").
bool IsConflictLine(std::string_view text);
bool MatchesFilter(std::string_view text, LineFilter filter);

// The number of lines each filter shows, indexed by LineFilter.
using FilterCounts = std::array<size_t, kLineFilterCount>;
FilterCounts CountByFilter(const TodoList& list);

// The rows the filter shows, in list order (every row for kAll). Rows past
// `limit` are left out (the view knows only that many).
std::vector<uint32_t> RowsMatching(const TodoList& list, LineFilter filter, size_t limit);

// What Execute would do with the list as it is marked now: lines in state 1
// or 2 that carry an action (comments never do).
struct PlanSummary {
  int64_t copy_files = 0;
  int64_t copy_bytes = 0;          // of the copies whose size is known
  int64_t copies_unsized = 0;      // copies whose size is not known
  int64_t new_folders = 0;
  int64_t delete_files = 0;
  int64_t delete_folders = 0;
  int64_t warnings = 0;            // every "#-" line, whatever its state
};
PlanSummary SummarizePlan(const TodoList& list);

// Both in one pass over the list (what the window's bar shows).
void CountPlan(const TodoList& list, FilterCounts* counts, PlanSummary* plan);

}  // namespace korvu::model
