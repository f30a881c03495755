/*
 * Sorts to-do lines into the details view's filters by their kind and code characters, and tallies
 * what the enabled lines would do. CountPlan makes one pass over the list and calls CountLine for
 * each line. CountByFilter and SummarizePlan each run that same pass and return one of its two
 * results. MatchesFilter and RowsMatching test lines one by one for the view.
 */
#include "model/plan_summary.h"

namespace korvu::model {
namespace {

// A warning is a comment line whose first two bytes are "#-"; any other "#" line counts under no
// filter but kAll.
bool IsWarning(std::string_view text) { return text.size() >= 2 && text[0] == '#' && text[1] == '-'; }

}  // namespace

bool IsConflictLine(std::string_view text) {
  // Only copy lines can be conflicts; the code at position 2 picks the kind, so "+*" is one and "+
  // " is not.
  if (Kind(text) != '+') return false;
  const char code = Code(text);
  return code == '*' || code == '^' || code == '"';
}

bool MatchesFilter(std::string_view text, LineFilter filter) {
  const char kind = Kind(text);
  switch (filter) {
    case LineFilter::kAll:
      return true;
    case LineFilter::kCopies:
      return kind == '+' || kind == '[';
    case LineFilter::kDeletions:
      return kind == '*' || kind == '$';
    case LineFilter::kWarnings:
      return IsWarning(text);
    case LineFilter::kConflicts:
      return IsConflictLine(text);
  }
  // Every enumerator returns above, so only a value outside the enum gets here.
  return false;
}

FilterCounts CountByFilter(const TodoList& list) {
  FilterCounts counts{};
  PlanSummary plan;
  CountPlan(list, &counts, &plan);
  return counts;
}

std::vector<uint32_t> RowsMatching(const TodoList& list, LineFilter filter, size_t limit) {
  std::vector<uint32_t> rows;
  // Rows past `limit` are never tested: with 10 lines and limit 4, only rows 0 to 3 are.
  const size_t end = list.size() < limit ? list.size() : limit;
  for (size_t i = 0; i < end; ++i) {
    if (MatchesFilter(list[i].Text, filter)) rows.push_back(static_cast<uint32_t>(i));
  }
  return rows;
}

PlanSummary SummarizePlan(const TodoList& list) {
  FilterCounts counts{};
  PlanSummary plan;
  CountPlan(list, &counts, &plan);
  return plan;
}

namespace {

// One line's part of the counts and of the plan.
void CountLine(const TodoList& list, size_t index, FilterCounts& counts, PlanSummary& sum) {
  const TodoLine& line = list[index];
  const std::string_view text = line.Text;
  const char kind = Kind(text);
  // This first switch fills the filter counts whatever the line's state; comment lines return
  // here, so they never reach the plan.
  switch (kind) {
    case '+':
      ++counts[static_cast<int>(LineFilter::kCopies)];
      if (IsConflictLine(text)) ++counts[static_cast<int>(LineFilter::kConflicts)];
      break;
    case '[':
      ++counts[static_cast<int>(LineFilter::kCopies)];
      break;
    case '*':
    case '$':
      ++counts[static_cast<int>(LineFilter::kDeletions)];
      break;
    case '#':
      if (IsWarning(text)) {
        ++counts[static_cast<int>(LineFilter::kWarnings)];
        ++sum.warnings;
      }
      return;
    default:
      return;
  }
  // Disabled lines still show in the filter counts but take no part in the plan.
  if (line.State == kDisabled) return;
  switch (kind) {
    case '+':
      ++sum.copy_files;
      // CopyBytes gives -1 when the size is not known, for example for a line read back from a
      // file; such copies are counted but add no bytes.
      if (const int64_t bytes = list.CopyBytes(index); bytes >= 0) {
        sum.copy_bytes += bytes;
      } else {
        ++sum.copies_unsized;
      }
      break;
    case '[':
      ++sum.new_folders;
      break;
    case '*':
      ++sum.delete_files;
      break;
    // Only '$' gets here, since every other kind either broke out as above or returned.
    default:
      ++sum.delete_folders;
      break;
  }
}

}  // namespace

void CountPlan(const TodoList& list, FilterCounts* counts, PlanSummary* plan) {
  *counts = FilterCounts{};
  *plan = PlanSummary{};
  (*counts)[static_cast<int>(LineFilter::kAll)] = list.size();
  for (size_t i = 0; i < list.size(); ++i) CountLine(list, i, *counts, *plan);
}

}  // namespace korvu::model
