// The main window: the frame around the tabs. It holds the tab area (eight
// tabs), the to-do list below it, the progress bar above and the status bar
// below, the action menu, the keys and the dropped files, and wires the tabs
// together; each tab handles its own controls' commands. The engines show
// their results through the Qt host.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "app/plan_inputs.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/startup.h"
#include "batch/interpreter.h"
#include "ui/help_tab.h"
#include "ui/window_services.h"

class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolButton;

namespace korvu::ui {

class TodoArea;

class MainWindow : public QMainWindow, public WindowServices {
  Q_OBJECT

 public:
  static constexpr const char* kDesignCaption = " Korvu - backup and synchronization tool ";
  static constexpr const char* kClearedStatus = " F1=HELP.  When executing press Esc to Break /Pause";
  static constexpr const char* kBusyNote = "Korvu is busy. Press Esc if you want to Break. ";
  // The mark of a to-do list made from other folders, mode or filters than
  // the controls show now: after the caption, and in the status bar.
  static constexpr const char* kOutOfDateCaption = "  [to-do list out of date]";
  static constexpr const char* kOutOfDateStatus = "To-do list out of date: %1 changed since the preview. Preview again.";
  static constexpr const char* kOutOfDateQuestion =
      "The %1 changed since the preview: the to-do list is out of date.\r\n\r\n"
      "Preview again first ?\r\n\r\n(No = Execute the list as it is)";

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
  // Keeps the window on the screen it opens on: no larger than the
  // screen's free area, and inside it; `center`: in its middle.
  void FitToScreen(bool center);
  // The commands that open the project's pages (update check, homepage,
  // contact): each works with its address and is hidden without one.
  void ApplyProjectLinks(const ProjectLinks& links);
  // Set when a "/R" run has ended and the window is to close.
  bool close_after_run() const { return close_after_run_; }

  // Commands (handler names as the window's own).
  void ClearListButton1Click(bool clicked) override;
  void BreakButton1Click();

  // Folders or files dropped from the file manager: `last_dropped` is the
  // POSIX path of the last dropped item, `pos` the drop point in the
  // window's coordinates.
  void DropFiles(const QString& last_dropped, const QPoint& pos);

  // The application-wide handler of errors no code handled: the error box,
  // Break, and the question whether to close the program.
  static constexpr const char* kExceptionQuestion =
      "Exceptional Error Happened.  \r\n\r\nOperation stopped. Close Korvu now ?";
  void ApplicationException(const std::string& message);

  // What the tabs ask of the window.
  app::Session& session() override { return s_; }
  QtHost& host() override { return host_; }
  QWidget* frame() override { return this; }
  void ReadControls(int parts) override;
  void JobToControls() override;
  void SetLeftFolder(const QString& folder) override;
  void SetRightFolder(const QString& folder) override;
  void ShowTargetPreview() override;
  std::string BrowseDriveForm(const QString& title, const std::string& start) override;
  int TabAreaHeight() const override;
  void SetTabAreaHeight(int height) override;
  int ClientHeight() const override;
  void ShowPowerChecks() override;
  void ApplyTabVisibility() override;
  void ApplyListScrollers() override;
  void ApplyFont(const QFont& font) override;
  void SyncReport() override;
  std::string ManualPage(std::string_view topic) const override;
  bool ConfirmPlanCurrent() override;
  // What changed since the preview the list shows ("folders", "mode",
  // "filters", "batch list"); empty when the list is current or no preview
  // made it.
  std::string PlanChanges() const;
  // The running executable in drive form.
  std::string ProgramFile() const;

  // Parts, for the host and the tests.
  PageControl* page_control() const override { return pages_; }
  ManualTab* manual_tab() const override { return manual_; }
  OptionsTab* options_tab() const override { return options_; }
  ReportTab* report_tab() const override { return report_; }
  BatchTab* batch_tab() const override { return batch_; }
  SimpleTab* simple_backup_tab() const override { return simple_backup_; }
  SimpleTab* simple_sync_tab() const override { return simple_sync_; }
  HelpTab* help_tab() const override { return help_; }
  TestTab* test_tab() const override { return test_; }
  TodoListView* todo_view() const override { return todo_view_; }
  TodoListModel* todo_model() const override { return todo_model_; }
  // The list box and the details view, with the view bar and summary.
  TodoArea* todo_area() const { return todo_area_; }
  QLabel* status_panel(int panel) const { return status_[panel]; }
  QProgressBar* progress_bar() const { return progress_; }
  QFrame* todo_panel() const { return todo_panel_; }
  QPushButton* break_button() const { return break_button_; }
  QMenu* action_menu() const { return action_menu_; }
  app::Settings& settings() override { return settings_; }
  batch::BatchState& batch_state() override { return batch_state_; }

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
  // The eight tabs and the action menu's button in their corner.
  void BuildTabs();
  void BuildStatusBar();
  // "View Debugging Data": the system's facts and the program's folders
  // in the report.
  void ShowDebuggingData();
  void BuildActionMenu();
  // The window's own controls, then each tab's, then the wires between
  // tabs.
  void ConnectCommands();
  void PageControl1Change(int index);
  bool RefuseTabChange();
  bool KeyDown(QKeyEvent* event);
  // Keyboard tab changes (Ctrl+PgUp/PgDn, Alt+1 to Alt+7): to tab `index`,
  // or `step` visible tabs on (round the end); refused while busy as a
  // click on the tab bar is.
  void ShowTab(int index);
  void StepTab(int step);
  // The to-do list's context menu from the keyboard (menu key, Shift+F10).
  void OpenListMenu();
  // Drag-and-drop events of any control of the window: files and folders
  // are the window's, whatever control is under the mouse.
  bool DragEvent(QWidget* target, QEvent* event);
  void FormResize();
  void ApplyTabAreaHeight();
  // The batch list at start: the command line's line, then the current
  // list over it; the tab to show.
  void LoadStartupList(const app::StartupState& state);
  void RunStartOption();
  void ShowReportTab();
  // The folder "Explore Left/Right Directory" shows for a line that names
  // none: the active tab's source or target.
  std::string ExploreFallback(bool right) const;

  // The plan the to-do list shows. A preview of `tab` ended (its mode
  // letter for the simple tabs): the list is made from the inputs now.
  void RecordPlan(int tab, char simple_letter = '\0');
  void ForgetPlan();
  // The inputs the controls of the plan's tab show now.
  app::PlanInputs PlanInputsNow() const;
  // The out-of-date mark in the caption and the status bar, as the
  // controls stand now.
  void ShowPlanState();
  // Every control that a plan's inputs are read from calls ShowPlanState.
  void WatchPlanInputs();

  app::Session& s_;
  QtHost& host_;
  app::Settings settings_;
  app::StartupState startup_;
  batch::BatchState batch_state_;
  bool activated_ = false;
  bool close_after_run_ = false;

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
  QAction* update_action_ = nullptr;        // "Check for Update"
  QAction* homepage_action_ = nullptr;      // "Go to Homepage(s)"
  ProjectLinks links_;
  QLabel* status_[3] = {nullptr, nullptr, nullptr};
  TodoListModel* todo_model_ = nullptr;
  TodoListView* todo_view_ = nullptr;
  TodoArea* todo_area_ = nullptr;

  SimpleTab* simple_backup_ = nullptr;
  SimpleTab* simple_sync_ = nullptr;
  ManualTab* manual_ = nullptr;
  BatchTab* batch_ = nullptr;
  OptionsTab* options_ = nullptr;
  ReportTab* report_ = nullptr;
  HelpTab* help_ = nullptr;
  TestTab* test_ = nullptr;

  int wanted_tab_height_ = kTabAreaHeight;

  app::PlanRecord plan_;
  int plan_tab_ = -1;
  char plan_letter_ = '\0';
  QString plan_status_;  // the out-of-date text the status bar shows
};

}  // namespace korvu::ui
