// The commands of the Batch tab, shared by the window and korvu-cli: which
// list is current, New, Load (one list, or several merged into
// "multi.bal"), Open from list, Save in one of three encodings, Delete (to
// the trash), and the run commands "Preview B", "Execute B" and
// "Batch Run", which wrap the batch run and the execute driver with the
// report, usage-log and power-action handling.
//
// The window's dialogs stay the window's: the commands take what the open
// and save dialogs returned. What the window shows afterwards is in the
// BatchState (editor lines), in the window's batch file list once it
// follows the current list, in a run's result, and went to the host
// (caption, status bar, panel colour).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "batch/batch_file.h"
#include "batch/interpreter.h"
#include "batch/usage_log.h"

namespace korvu::batch {

inline constexpr std::string_view kNewBatchName = "New.bal";
inline constexpr std::string_view kMultiBatchName = "multi.bal";
inline constexpr std::string_view kNewBatchLine = "# - new -";
// Introduces each file of a merged list.
inline constexpr std::string_view kMultiFileHeader = "# **** FILE: ";

// The batch file list (BALFileListBox1) as the Batch tab shows it: the
// folder, its "*.bal" names and the selected name (empty = none). The
// window keeps one; the commands below that make a list current leave it
// to FollowCurrentBatch.
struct BatchFileListView {
  std::string dir;
  std::vector<std::string> names;
  std::string selected;
};

// SetCurrentBatch: makes `path` the current list. Its folder becomes the
// batch folder; the caption becomes " Korvu - " + path, with the usage
// summary when the usage log is on; with the usage log on and Altlook 1
// the usage details are listed.
void SetCurrentBatch(app::Session& s, BatchState& state, std::string_view path);

// The batch file list after a list was made current: it shows the batch
// folder when that exists, and the entry named like the current list is
// selected (none if it has none) unless that name was selected already.
void FollowCurrentBatch(app::Session& s, BatchFileListView* list);

// Reads a list file into the editor, replacing its lines, and remembers
// the encoding found; clears the modified flag. On failure the editor is
// left empty and *error (may be null) holds a one-line message naming the
// file.
BatchFileStatus LoadBatchIntoEditor(app::Session& s, BatchState& state, std::string_view path, std::string* error);

// "New": unless busy, the editor holds the single line "# - new -", the
// current list becomes batch folder + "\New.bal" (nothing is written) and
// the to-do list is cleared. False when the busy question refused it.
bool NewBatch(app::Session& s, BatchState& state);

// "Load": `chosen` are the files the open dialog returned, in its order
// (empty = Cancel). One file becomes the current list and is loaded;
// several are merged into batch folder + "\multi.bal": each introduced by
// an empty line and "# **** FILE: " + its path, their stop lines ("##")
// left out. A file that cannot be read shows an error box with the reason
// and is left out. Every case, Cancel included, ends with SetCurrentBatch.
// False when the busy question refused it.
bool LoadBatch(app::Session& s, BatchState& state, const std::vector<std::string>& chosen);

// "Open from list": the file `name` of the batch file list becomes the
// current list (the window selects `name` first) and is loaded; status-bar panel 1 shows the name of its
// encoding (or the error box says why it could not be read). False when
// busy or when `name` is empty.
bool OpenListedBatch(app::Session& s, BatchState& state, std::string_view name);

// "Save": writes the editor's lines to `path` (what the save dialog
// returned, the current list's path offered) in the encoding of the chosen
// filter. `path` becomes the current list. On failure the error box
// "Unable to save !\r\n\r\n" + path; false.
bool SaveBatch(app::Session& s, BatchState& state, std::string_view path, BatchSaveEncoding encoding);

// "Delete Batch job file ...": asks "Delete\r\n\r\n" + the path of the
// file selected in `list` (Yes, No); on Yes moves it to the trash ("Use
// recycle bin" on) or deletes it, and `list` shows the batch folder again
// with the current list selected. The editor keeps its text. False when
// nothing is selected, the answer was not Yes, or the deletion failed (the
// file then stays in the refreshed list).
bool DeleteBatchFile(app::Session& s, BatchState& state, BatchFileListView* list);

// "Explore Batch file directory": opens the folder `list` shows (the batch
// folder when it shows none).
void OpenBatchFolder(app::Session& s, const BatchFileListView& list);

// "Settings copy to Manual on/off": toggles the switch and shows
// "Settings copy to Manual mode = True" (or "False") in panel 1.
void ToggleSettingsToManual(app::Session& s, BatchState& state);

// "Preview B": clears the report when "Make Report" is on, previews the
// whole list (InterpretBatch "list"), and colours the panel by the outcome.
BatchRunResult PreviewBatch(app::Session& s, BatchState& state);

// "Execute B": executes the to-do list (the execute driver with this
// button as sender), records the execution in the usage log (no break),
// and starts the armed power action.
void ExecutePreviewedBatch(app::Session& s, BatchState& state);

// "Batch Run": InterpretBatch "run", the usage log, and the closing to-do line
// "# == RUN done!" or "#-== RUN DONE WITH ERRORS (SEE REPORT)!". `sender`
// is true when a button or the command line started it (the report is
// cleared first and the armed power action follows); "RUN Overdue jobs
// ..." runs it without one. Nothing of this happens when the run did not
// start (busy, or an empty editor). The result scrolls the to-do list to
// its closing lines.
BatchRunResult RunBatch(app::Session& s, BatchState& state, bool sender = true);

// The list runner of "RUN Overdue jobs ...": loads the list into the
// editor, makes it current (following it in *list, may be null) and runs
// "Batch Run" without a sender. The result of the last run that started
// goes to *last (may be null).
RunBatchList OverdueListRunner(app::Session& s, BatchState& state, BatchRunResult* last = nullptr,
                               BatchFileListView* list = nullptr);

}  // namespace korvu::batch
