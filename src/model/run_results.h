// What became of each line of the to-do list in the last execution: done
// (its done mark was written), failed (an error line of the run's report
// names one of its paths) or skipped (it was switched on but not carried
// out: a break, a "No" to the overwrite question, a move whose copy
// failed). The list's own texts and states stay as execution leaves them;
// the results are kept beside them for the window to show.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/todo_list.h"

namespace korvu::model {

enum class LineResult : uint8_t { kNone = 0, kDone, kFailed, kSkipped };

// The done marks execution writes at position 2.
bool IsDoneMark(char code);

class RunResults {
 public:
  // Before an execution: the lines it will carry out (state 1 or 2, an
  // action kind, not done yet) and where its report lines will begin.
  void Begin(const TodoList& list, size_t report_size);
  // After it: each line noted by Begin gets its result; lines not noted
  // keep the result of an earlier execution.
  void End(const TodoList& list, const std::vector<std::string>& report);
  // Forgets every result (the list was replaced).
  void Clear();

  LineResult At(size_t row) const {
    return row < results_.size() ? static_cast<LineResult>(results_[row]) : LineResult::kNone;
  }
  // The report line that names a failed line's path; null for other lines.
  const std::string* ErrorOf(size_t row) const;
  bool empty() const { return results_.empty(); }

  // Counts of the last execution.
  size_t done() const { return done_; }
  size_t failed() const { return failed_; }
  size_t skipped() const { return skipped_; }

 private:
  void Classify(const TodoList& list, uint32_t row, const std::unordered_map<std::string, const std::string*>& errors);

  std::vector<uint32_t> planned_;
  size_t report_start_ = 0;
  std::vector<uint8_t> results_;
  std::unordered_map<size_t, std::string> errors_;
  size_t done_ = 0;
  size_t failed_ = 0;
  size_t skipped_ = 0;
};

}  // namespace korvu::model
