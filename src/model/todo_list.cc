#include "model/todo_list.h"

#include <functional>

#include "sys/utf.h"

namespace korvu::model {

namespace {

// Byte offset just past the character that starts at `pos`.
size_t SkipChar(std::string_view line, size_t pos) {
  // Clamping to the size keeps every helper from reading past the line.
  if (pos >= line.size()) return line.size();
  if (static_cast<unsigned char>(line[pos]) < 0x80) return pos + 1;
  sys::DecodeUtf8(line, &pos);
  return pos;
}

}  // namespace

namespace {

uint32_t FieldsHash(std::string_view line) {
  // Only the text from position 3 on is hashed, so writing a new code at position 2 keeps the
  // record valid.
  const uint64_t h = std::hash<std::string_view>{}(line.substr(FieldStart(line)));
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

TodoList::SeenRecord& TodoList::RecordOf(size_t index) {
  TodoLine& line = lines_[index];
  // A new record's SeenRef is the deque's size after the append, so the first record gets 1 and
  // sits at records_[0].
  if (line.SeenRef == 0) {
    records_.emplace_back();
    line.SeenRef = static_cast<uint32_t>(records_.size());
  }
  return records_[line.SeenRef - 1];
}

const TodoList::SeenRecord* TodoList::RecordOf(size_t index) const {
  const TodoLine& line = lines_[index];
  // The const form never creates a record; a SeenRef beyond records_ reads as none.
  if (line.SeenRef == 0 || line.SeenRef > records_.size()) return nullptr;
  return &records_[line.SeenRef - 1];
}

uint32_t TodoList::AddFile(const SeenFile& file) {
  files_.push_back(file);
  // The size after the push is the new entry's index + 1, which keeps 0 free for "none".
  return static_cast<uint32_t>(files_.size());
}

void TodoList::SetSeen(size_t index, const PreviewSeen& seen) {
  SeenRecord& record = RecordOf(index);
  // Each call appends fresh file entries.
  record.left = seen.has_left ? AddFile(seen.left) : 0;
  record.right = seen.has_right ? AddFile(seen.right) : 0;
  record.fields_hash = FieldsHash(lines_[index].Text);
}

std::optional<PreviewSeen> TodoList::Seen(size_t index) const {
  const SeenRecord* record = RecordOf(index);
  if (record == nullptr || (record->left == 0 && record->right == 0) ||
      record->fields_hash != FieldsHash(lines_[index].Text)) {
    return std::nullopt;
  }
  PreviewSeen seen;
  seen.has_left = record->left != 0;
  seen.has_right = record->right != 0;
  if (seen.has_left) seen.left = files_[record->left - 1];
  if (seen.has_right) seen.right = files_[record->right - 1];
  return seen;
}

void TodoList::SetCopyBytes(size_t index, int64_t bytes) {
  // A size of -1 on a line without a record creates none; on a line with a record it clears the
  // size.
  if (bytes < 0 && lines_[index].SeenRef == 0) return;
  SeenRecord& record = RecordOf(index);
  if (bytes < 0) {
    record.bytes = 0;
  } else if (record.left != 0 && files_[record.left - 1].size == static_cast<uint64_t>(bytes)) {
    record.bytes = record.left;
  } else if (record.right != 0 && files_[record.right - 1].size == static_cast<uint64_t>(bytes)) {
    record.bytes = record.right;
  } else {
    record.bytes = AddFile({static_cast<uint64_t>(bytes), 0});
  }
}

int64_t TodoList::CopyBytes(size_t index) const {
  const SeenRecord* record = RecordOf(index);
  if (record == nullptr || record->bytes == 0) return -1;
  return static_cast<int64_t>(files_[record->bytes - 1].size);
}

char Kind(std::string_view line) { return line.empty() ? '\0' : line[0]; }

char Code(std::string_view line) {
  // Code reads one byte only: for the line "+" it gives '\0'.
  const size_t at = SkipChar(line, 0);
  return at < line.size() ? line[at] : '\0';
}

std::string_view KindAndCode(std::string_view line) { return line.substr(0, FieldStart(line)); }

// Two characters are skipped: for "+*abc" this is 2, and for "+" it is 1.
size_t FieldStart(std::string_view line) { return SkipChar(line, SkipChar(line, 0)); }

void SetCode(std::string* line, char code) {
  const size_t at = SkipChar(*line, 0);
  // A line holding only a kind gets the code appended: "+" becomes "+*".
  if (at >= line->size()) {
    if (line->empty()) return;  // no kind, so no position 2 to set
    line->push_back(code);
    return;
  }
  // The whole character at position 2 is replaced by one byte, even a multibyte one.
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
  // The arrow is " >>" followed by one ASCII byte, so " >>-" and " >>>" both qualify.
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

std::string CaseRenameLine(std::string_view old_name, std::string_view new_name) {
  std::string line(1, kCaseRenameKind);
  line += '_';
  line += old_name;
  line += kTabArrowNormal;
  line += new_name;
  return line;
}

}  // namespace korvu::model
