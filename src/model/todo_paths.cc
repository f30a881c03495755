#include "model/todo_paths.h"

#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::model {

namespace {

constexpr std::string_view kArrowMark = " >>";

// Text from position 3 up to the first " >>", trailing blanks and the tab
// removed; empty without " >>".
std::string_view LeftPart(std::string_view text) {
  const size_t b = text.find(kArrowMark);
  if (b == std::string_view::npos) return {};
  const size_t start = FieldStart(text);
  if (start >= b) return {};
  return sys::TrimRightView(text.substr(start, b - start));
}

// Text after the 4-character arrow that begins at the first " >>"; empty
// without " >>".
std::string_view RightPart(std::string_view text) {
  const size_t b = text.find(kArrowMark);
  if (b == std::string_view::npos) return {};
  size_t after = b + kArrowMark.size();
  if (after >= text.size()) return {};
  sys::DecodeUtf8(text, &after);  // the arrow's fourth character
  return sys::TrimRightView(text.substr(after));
}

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

std::string Complete(const TodoList& list, std::string path, int search_from, Side side,
                     std::string* error_line) {
  if (error_line) error_line->clear();
  if (search_from == -1 || IsAbsoluteField(path)) return path;
  if (search_from >= 0) {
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
  return Complete(list, std::string(LeftPart(text)), search_from, Side::kLeft, error_line);
}

std::string RightPathOfText(const TodoList& list, std::string_view text, int search_from, std::string* error_line) {
  std::string_view right = RightPart(text);
  if (right.empty() && Kind(text) == '+') right = LeftPart(text);
  return Complete(list, std::string(right), search_from, Side::kRight, error_line);
}

std::string GetLeftPath(const TodoList& list, int index, int search_from, std::string* error_line) {
  return LeftPathOfText(list, LineText(list, index), search_from, error_line);
}

std::string GetRightPath(const TodoList& list, int index, int search_from, std::string* error_line) {
  return RightPathOfText(list, LineText(list, index), search_from, error_line);
}

}  // namespace korvu::model
