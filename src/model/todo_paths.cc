#include "model/todo_paths.h"

namespace korvu::model {

namespace {

// The fields are parted by the tab that the writer puts directly in front
// of the arrow; a name never holds a raw tab (the drive form carries it as a
// private-use character), so the split is exact whatever the names hold:
// blanks, dots and arrows inside or at the end of a name stay in the field.
// A text without the tab and an arrow after it has no fields.
std::string_view LeftPart(std::string_view text) { return Arrow(text).empty() ? std::string_view() : LeftField(text); }

std::string_view RightPart(std::string_view text) { return RightField(text); }

std::string_view LineText(const TodoList& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return {};
  return list[static_cast<size_t>(index)].Text;
}

// The nearest label line at or above `from`, or nullptr.
const std::string* FindLabel(const TodoList& list, int from) {
  if (list.empty()) return nullptr;
  if (static_cast<size_t>(from) >= list.size()) from = static_cast<int>(list.size()) - 1;
  for (int i = from; i >= 0; --i) {
    const std::string& text = list[static_cast<size_t>(i)].Text;
    if (Kind(text) == '=') return &text;
  }
  return nullptr;
}

enum class Side { kLeft, kRight };

// The full path of one field of `text`. A field of a line that has fields
// but is empty names nothing: it stays empty (completing it would name the
// label's folder itself). A text without fields reads as an empty relative
// name, which completes to the label's folder and a backslash.
std::string PathOfField(const TodoList& list, std::string_view text, std::string_view field, int search_from,
                        Side side, std::string* error_line) {
  if (error_line) error_line->clear();
  std::string path(field);
  if (search_from == -1 || IsAbsoluteField(path)) return path;
  const bool names_nothing = field.empty() && !Arrow(text).empty();
  if (search_from >= 0 && !names_nothing) {
    if (const std::string* label = FindLabel(list, search_from)) {
      const std::string_view folder = side == Side::kLeft ? LeftPart(*label) : RightPart(*label);
      std::string full;
      full.reserve(folder.size() + 1 + path.size());
      full.append(folder).append("\\").append(path);
      path = std::move(full);
    }
  }
  if (!IsAbsoluteField(path) && error_line) {
    *error_line = (side == Side::kLeft ? "ERROR getDirL: " : "ERROR getDirR: ") + path;
  }
  return path;
}

}  // namespace

std::string LeftPathOfText(const TodoList& list, std::string_view text, int search_from, std::string* error_line) {
  return PathOfField(list, text, LeftPart(text), search_from, Side::kLeft, error_line);
}

std::string RightPathOfText(const TodoList& list, std::string_view text, int search_from, std::string* error_line) {
  std::string_view right = RightPart(text);
  if (right.empty() && Kind(text) == '+') right = LeftPart(text);
  return PathOfField(list, text, right, search_from, Side::kRight, error_line);
}

std::string GetLeftPath(const TodoList& list, int index, int search_from, std::string* error_line) {
  return LeftPathOfText(list, LineText(list, index), search_from, error_line);
}

std::string GetRightPath(const TodoList& list, int index, int search_from, std::string* error_line) {
  return RightPathOfText(list, LineText(list, index), search_from, error_line);
}

}  // namespace korvu::model
