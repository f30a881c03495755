// The Help tab (the about panel and the quick-reference text) and the
// hidden Test tab of developers, with the commands of their buttons.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <string_view>

#include "model/job_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace korvu::ui {

class TriStateCheckBox;
class WindowServices;

// "ver. 2.90.0.a (yyyy-mm-dd)": the version and the day the executable was
// linked (its modification time, in UTC).
QString VersionText();
// The version alone, without the date: "ver. 2.90.0.a".
QString VersionNumberText();
// The program's icon: from the icon theme when installed, else built in.
QIcon ProgramIcon();

// The project's web addresses, as the build gave them; an empty one hides
// the commands that would open it.
struct ProjectLinks {
  QString homepage;  // "Go to Homepage(s)", the program name label
  QString releases;  // "Check for Update", the Options tab's "now"
  QString issues;    // the contact label
};
ProjectLinks BuiltInProjectLinks();

class HelpTab : public QWidget {
  Q_OBJECT

 public:
  explicit HelpTab(QWidget* parent = nullptr);
  // Loads the quick-reference text into the text view.
  void LoadQuickReference();
  // Connects the buttons to the manual, the readme and the contact link,
  // over `window`.
  void Connect(WindowServices& window);
  // The manual's topic of a tab.
  static std::string_view ManualTopic(int tab);
  // The name label opens the homepage and the contact label the issue
  // page; each shows only with its address.
  void ApplyLinks(const ProjectLinks& links);

  QLabel* icon = nullptr;
  QLabel* name_label = nullptr;       // KvLabel1
  QLabel* version_label = nullptr;
  QLabel* contact_label = nullptr;    // AboutLabel2
  QPushButton* guide_button = nullptr;   // "Guide [F1]"
  QPushButton* manual_button = nullptr;  // "Manual [F2]"
  QPushButton* readme_button = nullptr;  // "Readme"
  QPlainTextEdit* text = nullptr;        // the quick reference

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowServices* window_ = nullptr;
  QString homepage_;
};

class TestTab : public QWidget {
  Q_OBJECT

 public:
  explicit TestTab(QWidget* parent = nullptr);
  // Connects the controls to the job record and the drive list, over
  // `window`.
  void Connect(WindowServices& window);

  // The job fields of the tab <-> the record.
  void JobToControls(const model::JobSettings& job);
  void ControlsToJob(model::JobSettings* job) const;

  QCheckBox* subtract_1h = nullptr;      // Subtract1hCBox1
  QCheckBox* compare_size = nullptr;     // CompareFileSizeCBox1
  TriStateCheckBox* del_source = nullptr;  // DelSourceCBox1
  QCheckBox* bidirectional = nullptr;    // BidirectionalCBox1 (shown, never changed by hand)
  QCheckBox* ask_before = nullptr;       // AskCBox1
  QLineEdit* version_marker = nullptr;   // VcharEdit1
  QLineEdit* left_path = nullptr;        // DirLEdit1
  QLineEdit* right_path = nullptr;       // DirREdit1
  QPushButton* fill_drives = nullptr;    // "Fill drive List"
  QListWidget* drives = nullptr;         // DrivesListBox1
  QPlainTextEdit* scratch = nullptr;     // TempMemo
  QPushButton* reload_help = nullptr;    // HelpButton1
};

}  // namespace korvu::ui
