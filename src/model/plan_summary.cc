#include "model/plan_summary.h"

namespace korvu::model {
namespace {

bool IsWarning(std::string_view text) { return text.size() >= 2 && text[0] == '#' && text[1] == '-'; }

// Lines Execute carries out when they are switched on.
bool IsAction(char kind) { return kind == '+' || kind == '[' || kind == '*' || kind == '$'; }

}  // namespace

bool IsConflictLine(std::string_view text) {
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
  return false;
}

FilterCounts CountByFilter(const TodoList& list) {
  FilterCounts counts{};
  counts[static_cast<int>(LineFilter::kAll)] = list.size();
  for (const TodoLine& line : list.lines()) {
    for (int f = 1; f < kLineFilterCount; ++f) {
      if (MatchesFilter(line.Text, static_cast<LineFilter>(f))) ++counts[f];
    }
  }
  return counts;
}

std::vector<uint32_t> RowsMatching(const TodoList& list, LineFilter filter, size_t limit) {
  std::vector<uint32_t> rows;
  const size_t end = list.size() < limit ? list.size() : limit;
  for (size_t i = 0; i < end; ++i) {
    if (MatchesFilter(list[i].Text, filter)) rows.push_back(static_cast<uint32_t>(i));
  }
  return rows;
}

PlanSummary SummarizePlan(const TodoList& list) {
  PlanSummary sum;
  for (const TodoLine& line : list.lines()) {
    const std::string_view text = line.Text;
    if (IsWarning(text)) ++sum.warnings;
    const char kind = Kind(text);
    if (line.State == kDisabled || !IsAction(kind)) continue;
    switch (kind) {
      case '+':
        ++sum.copy_files;
        if (line.Bytes >= 0) {
          sum.copy_bytes += line.Bytes;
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
      default:
        ++sum.delete_folders;
        break;
    }
  }
  return sum;
}

}  // namespace korvu::model
