#include "model/run_results.h"

#include "model/todo_paths.h"

namespace korvu::model {
namespace {

bool IsAction(char kind) { return kind == '+' || kind == '[' || kind == '*' || kind == '$'; }

// An error, or a line not carried out because its files changed since the
// preview: both leave the line undone, and the user must look at it.
bool IsErrorLine(const std::string& line) {
  return line.find("ERROR") != std::string::npos || line.find("changed since preview") != std::string::npos;
}

// Notes every tail of `text` that starts after a blank as a key of `line`.
// The latest error line for a path wins.
void AddTails(std::string_view text, const std::string& line,
              std::unordered_map<std::string, const std::string*>* errors) {
  for (size_t p = 1; p < text.size(); ++p) {
    if (text[p - 1] == ' ' && text[p] != ' ') (*errors)[std::string(text.substr(p))] = &line;
  }
}

// Every error line of the run under each of its tails that starts after a
// blank: an error line ends with the path it failed on ("ERROR - Unable to
// delete file: C:\t\a.txt"), or with the path and the system's reason in
// brackets, so a line's path finds its error by lookup.
std::unordered_map<std::string, const std::string*> ErrorsByPath(const std::vector<std::string>& report,
                                                                  size_t start) {
  std::unordered_map<std::string, const std::string*> errors;
  for (size_t i = start; i < report.size(); ++i) {
    const std::string& line = report[i];
    if (!IsErrorLine(line)) continue;
    AddTails(line, line, &errors);
    const size_t reason = line.rfind(" (");
    if (!line.empty() && line.back() == ')' && reason != std::string::npos) {
      AddTails(std::string_view(line).substr(0, reason), line, &errors);
    }
  }
  return errors;
}

}  // namespace

bool IsDoneMark(char code) { return code == '>' || code == '<'; }

void RunResults::Begin(const TodoList& list, size_t report_size) {
  planned_.clear();
  report_start_ = report_size;
  for (size_t i = 0; i < list.size(); ++i) {
    const TodoLine& line = list[i];
    if (line.State == kDisabled || !IsAction(Kind(line.Text)) || IsDoneMark(Code(line.Text))) continue;
    planned_.push_back(static_cast<uint32_t>(i));
  }
}

void RunResults::End(const TodoList& list, const std::vector<std::string>& report) {
  done_ = failed_ = skipped_ = 0;
  if (results_.size() < list.size()) results_.resize(list.size(), static_cast<uint8_t>(LineResult::kNone));
  const auto errors = ErrorsByPath(report, report_start_ <= report.size() ? report_start_ : 0);
  for (const uint32_t row : planned_) {
    if (row < list.size()) Classify(list, row, errors);
  }
  planned_.clear();
}

void RunResults::Classify(const TodoList& list, uint32_t row,
                          const std::unordered_map<std::string, const std::string*>& errors) {
  errors_.erase(row);
  LineResult result = LineResult::kSkipped;
  if (IsDoneMark(Code(list[row].Text))) {
    result = LineResult::kDone;
  } else if (!errors.empty()) {
    const int i = static_cast<int>(row);
    for (const std::string& path : {GetRightPath(list, i, i), GetLeftPath(list, i, i)}) {
      const auto found = path.empty() ? errors.end() : errors.find(path);
      if (found == errors.end()) continue;
      result = LineResult::kFailed;
      errors_[row] = *found->second;
      break;
    }
  }
  results_[row] = static_cast<uint8_t>(result);
  switch (result) {
    case LineResult::kDone: ++done_; break;
    case LineResult::kFailed: ++failed_; break;
    default: ++skipped_; break;
  }
}

void RunResults::Clear() {
  planned_.clear();
  results_.clear();
  errors_.clear();
  done_ = failed_ = skipped_ = 0;
}

const std::string* RunResults::ErrorOf(size_t row) const {
  const auto found = errors_.find(row);
  return found != errors_.end() ? &found->second : nullptr;
}

}  // namespace korvu::model
