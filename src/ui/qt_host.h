// The host of the desktop window: the engines' boxes, wait window, status
// bar, progress bar, caption, panel colours and message pumping, shown with
// Qt widgets. Everything runs on the one user-interface thread; the engines'
// loops let events through by PumpMessages.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "app/session.h"
#include "ui/wait_window.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace korvu::ui {

class TodoListModel;

// The window's parts the host shows things in. Any of them may be null (the
// host then leaves that part out), so the host works before the window is
// built.
struct HostWidgets {
  QWidget* window = nullptr;        // parent of the boxes; caption; placement of the wait window
  QLabel* status[3] = {nullptr, nullptr, nullptr};
  QProgressBar* progress = nullptr;
  QWidget* todo_panel = nullptr;    // the frame around the to-do list
  QWidget* break_button = nullptr;
  TodoListModel* todo_model = nullptr;
  // The session whose run the progress bar and the results show (its
  // counters and report are read, and the planned bytes set when an
  // execution starts).
  app::Session* session = nullptr;
  std::function<void()> sync_report;      // the report view catches up with the report
  std::function<void()> show_report_tab;
  std::function<void(int)> scroll_list_to;      // top line of the to-do list, which gets the focus
  std::function<void()> refresh_folder_panels;  // the Manual tab's folder lists
  // Called at every pump, before the events are let through: the window
  // shows there what a running operation changed in its plain data (the
  // batch editor line being run). Must be cheap.
  std::function<void()> on_pump;
};

class QtHost : public app::Host {
 public:
  QtHost();
  ~QtHost() override;

  void Attach(const HostWidgets& widgets);

  // The panel colours of a compact look (Altlook 1): all the button face.
  void SetPlainPanelColours(bool plain);
  app::PanelColour panel_colour() const { return panel_colour_; }
  // The colour a panel state is shown in.
  QColor PanelColourValue(app::PanelColour colour) const;
  WaitWindow* wait_window() const;
  QString app_title() const { return app_title_; }

  // app::Host.
  app::Answer MessageBox(std::string_view title, std::string_view text, app::Buttons buttons, app::Icon icon,
                         app::Answer default_answer) override;
  bool InputBox(std::string_view title, std::string_view prompt, std::string* value) override;
  void SetWaitLines(const std::string* small_line, const std::string& main_line) override;
  bool CloseWaitWindow() override;
  bool IsMinimised() const override;
  void SetMinimised(bool minimised) override;
  void SetCaption(std::string_view text) override;
  void SetAppTitle(std::string_view text) override;
  void SetStatus(int panel, std::string_view text) override;
  std::string StatusText(int panel) const override;
  void SetProgress(int position) override;
  void SetPanelColour(app::PanelColour colour) override;
  void SetBreakButtonVisible(bool visible) override;
  void SetBusyCursor(bool busy) override;
  void ShowReportTab() override;
  void Beep() override;
  void PumpMessages() override;
  void RepaintList() override;
  void ScrollListTo(int index) override;
  void RefreshFolderPanels() override;
  void ExecuteBegins() override;
  void ExecuteEnded() override;
  bool Launch(const std::vector<std::string>& argv) override;

  // Status-bar panel 2 after an execution: "done" in the done colour, or
  // "done with errors" and the number of failed lines in the error colour;
  // empty (hidden) before one.
  void ShowRunEnd(bool errors, size_t failed);
  void ClearRunEnd();
  // The progress bar's text while an execution runs: percent, bytes copied
  // of bytes planned, rate and remaining time.
  void ShowByteProgress();

 private:
  HostWidgets w_;
  QPointer<WaitWindow> wait_;
  QElapsedTimer since_sync_;
  QElapsedTimer since_progress_text_;
  // Executions under way: an Execute started while one runs (it only asks
  // the busy question) leaves the running one's notes alone.
  int executing_ = 0;
  // The execution got past its start (it was not refused: busy, empty
  // list, target in use): its Break button was shown.
  bool run_started_ = false;
  app::PanelColour panel_colour_ = app::PanelColour::kRunning;
  bool plain_colours_ = false;
  bool busy_cursor_ = false;
  QString app_title_ = QStringLiteral("Korvu");
};

// The progress bar's text of an execution: "42 %  -  1.2 MB of 2.9 MB  -
// 35.0 MB/s  -  0:48 left". The rate and the time left are left out until
// something was copied; the "of" part when nothing is planned.
QString ByteProgressText(int percent, int64_t copied, int64_t planned, int64_t elapsed_ms);

// The text of a message box as shown: CR LF as a line break.
QString BoxDisplayText(std::string_view text);

}  // namespace korvu::ui
