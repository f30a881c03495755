// The Batch tab: the batch file list (the "*.bal" files of the batch
// folder), the buttons of the batch commands and the batch list editor, and
// the batch commands themselves. The editor and the file list show the
// window's batch state.
#pragma once

#include <QWidget>
#include <string>

#include "batch/batch_commands.h"
#include "batch/interpreter.h"

class QAction;
class QPoint;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace korvu::ui {

class WindowServices;

class BatchTab : public QWidget {
  Q_OBJECT

 public:
  explicit BatchTab(QWidget* parent = nullptr);
  // Connects the controls to the commands below, over `window`.
  void Connect(WindowServices& window);

  // Commands (handler names as the window's own). "&New": `focus_editor`
  // when its own button started it.
  void NewBatchButton1Click(bool focus_editor = true);
  void LoadBatchButton1Click();
  // True when the list was saved (false when the dialog was cancelled or
  // the file could not be written).
  bool SaveBatchButton1Click();
  void MakeBatchListBtn1Click();
  void ExecBatchListBtn1Click();
  void BatchRunBtn1Click();
  // The batch file menu (BalPopupMenu1): "▲" and the file list's
  // right-click open it; it does not open while an operation runs.
  void PopBalButton1Click();
  void mnUsageDetailsList1Click();
  void mnSetDueInterval1Click();
  void mnRunOverdueJobs1Click();
  void mnDeleteBatchFile1Click();
  void mnOpenBALdirectory1Click();
  void mnSettings2Manual1Click();

  // Asked when the window is about to close: with unsaved edits in the
  // editor, "Save / Discard / Cancel"; true when the window may close
  // (nothing to save, saved, or discarded).
  static constexpr const char* kUnsavedQuestion =
      "The batch list has changes that are not saved.\r\n\r\nSave them before closing ?";
  bool MayClose();

  // The batch state -> the editor and the file list.
  void StateToEditor();
  void StateToFileList();
  // Selects the editor's line that the running batch is at (none after the
  // run); called at every pump.
  void ShowEditorLine();
  // What the window shows after a batch run: editor, file list, to-do list,
  // Manual tab folders and options, power menu checks.
  void AfterBatchRun(const batch::BatchRunResult& result);
  // The end of "Preview B", "&Execute B" and "Batch &Run": unless the run
  // was broken off, the window asks for attention (the task bar entry
  // flashes) when it is not the active window.
  void AskForAttention();

  QSplitter* splitter = nullptr;          // Splitter2, between the file list and the editor
  QListWidget* file_list = nullptr;       // BALFileListBox1
  QPushButton* new_button = nullptr;      // "&New"
  QPushButton* menu_button = nullptr;     // "▲"
  QPushButton* save_button = nullptr;     // "&Save.."
  QPushButton* load_button = nullptr;     // "&Load.."
  QPushButton* preview_button = nullptr;  // "Preview &B"
  QPushButton* execute_button = nullptr;  // "&Execute B"
  QPushButton* run_button = nullptr;      // "Batch &Run"
  QPlainTextEdit* editor = nullptr;       // BatchMemo1

  // The batch file menu (BalPopupMenu1): opened by "▲" and as the file
  // list's right-click menu.
  QMenu* file_menu = nullptr;
  QAction* usage_details_action = nullptr;   // mnUsageDetailsList1
  QAction* due_interval_action = nullptr;    // mnSetDueInterval1
  QAction* run_overdue_action = nullptr;     // mnRunOverdueJobs1
  QAction* delete_action = nullptr;          // mnDeleteBatchFile1
  QAction* explore_action = nullptr;         // mnOpenBALdirectory1
  QAction* drives_action = nullptr;          // mnDrivesProperties2
  QAction* settings_to_manual_action = nullptr;  // mnSettings2Manual1 (checkable)

  // What the file list (BALFileListBox1) shows: its folder, names and the
  // selected name.
  batch::BatchFileListView files;

 private:
  // The editor -> the batch state.
  void EditorToState();
  void UpdateEditorLook();
  // Opens the batch file menu at `global`, unless an operation runs.
  void OpenBatchFileMenu(const QPoint& global);
  // The file selected in the file list (the state follows it); empty when
  // none is selected.
  std::string SelectedBatchFile();

  WindowServices* window_ = nullptr;
  bool loading_editor_ = false;
  int shown_editor_line_ = -1;
};

}  // namespace korvu::ui
