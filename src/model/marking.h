// Marking and inspection of the to-do list: the commands that switch lines
// on and off or reverse them (one selection, one folder, one job, one kind of
// line), the description of a clicked line, and the find command. They change
// only line states, never texts. The window binds them to its menu, clicks
// and dialogs; everything it has to show comes back as plain values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/todo_list.h"

namespace korvu::model {

// Selected lines. Indices outside the list are passed over. Each command
// returns true when it changed at least one state.
//   Reverse: "+" lines get state 2; "+-" lines (new files) get 0 instead.
//   Enabled / Disabled: lines not beginning with "#" or "=" get 1 / 0.
bool MarkSelectedReverse(TodoList& list, const std::vector<size_t>& selected);
bool MarkSelectedEnabled(TodoList& list, const std::vector<size_t>& selected);
bool MarkSelectedDisabled(TodoList& list, const std::vector<size_t>& selected);

// The folder of the label line `current` (a line beginning with "="): the
// lines after it up to the next line beginning with "=" or "# ==".
//   Reverse: "+" lines get 2 ("+-" lines 0), other lines keep their state;
//            the label gets 2.
//   Enabled / Disabled: lines not beginning with "#" get 1 / 0; so does the
//            label.
// Nothing happens (false) when `current` is -1, outside the list or not a
// label.
bool MarkDirReverse(TodoList& list, int current);
bool MarkDirEnabled(TodoList& list, int current);
bool MarkDirDisabled(TodoList& list, int current);

// The job of the header line `current` (a line beginning with "# =="): the
// lines after it up to the next "# ==" line.
//   Enabled: lines not beginning with "#" get 1 (labels included); the
//            header gets 0.
//   Disabled: every line of the job, comments and labels included, and the
//            header get 0.
// Nothing happens (false) when `current` is not a job header.
bool MarkJobEnabled(TodoList& list, int current);
bool MarkJobDisabled(TodoList& list, int current);

// Every line of the list whose first two characters equal those of line
// `current` gets 1 / 0. Nothing happens for an invalid `current`.
bool MarkTypeEnabled(TodoList& list, int current);
bool MarkTypeDisabled(TodoList& list, int current);

// The folder command a click on a label's icon carries over to the folder.
enum DirCommand : int {
  kDirNone = 0,
  kDirEnabled = 1,   // "=   Mark All in Directory as Enabled"
  kDirReverse = 2,   // "=   Mark All in Directory for Reverse Copy"
  kDirDisabled = 3,  // "=   Mark All in Directory as Disabled"
};

struct LineReleaseResult {
  // False when nothing is to be done: an empty list or a current line
  // outside it. The caller also does nothing while Busy is set (it does not
  // call LineRelease then).
  bool handled = false;
  // The list is to be repainted (also when only several lines are selected,
  // in which case handled stays false).
  bool repaint = false;
  // Status-bar panels 0 and 1: "I: description" and ">> right path" (empty
  // for a comment line).
  std::string panel0, panel1;
  // The folder command that was run for a label whose icon was clicked
  // (LineRelease runs it itself), else kDirNone.
  DirCommand run_dir_command = kDirNone;
  // Lines for the report ("ERROR getDirL: ..." and "ERROR getDirR: ..."
  // when a relative line has no label above it).
  std::vector<std::string> report_lines;
};

// The description of a line as the status bar shows it ("Copy file (new)",
// ...), without the " from ..." part.
std::string LineDescription(std::string_view text);

// Mouse release on the list, for the current line `index`. When
// `selected_count` is 2 or more only a repaint is asked for. Otherwise it
// corrects the line's state (a comment line back to 0; state 2 becomes 1 on
// "$", "*" and "[" lines and on new-file lines), carries a label's new state
// over to its folder when `icon_clicked`, and gives the two panel texts.
// The caller then gives the list's frame its normal colour, hides the hint,
// shows the panels, writes report_lines to the report, repaints and clears
// its IconClicked flag.
LineReleaseResult LineRelease(TodoList& list, int index, bool icon_clicked, size_t selected_count);

// The find command of the to-do list. Start() belongs to "Find in To-do
// list ...": the caller clears the selection and opens the find dialog with
// FindText. Next() is the dialog's search: it gives the index of the next
// line below the last hit that contains `text` without regard to case (the
// caller makes it the current, selected line and focuses the list), or -1,
// for which the caller shows "No more found !  "; the search after that
// starts again at the top. A changed text also starts at the top.
class TodoFind {
 public:
  int FindPosition = -1;
  std::string LastFindText;
  std::string FindText = "#-";  // the dialog's text; Next() keeps it in step

  void Start() { FindPosition = -1; }
  int Next(const TodoList& list, std::string_view text);
};

}  // namespace korvu::model
