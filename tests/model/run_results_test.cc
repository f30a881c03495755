#include "model/run_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/planned_lines.h"

namespace korvu::model {
namespace {

TEST(RunResults, DoneFailedAndSkippedLines) {
  TodoList list = ListOf({
      {"=[C:\\s\t >> C:\\t", kEnabled, -1},              // 0
      {"+-a.txt\t >> ", kEnabled, 1},                    // 1 done
      {"+ b.txt\t >> b.txt", kEnabled, 1},               // 2 failed on its target
      {"+ c.txt\t >> c.txt", kReverse, 1},               // 3 failed on its source
      {"+ d.txt\t >> d.txt", kEnabled, 1},               // 4 skipped (No to overwrite)
      {"+ e.txt\t >> e.txt", kDisabled, 1},              // 5 not planned
      {"*_## delete target file\t >> f.txt", kEnabled, -1},  // 6 done
      {"#-warning", kEnabled, -1},                       // 7 never carried out
      {"+ g.txt\t >> g.txt", kEnabled, 1},               // 8 its file changed since the preview
  });
  std::vector<std::string> report = {"ERROR - Unable to write file: C:\\t\\old.txt"};  // before the run
  RunResults results;
  results.Begin(list, report.size());
  // What execution leaves: marks, states and report lines.
  SetCode(&list[1].Text, '>');
  SetCode(&list[6].Text, '>');
  for (size_t i : {1, 2, 3, 6}) list[i].State = kDisabled;
  report.push_back("  +copy OK: C:\\s\\a.txt > C:\\t\\a.txt");
  report.push_back("ERROR - Unable to write file: C:\\t\\b.txt");
  // Reverse: the source is the right side; the system's reason follows.
  report.push_back("ERROR - File access denied: C:\\t\\c.txt (Permission denied)");
  report.push_back("#-WARNING: changed since preview, not carried out (preview again): C:\\s\\g.txt");
  list.Add("#-== EXEC DONE WITH ERRORS (SEE REPORT): 2");
  results.End(list, report);

  struct Case {
    size_t row;
    LineResult result;
    const char* error;
  } cases[] = {
      {0, LineResult::kNone, nullptr},
      {1, LineResult::kDone, nullptr},
      {2, LineResult::kFailed, "ERROR - Unable to write file: C:\\t\\b.txt"},
      {3, LineResult::kFailed, "ERROR - File access denied: C:\\t\\c.txt (Permission denied)"},
      {4, LineResult::kSkipped, nullptr},
      {5, LineResult::kNone, nullptr},
      {6, LineResult::kDone, nullptr},
      {7, LineResult::kNone, nullptr},
      {8, LineResult::kFailed, "#-WARNING: changed since preview, not carried out (preview again): C:\\s\\g.txt"},
      {9, LineResult::kNone, nullptr},
      {99, LineResult::kNone, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(results.At(c.row), c.result);
    const std::string* error = results.ErrorOf(c.row);
    EXPECT_EQ(error != nullptr ? *error : std::string("-"), c.error != nullptr ? c.error : "-");
  }
  EXPECT_EQ(results.done(), 2u);
  EXPECT_EQ(results.failed(), 3u);
  EXPECT_EQ(results.skipped(), 1u);

  // A second execution keeps the results of lines it does not carry out.
  list[4].State = kEnabled;
  results.Begin(list, report.size());
  SetCode(&list[4].Text, '>');
  results.End(list, report);
  EXPECT_EQ(results.At(4), LineResult::kDone);
  EXPECT_EQ(results.At(2), LineResult::kFailed);
  EXPECT_EQ(results.done(), 1u);
  EXPECT_EQ(results.failed(), 0u);
  results.Clear();
  EXPECT_EQ(results.At(4), LineResult::kNone);
  EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace korvu::model
