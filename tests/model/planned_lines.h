// To-do lists for the model tests: lines with their states and the sizes
// their writer noted.
#pragma once

#include <cstdint>
#include <vector>

#include "model/todo_list.h"

namespace korvu::model {

struct Planned {
  const char* text;
  uint8_t state;
  int64_t bytes;
};

inline TodoList ListOf(const std::vector<Planned>& lines) {
  TodoList list;
  for (const Planned& p : lines) {
    const size_t i = list.Add(p.text, p.state);
    list.SetCopyBytes(i, p.bytes);
  }
  return list;
}

}  // namespace korvu::model
