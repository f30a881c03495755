/*
 * Carries out the Batch tab's commands on a shared Session and BatchState. New, Load, Open from
 * list and Save fill or write the editor's lines through the batch_file readers and writers, then
 * end in SetCurrentBatch, which moves BatchDir and the caption to the current path. A
 * BatchFileListView is brought up to date only by FollowCurrentBatch, so a caller that keeps one
 * calls it after any command that changes the current list. The run commands clear the report,
 * hand the editor to InterpretBatch or the execute driver, and only when the run started add the
 * report heading, the usage-log entry and the power action, in that order. New, Load and Open from
 * list first ask the busy question and stop when it answers true.
 */
#include "batch/batch_commands.h"

#include <algorithm>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/report.h"
#include "execute/delete.h"
#include "execute/execute.h"
#include "execute/launch.h"
#include "execute/power.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace korvu::batch {

namespace {

// Any trailing backslash is stripped, so BatchDir is stored in one form whatever ExtractFileDir
// returns; InBatchFolder adds exactly one back when joining.
std::string FolderOf(std::string_view path) { return sys::RemoveTrailingBackslash(sys::ExtractFileDir(path)); }

std::string InBatchFolder(const app::Session& s, std::string_view name) {
  // This join gives New.bal and multi.bal their paths inside the batch folder, with one backslash
  // whether or not BatchDir ends in one.
  return sys::AddTrailingBackslash(s.locations.BatchDir) + std::string(name);
}

// The text a line shows without its leading blanks.
std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  // The loop counts every byte up to the space character as blank, so tabs and control bytes go
  // too; the unsigned cast keeps UTF-8 bytes above 0x7F from being read as negative and trimmed.
  return text;
}

// Refreshes the batch file list from the batch folder.
void RefreshFileList(app::Session& s, BatchFileListView* list) {
  // The folder is stored with its names so the view knows where they came from; DeleteBatchFile
  // builds its path from list->dir, not from BatchDir.
  list->dir = s.locations.BatchDir;
  list->names = BatchFileList(s);
}

// Steps 3 to 5 of "Execute B": the report line, the usage log and the
// caption.
void AfterExecution(app::Session& s, BatchState& state) {
  // With Altlook above 1, the status-bar panel 1 text goes into the report as a heading marked
  // "#-"; the usage log is written after it with the date kept in state.
  if (s.job.Altlook > 1) app::AddReportHeading(s, "#-" + s.host.StatusText(1) + "\r\n");
  LogBatchExecution(s, state.SaveLastExecDate);
}

}  // namespace

void SetCurrentBatch(app::Session& s, BatchState& state, std::string_view path_view) {
  // A copy first: the caller may pass CurrentBatchPath itself.
  const std::string path(path_view);
  // 1.
  s.locations.CurrentBatchPath = path;
  // BatchDir follows the list's folder: New and a multi-file Load use paths inside BatchDir and so
  // leave it as it is, while loading a file from elsewhere moves it there.
  s.locations.BatchDir = FolderOf(path);
  // 2.
  s.host.SetCaption(BatchCaption(s, state.SaveLastExecDate));
  // 3. The batch file list follows (FollowCurrentBatch).
  // 4.
  if (state.SaveLastExecDate > 0 && s.job.Altlook == 1) ListUsageDetails(s, state.SaveLastExecDate);
  // 5. The original made the system drive's root the current folder so
  // that the batch folder was not held open; nothing here holds it.
}

void FollowCurrentBatch(app::Session& s, BatchFileListView* list) {
  // When the batch folder does not exist, the view keeps its old folder and names and only the
  // selection below is worked out again.
  if (sys::DirExistsLong(s.fs, s.locations.BatchDir)) RefreshFileList(s, list);
  const std::string name = sys::ExtractFileName(s.locations.CurrentBatchPath);
  // The name is already selected, so the selection is kept as it is.
  if (list->selected == name) return;
  list->selected.clear();
  // Exact, case-sensitive match; when the name is not among the entries (for example New.bal,
  // which was never saved) the selection stays empty.
  for (const std::string& entry : list->names) {
    if (entry == name) list->selected = entry;
  }
}

BatchFileStatus LoadBatchIntoEditor(app::Session& s, BatchState& state, std::string_view path, std::string* error) {
  BatchText text;
  const BatchFileStatus status = LoadBatchFile(s.fs, path, &text, error);
  // The lines are moved in whatever the load left, so a failed load empties the editor, while the
  // encoding keeps the earlier list's value unless the load succeeded.
  state.editor.lines = std::move(text.lines);
  if (status == BatchFileStatus::kOk) state.editor.encoding = text.encoding;
  state.editor.modified = false;
  // -1 means no line is selected; every command that replaces the editor's text resets it.
  state.editor.selected_line = -1;
  return status;
}

bool NewBatch(app::Session& s, BatchState& state) {
  if (app::BusyQuestion(s)) return false;
  // One placeholder line; no file is written and the modified flag is not touched, so New.bal
  // exists on disk only once it is saved.
  state.editor.lines.assign(1, std::string(kNewBatchLine));
  state.editor.selected_line = -1;
  s.locations.CurrentBatchPath = InBatchFolder(s, kNewBatchName);
  // The to-do list is cleared before SetCurrentBatch, the same order Load and Open from list use.
  ClearTodoByCommand(s);
  SetCurrentBatch(s, state, s.locations.CurrentBatchPath);
  return true;
}

bool LoadBatch(app::Session& s, BatchState& state, const std::vector<std::string>& chosen) {
  if (app::BusyQuestion(s)) return false;
  // Cancel leaves the editor and the to-do list alone, but SetCurrentBatch still runs below and
  // redraws the caption for the unchanged list.
  if (!chosen.empty()) {
    state.editor.lines.clear();
    if (chosen.size() == 1) {
      // The path becomes current even when the file cannot be read; the editor is then empty and
      // the error box gives the reason.
      s.locations.CurrentBatchPath = chosen.front();
      std::string error;
      if (LoadBatchIntoEditor(s, state, chosen.front(), &error) != BatchFileStatus::kOk) app::ErrorBox(s, error);
    } else {
      // Several files: the current list becomes multi.bal in the batch folder, whatever folders
      // the chosen files came from.
      s.locations.CurrentBatchPath = InBatchFolder(s, kMultiBatchName);
      std::vector<std::string> merged;
      for (const std::string& path : chosen) {
        BatchText text;
        std::string error;
        // An unreadable file is reported and skipped and the merge goes on, so when every file
        // fails the editor ends up empty.
        if (LoadBatchFile(s.fs, path, &text, &error) != BatchFileStatus::kOk) {
          app::ErrorBox(s, error);
          continue;
        }
        // Each successful file overwrites the encoding, so a default save writes the merged text
        // in the encoding of the last file read.
        state.editor.encoding = text.encoding;
        merged.emplace_back();
        // Each file gets a blank line and a header: "C:\a.bal" then "D:\b.bal" gives "", "# ****
        // FILE: C:\a.bal", its lines, "", "# **** FILE: D:\b.bal", its lines.
        merged.push_back(std::string(kMultiFileHeader) + path);
        for (std::string& line : text.lines) {
          // Stop lines are dropped even after leading blanks, so a "##" in one file cannot end the
          // merged run before the files after it.
          if (!TrimLeft(line).starts_with("##")) merged.push_back(std::move(line));
        }
      }
      state.editor.lines = std::move(merged);
    }
    state.editor.modified = false;
    state.editor.selected_line = -1;
    ClearTodoByCommand(s);
  }
  SetCurrentBatch(s, state, s.locations.CurrentBatchPath);
  return true;
}

bool OpenListedBatch(app::Session& s, BatchState& state, std::string_view name_view) {
  const std::string name(name_view);
  // The busy question is asked before the empty-name check, so it can appear even when no name was
  // given.
  if (app::BusyQuestion(s) || name.empty()) return false;
  const std::string path = InBatchFolder(s, name);
  // The path is set before loading, so even an unreadable file becomes the current list.
  s.locations.CurrentBatchPath = path;
  std::string error;
  const BatchFileStatus status = LoadBatchIntoEditor(s, state, path, &error);
  ClearTodoByCommand(s);
  SetCurrentBatch(s, state, path);
  state.editor.modified = false;
  if (status == BatchFileStatus::kOk) {
    // Panel 1 gets the encoding name only on success; on failure the error box shows the loader's
    // one-line message instead.
    s.host.SetStatus(1, sys::EncodingName(state.editor.encoding));
  } else {
    app::ErrorBox(s, error);
  }
  return true;
}

bool SaveBatch(app::Session& s, BatchState& state, std::string_view path_view,
                           BatchSaveEncoding encoding) {
  const std::string path(path_view);
  // The path becomes current before the write, so after a failed save CurrentBatchPath names the
  // target while the caption and BatchDir still show the previous list.
  s.locations.CurrentBatchPath = path;
  std::string error;
  // The loaded encoding is passed so that kDefault writes the text back in the encoding it was
  // read in.
  if (SaveBatchFile(s.fs, path, state.editor.lines, encoding, state.editor.encoding, &error) != BatchFileStatus::kOk) {
    app::ErrorBox(s, "Unable to save !\r\n\r\n" + path);
    return false;
  }
  state.editor.modified = false;
  SetCurrentBatch(s, state, path);
  return true;
}

bool DeleteBatchFile(app::Session& s, BatchState& state, BatchFileListView* list) {
  if (list->selected.empty()) return false;
  // The path comes from the view's own folder, which can differ from BatchDir when
  // FollowCurrentBatch found no batch folder and kept an older listing.
  const std::string path = sys::AddTrailingBackslash(list->dir) + list->selected;
  const app::Answer answer = s.host.MessageBox(kConfirmDialogTitle, "Delete\r\n\r\n" + path, app::Buttons::kYesNo,
                                               app::Icon::kQuestion, app::Answer::kNone);
  // Only Yes goes on; No, or closing the box with the default kNone, cancels with nothing changed.
  if (answer != app::Answer::kYes) return false;
  // The view is refreshed and followed again even when the deletion failed, so it shows what is on
  // disk; only the return value reports the failure.
  const bool deleted = execute::DeleteToRecycleBin(s.fs, path, s.job.UseRecycleBin);
  RefreshFileList(s, list);
  list->selected.clear();
  // The current path is unchanged, so this only redraws the caption; the editor keeps its text
  // even when the deleted file was the current list.
  SetCurrentBatch(s, state, s.locations.CurrentBatchPath);
  FollowCurrentBatch(s, list);
  return deleted;
}

void OpenBatchFolder(app::Session& s, const BatchFileListView& list) {
  // A view that has no folder yet falls back to BatchDir.
  const std::string folder = list.dir.empty() ? s.locations.BatchDir : list.dir;
  execute::RunProgram(s, "EXPLORER.EXE", "/n,/e," + folder);
}

void ToggleSettingsToManual(app::Session& s, BatchState& state) {
  state.mnSettings2Manual1 = !state.mnSettings2Manual1;
  s.host.SetStatus(1, std::string("Settings copy to Manual mode = ") + (state.mnSettings2Manual1 ? "True" : "False"));
}

BatchRunResult PreviewBatch(app::Session& s, BatchState& state) {
  // Without Make Report the earlier report is kept and the preview's output follows it.
  if (s.job.MakeReport) app::ClearReport(s);
  BatchRunResult result = InterpretBatch(s, state, BatchKind::kList);
  // A run that did not start returns at once: no heading is added and the panel colour is left as
  // it was.
  if (!result.started) return result;
  if (s.job.Altlook > 1) app::AddReportHeading(s, "#-" + s.host.StatusText(1));
  // BreakFlag is read after the interpreter returned, so a preview that was broken off shows the
  // error colour instead of the preview colour.
  s.host.SetPanelColour(s.run.BreakFlag ? app::PanelColour::kError : app::PanelColour::kPreview);
  return result;
}

void ExecutePreviewedBatch(app::Session& s, BatchState& state) {
  // 1.
  if (s.job.Altlook > 1) app::AddReportHeading(s, "#-# Batch Exec START");
  // 2. The power action comes last, after the usage log (step 6), so the
  // driver gets none. A driver that refuses to start (another operation
  // runs, or the list is empty) has executed nothing: that is not logged as
  // an execution of the list.
  const bool starts = !s.run.Busy && !s.todo.empty();
  // The driver runs whatever the test above found; the test is made before the call so that it
  // reflects the state the driver started from.
  execute::Execute(s, execute::ExecSender::kExecuteBatchButton, nullptr);
  if (!starts) return;
  // 3-5.
  AfterExecution(s, state);
  // 6.
  execute::PowerActionWhenDone(s, state.power);
}

// With sender false (the overdue runner) the earlier report is kept and no power action runs, so a
// chain of lists builds one report with no power action between lists.
BatchRunResult RunBatch(app::Session& s, BatchState& state, bool sender) {
  // 1.
  if (sender) app::ClearReport(s);
  // 2.
  BatchRunResult result = InterpretBatch(s, state, BatchKind::kRun);
  if (!result.started) return result;
  // 3.
  AfterExecution(s, state);
  // 4.
  app::AddTodoLine(s, s.report.error_mark ? "#-== RUN DONE WITH ERRORS (SEE REPORT)!" : "# == RUN done!");
  // The closing line is chosen by error_mark after the run, so an error reported anywhere in the
  // run gives the error text.
  s.host.RepaintList();
  // 5.
  result.todo_top_index = std::max(0, static_cast<int>(s.todo.size()) - 6);
  // 6.
  if (sender) execute::PowerActionWhenDone(s, state.power);
  // The top index keeps the last six to-do lines in view: 20 lines give 14; fewer than six give 0,
  // since the size is cast to int before the subtraction.
  return result;
}

RunBatchList OverdueListRunner(app::Session& s, BatchState& state, BatchRunResult* last, BatchFileListView* list) {
  // The runner holds references to s and state and the raw pointers last and list, so all four
  // must outlive every call of it.
  return [&s, &state, last, list](const std::string& path) {
    std::string error;
    // A list that cannot be read is reported but still made current and run; the empty editor then
    // keeps the run from starting, which leaves *last unchanged.
    if (LoadBatchIntoEditor(s, state, path, &error) != BatchFileStatus::kOk) app::ErrorBox(s, error);
    SetCurrentBatch(s, state, path);
    if (list != nullptr) FollowCurrentBatch(s, list);
    BatchRunResult result = RunBatch(s, state, false);
    // Only runs that started replace *last, so after several lists it holds the last run that
    // actually ran.
    if (last != nullptr && result.started) *last = std::move(result);
  };
}

}  // namespace korvu::batch
