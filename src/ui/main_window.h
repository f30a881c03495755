// The main window: the frame around the tabs. It holds the tab area (eight
// tabs), the to-do list below it, the progress bar above and the status bar
// below, the action menu, the keys and the dropped files, and wires the tabs
// together; each tab handles its own controls' commands. The engines show
// their results through the Qt host.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>

#include "app/session.h"
#include "app/settings.h"
#include "app/startup.h"
#include "batch/interpreter.h"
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
};

}  // namespace korvu::ui
