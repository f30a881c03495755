/*
 * Flattens a to-do list into one string per line, either the text or the state number and text
 * joined by '|', so one EXPECT_EQ compares a whole list.
 */
#include "support/todo_lines.h"

namespace korvu::testing {

std::vector<std::string> TodoTexts(const model::TodoList& todo) {
  std::vector<std::string> out;
  for (const model::TodoLine& line : todo.lines()) out.push_back(line.Text);
  return out;
}

std::vector<std::string> TodoStatesAndTexts(const model::TodoList& todo) {
  std::vector<std::string> out;
  for (const model::TodoLine& line : todo.lines()) out.push_back(std::to_string(line.State) + "|" + line.Text);
  return out;
}

}  // namespace korvu::testing
