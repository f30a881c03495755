// The batch run: carries out the batch list that stands in the batch editor,
// line by line from top to bottom. Each job line becomes job settings
// (s.job), is checked (drives, folders, network locations), may ask its
// questions, and is previewed; in the kind "run" each job is executed right
// after its own preview. Definition, control and comment lines change the
// state of the run. The outcome is in the to-do list, the report, the status
// bar and s.run.BreakFlag.
//
// What the run reads and changes besides the session (the editor's lines
// and the line it is at, the switch "Settings copy to Manual on/off") is
// plain data in BatchState, so the window, korvu-cli and the tests share
// one implementation; what it leaves for the window is its result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "execute/power.h"
#include "sys/encoding.h"

namespace korvu::batch {

// The two kinds of run: "list" previews every job into one to-do list (to
// be executed later as a whole); "run" executes each job after its preview.
enum class BatchKind { kList, kRun };

// "list" or "run", as the run's texts spell the kind.
std::string_view BatchKindText(BatchKind kind);

// The batch editor (BatchMemo1) as data.
struct BatchEditor {
  std::vector<std::string> lines;
  // Encoding detected in the last list loaded into the editor: shown in the
  // status bar and written back by a save with the default filter.
  sys::TextEncoding encoding = sys::TextEncoding::kAnsi;
  bool modified = false;   // set by the user's edits; cleared by load and save
  int selected_line = -1;  // the line a batch run is at (not in QuietMode 2); -1 = none
};

// The state the batch commands and the batch run share. The window owns
// one; korvu-cli and the tests make their own.
struct BatchState {
  BatchEditor editor;

  // Logging level of the usage log ("SaveLastExecDate"): 0 off, 1 on, 2 on
  // and overdue lists offered at start-up.
  int SaveLastExecDate = 0;
  // "Settings copy to Manual on/off" (mnSettings2Manual1).
  bool mnSettings2Manual1 = false;
  // The power menu items the batch commands end with.
  execute::PowerMenu power;
  // The drive-name table ("LABEL=X" entries); rebuilt by each run whose
  // list holds a "|".
  std::vector<std::string> drive_names;
};

// What a batch run leaves for the window.
struct BatchRunResult {
  // False when the run did not start (busy, or an empty editor).
  bool started = false;
  // With mnSettings2Manual1 on, the folders the Manual tab's left and right
  // folder lists go to (else both empty).
  std::string manual_left_dir;
  std::string manual_right_dir;
  // The index of the to-do line to scroll to the top (-1 = leave it).
  int todo_top_index = -1;
};

// The batch run of the editor's lines. It did not start when the busy
// question answered that another operation runs, or the editor is empty
// (information box "Batch command list is empty !"). Otherwise the run went
// through its end steps (also after a stop line or a break).
BatchRunResult InterpretBatch(app::Session& s, BatchState& state, BatchKind kind);

// Titles of the two platform dialogs the run asks its folder questions
// with (the program's own boxes have the fixed "Korvu ..." titles).
inline constexpr std::string_view kWarningDialogTitle = "Warning";
inline constexpr std::string_view kConfirmDialogTitle = "Confirm";

// The status-bar text that ends a run without a break, with the deletions
// the run carried out: "# BATCH RUN done! Del. files: 3, dirs: 1,  Time:
// 0:00:01.250".
std::string BatchDoneText(BatchKind kind, int64_t deleted_files, int64_t deleted_dirs, int64_t elapsed_ms);

}  // namespace korvu::batch
