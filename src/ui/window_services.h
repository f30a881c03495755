// What a tab asks of the window it sits in: the session, the host and the
// records all tabs share, the other tabs, and the few commands that cross
// tabs (the to-do list's clear, the tab area's height, the Manual tab's
// folders, reading the controls into the job and back). The main window
// implements it; each tab is handed it once every tab exists, and connects
// its own controls to its own commands then.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "app/session.h"
#include "app/settings.h"
#include "batch/interpreter.h"

class QFont;
class QWidget;

namespace korvu::ui {

class BatchTab;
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

class WindowServices {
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
  static constexpr const char* kTabCaptions[8] = {"Simple back ", "Simple sync ", "Manual  ", "Batch   ",
                                                  "Options ",     "Report ",      "Help  ",   "Test "};
  static constexpr int kTabAreaHeight = 266;

  // The parts of the window ReadControls reads (or-ed together).
  enum ControlsPart {
    kJobControls = 1,     // the Manual and Test tabs' job fields, into the job
    kOptionControls = 2,  // the Options tab, into the job and the settings
    kWindowControls = 4,  // the window's size, the list's font and the source folder, into the settings
  };

  virtual app::Session& session() = 0;
  virtual QtHost& host() = 0;
  virtual app::Settings& settings() = 0;
  virtual batch::BatchState& batch_state() = 0;
  // The window itself: the parent of dialogs and where menus open.
  virtual QWidget* frame() = 0;

  virtual PageControl* page_control() const = 0;
  virtual ManualTab* manual_tab() const = 0;
  virtual OptionsTab* options_tab() const = 0;
  virtual ReportTab* report_tab() const = 0;
  virtual BatchTab* batch_tab() const = 0;
  virtual SimpleTab* simple_backup_tab() const = 0;
  virtual SimpleTab* simple_sync_tab() const = 0;
  virtual HelpTab* help_tab() const = 0;
  virtual TestTab* test_tab() const = 0;
  virtual TodoListView* todo_view() const = 0;
  virtual TodoListModel* todo_model() const = 0;

  // Empties the to-do list and the status; `clicked` when the "C" button
  // asked (then the report is cleared too, and a running operation keeps
  // its list).
  virtual void ClearListButton1Click(bool clicked) = 0;
  // The controls into the job record and the settings, and back.
  virtual void ReadControls(int parts) = 0;
  virtual void JobToControls() = 0;
  // The Manual tab's folders (the Test tab shows them too).
  virtual void SetLeftFolder(const QString& folder) = 0;
  virtual void SetRightFolder(const QString& folder) = 0;
  // The status bar's target preview (Manual and Simple back tabs).
  virtual void ShowTargetPreview() = 0;
  // Folder dialog in drive form: empty when cancelled.
  virtual std::string BrowseDriveForm(const QString& title, const std::string& start) = 0;
  // Tab area height (the splitter under the tabs), and the height it may
  // take at most.
  virtual int TabAreaHeight() const = 0;
  virtual void SetTabAreaHeight(int height) = 0;
  virtual int ClientHeight() const = 0;
  // The action menu's power checks follow the batch state.
  virtual void ShowPowerChecks() = 0;
  virtual void ApplyTabVisibility() = 0;
  virtual void ApplyListScrollers() = 0;
  // The fonts of the to-do list, the batch editor, the report and the
  // filter fields.
  virtual void ApplyFont(const QFont& font) = 0;
  virtual void SyncReport() = 0;
  // The page of the HTML manual beside the program (program folder +
  // "\docs\manual\" + topic).
  virtual std::string ManualPage(std::string_view topic) const = 0;
  // Asked by the Execute buttons before they run the list: when the
  // folders, mode, filters or batch list changed since the preview, the
  // question whether to preview again first. True when the list is to be
  // executed as it stands.
  virtual bool ConfirmPlanCurrent() = 0;

 protected:
  ~WindowServices() = default;
};

}  // namespace korvu::ui
