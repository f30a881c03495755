// The main window: the tab area (eight tabs), the to-do list below it, the
// progress bar above and the status bar below. It collects settings from
// its controls and turns clicks and keys into calls on the engines; the
// engines show their results through the Qt host.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>

#include "app/session.h"
#include "app/settings.h"
#include "app/startup.h"
#include "batch/batch_commands.h"
#include "batch/interpreter.h"

class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolButton;

namespace korvu::ui {

class BatchTab;
class FolderSide;
class HelpTab;
class ManualTab;
class OptionsTab;
class PageControl;
class QtHost;
class ReportTab;
class SimpleTab;
class TestTab;
class TodoListModel;
class TodoListView;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Tab indexes, hidden tabs counted.
  enum TabIndex {
    kSimpleBackTab = 0,
    kSimpleSyncTab = 1,
    kManualTab = 2,
    kBatchTab = 3,
    kOptionsTab = 4,
    kReportTab = 5,
    kHelpTab = 6,
    kTestTab = 7,
  };
  static constexpr int kTabAreaHeight = 266;
  static constexpr const char* kDesignCaption = " Korvu - backup and synchronization tool ";
  static constexpr const char* kClearedStatus = " F1=HELP.  When executing press Esc to Break /Pause";
  static constexpr const char* kBusyNote = "Korvu is busy. Press Esc if you want to Break. ";

  MainWindow(app::Session& session, QtHost& host, QWidget* parent = nullptr);
  ~MainWindow() override;

  // What the settings are read against: the window's size and the to-do
  // list's font, and the screen's size.
  app::WindowGeometry Geometry() const;
  // First showing: applies what start-up read (settings, folders, batch
  // list, tab) to the controls.
  void ApplyStartup(const app::StartupState& state);
  // First activation: the quick-reference text, the batch list made
  // current, and the command line's option (/l, /r, /R).
  void FirstActivation();
  // Set when a "/R" run has ended and the window is to close.
  bool close_after_run() const { return close_after_run_; }

  // Commands (handler names as the window's own).
  void ClearListButton1Click(bool clicked);
  void MakeListButton1Click();
  void ExecListButton1Click();
  void SwapDirButton1Click();
  void MakeDirRightButton1Click();
  void BrowseLeftBtn1Click();
  void BrowseRightBtn1Click();
  void BreakButton1Click();
  void ResetFiltersButton1Click();
  void ModeRadioGroup1Click(int index);
  void SaveOptionsButton1Click();
  void SetDefaultBackupDirButton1Click();
  void FontButton1Click();
  // "&New"; `focus_editor` when its own button started it.
  void NewBatchButton1Click(bool focus_editor = true);
  void LoadBatchButton1Click();
  void SaveBatchButton1Click();
  void MakeBatchListBtn1Click();
  void ExecBatchListBtn1Click();
  void BatchRunBtn1Click();
  void SimpleJob(char letter);

  // The batch file menu (BalPopupMenu1): "▲" and the file list's
  // right-click open it; it does not open while an operation runs.
  void PopBalButton1Click();
  void mnUsageDetailsList1Click();
  void mnSetDueInterval1Click();
  void mnRunOverdueJobs1Click();
  void mnDeleteBatchFile1Click();
  void mnOpenBALdirectory1Click();
  void mnSettings2Manual1Click();

  // The Manual tab's batch buttons: "Add to Batch" (also its menu's first
  // item), "Add to New Batch", "Prw2Batch".
  void Add2BatchButton1Click();
  void mnAddtoNewBatch1Click();
  void ManPreview2BatchButton1Click();

  // Folders or files dropped from the file manager: `last_dropped` is the
  // POSIX path of the last dropped item, `pos` the drop point in the
  // window's coordinates.
  void DropFiles(const QString& last_dropped, const QPoint& pos);

  // The application-wide handler of errors no code handled: the error box,
  // Break, and the question whether to close the program.
  static constexpr const char* kExceptionQuestion =
      "Exceptional Error Happened.  \r\n\r\nOperation stopped. Close Korvu now ?";
  void ApplicationException(const std::string& message);

  // The status bar's target preview (Manual and Simple back tabs).
  void ShowTargetPreview();
  // Tab area height (the splitter under the tabs).
  int TabAreaHeight() const;
  void SetTabAreaHeight(int height);
  // The fonts of the to-do list, the batch editor, the report and the
  // filter fields.
  void ApplyFont(const QFont& font);

  // The page of the HTML manual beside the program (program folder +
  // "\docs\manual\" + topic), and the topic of a tab.
  std::string ManualPage(std::string_view topic) const;
  // The running executable in drive form.
  std::string ProgramFile() const;
  static std::string_view ManualTopic(int tab);

  // Parts, for the host and the tests.
  PageControl* page_control() const { return pages_; }
  ManualTab* manual_tab() const { return manual_; }
  OptionsTab* options_tab() const { return options_; }
  ReportTab* report_tab() const { return report_; }
  BatchTab* batch_tab() const { return batch_; }
  SimpleTab* simple_backup_tab() const { return simple_backup_; }
  SimpleTab* simple_sync_tab() const { return simple_sync_; }
  HelpTab* help_tab() const { return help_; }
  TestTab* test_tab() const { return test_; }
  TodoListView* todo_view() const { return todo_view_; }
  TodoListModel* todo_model() const { return todo_model_; }
  QLabel* status_panel(int panel) const { return status_[panel]; }
  QProgressBar* progress_bar() const { return progress_; }
  QFrame* todo_panel() const { return todo_panel_; }
  QPushButton* break_button() const { return break_button_; }
  QMenu* action_menu() const { return action_menu_; }
  app::Settings& settings() { return settings_; }
  batch::BatchState& batch_state() { return batch_state_; }

  // The folder browser: title and start folder (POSIX) in, the chosen
  // folder (POSIX) out, empty when cancelled. Qt's folder dialog unless a
  // test replaces it.
  std::function<QString(const QString& title, const QString& start)> browse_folder;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildLayout();
  void BuildActionMenu();
  void ConnectCommands();
  void PageControl1Change(int index);
  bool RefuseTabChange();
  bool KeyDown(QKeyEvent* event);
  // Drag-and-drop events of any control of the window: files and folders
  // are the window's, whatever control is under the mouse.
  bool DragEvent(QWidget* target, QEvent* event);
  void FormResize();
  void ApplyTabAreaHeight();
  void OptionClicked(QObject* sender);
  void TestTabToJob();
  void JobToControls();
  void ApplyTabVisibility();
  void ApplyListScrollers();
  void SyncReport();
  void ShowReportTab();
  void SetLeftFolder(const QString& folder);
  void SetRightFolder(const QString& folder);
  // Folder dialog in drive form: empty when cancelled.
  std::string BrowseDriveForm(const QString& title, const std::string& start);
  // A drive chosen in a side's drive box: the list moves to it when it is
  // ready, else "X:\  drive not ready !" and back to the program's drive.
  void DriveChosen(FolderSide* side, char letter);
  // The folder browser for one side of the Manual tab; a chosen folder that
  // exists becomes that side's folder.
  void BrowseSide(const char* hint, FolderSide* side, void (MainWindow::*set_folder)(const QString&));
  // The batch editor <-> BatchState.
  void EditorToState();
  void StateToEditor();
  void StateToFileList();
  void UpdateEditorLook();
  void RunStartOption();
  // Opens the batch file menu at `global`, unless an operation runs.
  void OpenBatchFileMenu(const QPoint& global);
  // The file selected in the batch file list (the state follows it); empty
  // when none is selected.
  std::string SelectedBatchFile();
  // Selects the batch editor's line that the running batch is at (none
  // after the run); called at every pump.
  void ShowEditorLine();
  // What the window shows after a batch run: editor, file list, to-do list,
  // Manual tab folders and options, power menu checks.
  void AfterBatchRun(const batch::BatchRunResult& result);
  // The folder "Explore Left/Right Directory" shows for a line that names
  // none: the active tab's source or target.
  std::string ExploreFallback(bool right) const;

  app::Session& s_;
  QtHost& host_;
  app::Settings settings_;
  app::StartupState startup_;
  batch::BatchState batch_state_;
  // The Batch tab's file list (BALFileListBox1).
  batch::BatchFileListView batch_files_;
  bool activated_ = false;
  bool close_after_run_ = false;
  bool loading_editor_ = false;

  QProgressBar* progress_ = nullptr;
  PageControl* pages_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QFrame* todo_panel_ = nullptr;
  QPushButton* break_button_ = nullptr;
  QToolButton* action_button_ = nullptr;
  QMenu* action_menu_ = nullptr;
  QAction* sleep_action_ = nullptr;
  QAction* shutdown_action_ = nullptr;
  QAction* korvua_action_ = nullptr;        // "Make non elevated KorvuA"
  QAction* desktop_icon_action_ = nullptr;  // "Make Desktop Icon"
  QLabel* status_[3] = {nullptr, nullptr, nullptr};
  TodoListModel* todo_model_ = nullptr;
  TodoListView* todo_view_ = nullptr;

  SimpleTab* simple_backup_ = nullptr;
  SimpleTab* simple_sync_ = nullptr;
  ManualTab* manual_ = nullptr;
  BatchTab* batch_ = nullptr;
  OptionsTab* options_ = nullptr;
  ReportTab* report_ = nullptr;
  HelpTab* help_ = nullptr;
  TestTab* test_ = nullptr;

  int wanted_tab_height_ = kTabAreaHeight;
  int shown_editor_line_ = -1;
};

}  // namespace korvu::ui
