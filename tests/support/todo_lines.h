// The to-do list as strings, so that a test compares the whole list at once.
#pragma once

#include <string>
#include <vector>

#include "model/todo_list.h"

namespace korvu::testing {

// The lines' texts.
std::vector<std::string> TodoTexts(const model::TodoList& todo);
// The lines as "state|text", the state as its number.
std::vector<std::string> TodoStatesAndTexts(const model::TodoList& todo);

}  // namespace korvu::testing
