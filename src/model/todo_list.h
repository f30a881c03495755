// The to-do list: the plan a preview writes, the user marks and execution
// carries out. Each line is its text and a check state; every fact execution
// needs is coded in the text.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvu::model {

enum TodoState : uint8_t {
  kDisabled = 0,
  kEnabled = 1,
  kReverse = 2,
};

struct TodoLine {
  std::string Text;
  uint8_t State = kDisabled;
  // What the preview saw of the line's files and the size it copies: 1 +
  // an index into its list's side table (TodoList::Seen, CopyBytes), 0 for
  // none (a line loaded or typed in). Kept out of the line itself, which a
  // list of a million lines holds a million times.
  uint32_t SeenRef = 0;
};

// Size and modification time of one file as the preview listed it.
struct SeenFile {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  uint64_t ino = 0;  // the inode it resolved to (0: not known)
  bool operator==(const SeenFile&) const = default;
};

// What the preview saw of the two files a copy or deletion line names:
// the left one (the line's left path) and the right one, each only when it
// was in the folder's listing.
struct PreviewSeen {
  bool has_left = false;
  bool has_right = false;
  SeenFile left;
  SeenFile right;
};

// The arrows between the two fields (after the tab).
inline constexpr std::string_view kArrowNormal = " >> ";
inline constexpr std::string_view kArrowNewDir = " >>-";
inline constexpr std::string_view kArrowReverse = " >>>";
// The same with the tab in front, as a writer puts them between the fields.
inline constexpr std::string_view kTabArrowNormal = "\t >> ";
inline constexpr std::string_view kTabArrowNewDir = "\t >>-";
inline constexpr std::string_view kTabArrowReverse = "\t >>>";

class TodoList {
 public:
  size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const TodoLine& operator[](size_t i) const { return lines_[i]; }
  TodoLine& operator[](size_t i) { return lines_[i]; }
  // A deque: a list that grows to millions of lines never copies itself
  // into a buffer twice its size.
  const std::deque<TodoLine>& lines() const { return lines_; }

  // Appends a line and gives its index.
  size_t Add(std::string text, uint8_t state = kDisabled) {
    lines_.push_back({std::move(text), state, 0});
    return lines_.size() - 1;
  }
  // Puts a line in front of the line at `index` (at the end for size()).
  void Insert(size_t index, std::string text, uint8_t state = kDisabled) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), TodoLine{std::move(text), state, 0});
  }
  void Clear() {
    lines_.clear();
    records_.clear();
    files_.clear();
  }
  void Erase(size_t index) { lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index)); }

  // Records what the preview saw of the files of line `index`, for its
  // text as it is now.
  void SetSeen(size_t index, const PreviewSeen& seen);
  // What the preview saw of the files of line `index`; none when it
  // recorded nothing, or the line's fields have changed since.
  std::optional<PreviewSeen> Seen(size_t index) const;

  // The size of the file copy line `index` copies, as its writer found it;
  // -1 when not known (other kinds, lines read back from a file). Only the
  // window's summaries and progress read it; the text stays the plan.
  void SetCopyBytes(size_t index, int64_t bytes);
  int64_t CopyBytes(size_t index) const;

 private:
  // A line's side record: indexes + 1 into files_ (0 for none) and a hash
  // of the line's fields (its text from position 3 on) when they were
  // recorded: a line whose fields were edited since is not judged by what
  // the preview saw of other files. The copy size usually is the size of
  // one of the line's own files and then shares its entry.
  struct SeenRecord {
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t bytes = 0;
    uint32_t fields_hash = 0;
  };
  SeenRecord& RecordOf(size_t index);
  const SeenRecord* RecordOf(size_t index) const;
  uint32_t AddFile(const SeenFile& file);

  std::deque<TodoLine> lines_;
  std::deque<SeenRecord> records_;  // TodoLine::SeenRef - 1 indexes it
  std::deque<SeenFile> files_;
};

// Line grammar helpers. Positions count from 1 in the line formats and are
// characters, not bytes: Kind is the character at position 1, Code the one
// at position 2 ('\0' when missing). Both are ASCII in every line the
// program writes; for a character outside ASCII they give its first byte
// (0x80 or above), which equals no kind or code.
char Kind(std::string_view line);
char Code(std::string_view line);
// The first two characters of a line (fewer for a shorter line): what the
// "lines of type" commands compare.
std::string_view KindAndCode(std::string_view line);
// Byte offset of position 3, where the left field begins (clamped to the
// line's length).
size_t FieldStart(std::string_view line);
// Replaces the character at position 2 with `code` (the version marker, the
// executed marks); appends it when the line is shorter.
void SetCode(std::string* line, char code);
bool IsComment(std::string_view line);
// Left field: from position 3 up to the tab (the whole rest when there is
// no tab). Right field: after the tab and the 4-character arrow.
std::string_view LeftField(std::string_view line);
std::string_view RightField(std::string_view line);
// The arrow after the tab (empty when the line has none).
std::string_view Arrow(std::string_view line);
// A field is absolute when it contains ":\" or "\\" anywhere.
bool IsAbsoluteField(std::string_view field);
// The line that gives a target entry the case its source's name has, on a
// file system that ignores case (where a copy under the new case would land
// on the old name, and a deletion of the old name would delete the copy):
// kind '~', the entry's present name as left field, the new one as right
// field, both in the folder of the label's target.
inline constexpr char kCaseRenameKind = '~';
std::string CaseRenameLine(std::string_view old_name, std::string_view new_name);

// The keep-version marker at position 2: '@' or '1'..'6'.
bool IsVersionMarker(char code);

}  // namespace korvu::model
