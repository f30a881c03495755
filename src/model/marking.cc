#include "model/marking.h"

#include "model/todo_paths.h"
#include "sys/utf.h"

namespace korvu::model {

namespace {

// True only when the state actually changes, so re-marking a line with its present state counts as
// no change.
bool SetState(TodoLine& line, uint8_t state) {
  if (line.State == state) return false;
  line.State = state;
  return true;
}

// State a copy line gets from a reverse command: new-file lines cannot be
// reversed (there is nothing to copy back), so they are disabled.
uint8_t ReverseStateOf(std::string_view text) { return Code(text) == '-' ? kDisabled : kReverse; }

bool IsJobHeader(std::string_view text) { return text.starts_with("# =="); }

bool ValidIndex(const TodoList& list, int index) {
  return index >= 0 && static_cast<size_t>(index) < list.size();
}

// One past the last line of the folder of label `label`.
size_t DirEnd(const TodoList& list, size_t label) {
  // Starts after the label and stops at the next label or job header; a label at 5 with the next
  // label at 9 gives 9, and the last folder runs to list.size().
  size_t i = label + 1;
  while (i < list.size() && Kind(list[i].Text) != '=' && !IsJobHeader(list[i].Text)) ++i;
  return i;
}

// One past the last line of the job of header `header`.
size_t JobEnd(const TodoList& list, size_t header) {
  // Only another header ends a job, so its labels and folders all fall inside the range.
  size_t i = header + 1;
  while (i < list.size() && !IsJobHeader(list[i].Text)) ++i;
  return i;
}

enum class Mark { kReverse, kEnabled, kDisabled };

bool MarkSelected(TodoList& list, const std::vector<size_t>& selected, Mark mark) {
  bool changed = false;
  for (size_t i : selected) {
    if (i >= list.size()) continue;
    TodoLine& line = list[i];
    const char kind = Kind(line.Text);
    // Reverse touches copy lines only; the other two marks skip comments and labels.
    if (mark == Mark::kReverse) {
      if (kind == '+') changed |= SetState(line, ReverseStateOf(line.Text));
    } else if (kind != '#' && kind != '=') {
      changed |= SetState(line, mark == Mark::kEnabled ? kEnabled : kDisabled);
    }
  }
  return changed;
}

bool MarkDir(TodoList& list, int current, Mark mark) {
  if (!ValidIndex(list, current) || Kind(list[static_cast<size_t>(current)].Text) != '=') return false;
  const size_t label = static_cast<size_t>(current);
  const size_t end = DirEnd(list, label);
  bool changed = false;
  // Comment lines keep their state in every mark; the label itself lies outside this range and is
  // set after the loop.
  for (size_t i = label + 1; i < end; ++i) {
    TodoLine& line = list[i];
    const char kind = Kind(line.Text);
    if (mark == Mark::kReverse) {
      if (kind == '+') changed |= SetState(line, ReverseStateOf(line.Text));
    } else if (kind != '#') {
      changed |= SetState(line, mark == Mark::kEnabled ? kEnabled : kDisabled);
    }
  }
  // The label takes the mark's own state even under Reverse, where the folder's non-copy lines
  // stay unchanged.
  const uint8_t label_state = mark == Mark::kReverse ? kReverse : mark == Mark::kEnabled ? kEnabled : kDisabled;
  changed |= SetState(list[label], label_state);
  return changed;
}

bool MarkJob(TodoList& list, int current, bool enable) {
  if (!ValidIndex(list, current) || !IsJobHeader(list[static_cast<size_t>(current)].Text)) return false;
  const size_t header = static_cast<size_t>(current);
  const size_t end = JobEnd(list, header);
  bool changed = false;
  for (size_t i = header + 1; i < end; ++i) {
    TodoLine& line = list[i];
    // Disabling reaches every line of the job, while enabling leaves comments as they are.
    if (!enable) {
      changed |= SetState(line, kDisabled);
    } else if (!IsComment(line.Text)) {
      changed |= SetState(line, kEnabled);
    }
  }
  // The header ends at 0 whether the job was enabled or disabled.
  changed |= SetState(list[header], kDisabled);
  return changed;
}

bool MarkType(TodoList& list, int current, uint8_t state) {
  if (!ValidIndex(list, current)) return false;
  // Copy: the current line's own text is compared too.
  const std::string type(KindAndCode(list[static_cast<size_t>(current)].Text));
  bool changed = false;
  for (size_t i = 0; i < list.size(); ++i) {
    // The current line matches its own type, so it always gets the state too; matching lines in
    // other jobs count as well, since the whole list is scanned.
    if (KindAndCode(list[i].Text) == type) changed |= SetState(list[i], state);
  }
  return changed;
}

}  // namespace

bool MarkSelectedReverse(TodoList& list, const std::vector<size_t>& selected) {
  return MarkSelected(list, selected, Mark::kReverse);
}
bool MarkSelectedEnabled(TodoList& list, const std::vector<size_t>& selected) {
  return MarkSelected(list, selected, Mark::kEnabled);
}
bool MarkSelectedDisabled(TodoList& list, const std::vector<size_t>& selected) {
  return MarkSelected(list, selected, Mark::kDisabled);
}

bool MarkDirReverse(TodoList& list, int current) { return MarkDir(list, current, Mark::kReverse); }
bool MarkDirEnabled(TodoList& list, int current) { return MarkDir(list, current, Mark::kEnabled); }
bool MarkDirDisabled(TodoList& list, int current) { return MarkDir(list, current, Mark::kDisabled); }

bool MarkJobEnabled(TodoList& list, int current) { return MarkJob(list, current, true); }
bool MarkJobDisabled(TodoList& list, int current) { return MarkJob(list, current, false); }

bool MarkTypeEnabled(TodoList& list, int current) { return MarkType(list, current, kEnabled); }
bool MarkTypeDisabled(TodoList& list, int current) { return MarkType(list, current, kDisabled); }

std::string LineDescription(std::string_view text) {
  const char kind = Kind(text);
  std::string out;
  switch (kind) {
    case '#': out = "Comment line"; break;
    case '$': out = "Delete surplus directory on target"; break;
    case '*': out = "Delete file"; break;
    case '+': out = "Copy file"; break;
    case '=': out = "Directory label (enable/ disable/ reverse all in Dir.)"; break;
    case '[': out = "Create directory"; break;
    default: out = "?"; break;
  }
  // The code character adds a suffix: "+-" gives "Copy file (new)"; a blank or '@' code adds text
  // only on copy lines, and an unknown code adds a single space.
  switch (Code(text)) {
    case ' ':
      if (kind == '+') out += " (refresh existing)";
      break;
    case '!': out += " (source)"; break;
    case '"': out += " (different content)"; break;
    case '*': out += " (overwrite newer ?)"; break;
    case '-': out += " (new)"; break;
    case '<':
    case '>': out += " (executed)"; break;
    case '=': out += " (identical)"; break;
    case '@':
      if (kind == '+') out += " (and keep old version)";
      break;
    case '^': out += " (different size)"; break;
    default: out += " "; break;
  }
  return out;
}

LineReleaseResult LineRelease(TodoList& list, int index, bool icon_clicked, size_t selected_count) {
  LineReleaseResult result;
  if (list.empty()) return result;
  // Checked before the index, so with several lines selected only a repaint is asked for and
  // handled stays false.
  if (selected_count >= 2) {
    result.repaint = true;
    return result;
  }
  if (!ValidIndex(list, index)) return result;
  result.handled = true;
  result.repaint = true;

  TodoLine& line = list[static_cast<size_t>(index)];
  const char kind = Kind(line.Text);
  const char code = Code(line.Text);
  std::string description = LineDescription(line.Text);

  if (kind == '#') line.State = kDisabled;
  // State 2 goes back to 1 on surplus-folder, delete, folder-creation and new-file lines; a
  // comment line was already forced to 0 just above.
  if ((kind == '$' || kind == '*' || kind == '[' || code == '-') && line.State == kReverse) line.State = kEnabled;
  // The label's state at this point picks the folder command; any state other than 1 or 2 runs the
  // disable command.
  if (kind == '=' && icon_clicked) {
    switch (line.State) {
      case kEnabled:
        result.run_dir_command = kDirEnabled;
        MarkDirEnabled(list, index);
        break;
      case kReverse:
        result.run_dir_command = kDirReverse;
        MarkDirReverse(list, index);
        break;
      default:
        result.run_dir_command = kDirDisabled;
        MarkDirDisabled(list, index);
        break;
    }
  }

  std::string error;
  if (kind == '+') {
    // The left folder of the label above, with a trailing backslash.
    description += " from " + LeftPathOfText(list, "", index, &error);
    if (!error.empty()) result.report_lines.push_back(std::move(error));
  }
  // Panel 0 numbers lines from 1, so index 4 shows as "5: Copy file ...".
  result.panel0 = std::to_string(index + 1) + ": " + description;
  if (kind != '#') {
    result.panel1 = ">> " + GetRightPath(list, index, index, &error);
    if (!error.empty()) result.report_lines.push_back(std::move(error));
  }
  return result;
}

int TodoFind::Next(const TodoList& list, std::string_view text) {
  if (text != LastFindText) FindPosition = -1;
  int found = -1;
  if (!text.empty()) {
    // Starts one below the last hit; after a miss FindPosition is -1, so the next search begins
    // again at the top.
    for (size_t i = static_cast<size_t>(FindPosition + 1); i < list.size(); ++i) {
      if (sys::FindNoCase(list[i].Text, text) != std::string_view::npos) {
        found = static_cast<int>(i);
        break;
      }
    }
  }
  FindPosition = found;
  LastFindText = text;
  FindText = LastFindText;  // `text` may view FindText itself
  return found;
}

}  // namespace korvu::model
