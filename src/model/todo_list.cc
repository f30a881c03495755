#include "model/todo_list.h"

#include <functional>

#include "sys/utf.h"

namespace korvu::model {

namespace {

// Byte offset just past the character that starts at `pos`.
size_t SkipChar(std::string_view line, size_t pos) {
  if (pos >= line.size()) return line.size();
  if (static_cast<unsigned char>(line[pos]) < 0x80) return pos + 1;
  sys::DecodeUtf8(line, &pos);
  return pos;
}

}  // namespace

namespace {

uint64_t FieldsHash(std::string_view line) { return std::hash<std::string_view>{}(line.substr(FieldStart(line))); }

}  // namespace

void TodoList::SetSeen(size_t index, PreviewSeen seen) {
  TodoLine& line = lines_[index];
  seen.fields_hash = FieldsHash(line.Text);
  if (line.SeenRef != 0) {
    seen_[line.SeenRef - 1] = seen;
    return;
  }
  seen_.push_back(seen);
  line.SeenRef = static_cast<uint32_t>(seen_.size());
}

const PreviewSeen* TodoList::Seen(size_t index) const {
  const TodoLine& line = lines_[index];
  if (line.SeenRef == 0 || line.SeenRef > seen_.size()) return nullptr;
  const PreviewSeen& seen = seen_[line.SeenRef - 1];
  return seen.fields_hash == FieldsHash(line.Text) ? &seen : nullptr;
}

char Kind(std::string_view line) { return line.empty() ? '\0' : line[0]; }

char Code(std::string_view line) {
  const size_t at = SkipChar(line, 0);
  return at < line.size() ? line[at] : '\0';
}

std::string_view KindAndCode(std::string_view line) { return line.substr(0, FieldStart(line)); }

size_t FieldStart(std::string_view line) { return SkipChar(line, SkipChar(line, 0)); }

void SetCode(std::string* line, char code) {
  const size_t at = SkipChar(*line, 0);
  if (at >= line->size()) {
    if (line->empty()) return;  // no kind, so no position 2 to set
    line->push_back(code);
    return;
  }
  line->replace(at, SkipChar(*line, at) - at, 1, code);
}

bool IsComment(std::string_view line) { return !line.empty() && line[0] == '#'; }

std::string_view LeftField(std::string_view line) {
  const size_t start = FieldStart(line);
  const size_t tab = line.find('\t', start);
  return line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
}

std::string_view Arrow(std::string_view line) {
  const size_t tab = line.find('\t', FieldStart(line));
  if (tab == std::string_view::npos) return {};
  const std::string_view rest = line.substr(tab + 1);
  if (rest.size() < 4 || rest.substr(0, 3) != " >>" || static_cast<unsigned char>(rest[3]) >= 0x80) return {};
  return rest.substr(0, 4);
}

std::string_view RightField(std::string_view line) {
  const std::string_view arrow = Arrow(line);
  if (arrow.empty()) return {};
  // The arrow is a view into `line`, so its end is where the field begins.
  return line.substr(static_cast<size_t>(arrow.data() - line.data()) + arrow.size());
}

bool IsAbsoluteField(std::string_view field) {
  return field.find(":\\") != std::string_view::npos || field.find("\\\\") != std::string_view::npos;
}

bool IsVersionMarker(char code) { return code == '@' || (code >= '1' && code <= '6'); }

}  // namespace korvu::model
