// The Options tab: the options of the settings file in three columns
// ("Preview", "Execute", "Other") and the buttons that save them, choose the
// default backup folder and the font. Changing a control changes the option
// at once (every click stores the tab's controls into the records).
#pragma once

#include <QWidget>
#include <vector>

#include "app/settings.h"
#include "model/job_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvu::ui {

class TriStateCheckBox;
class WindowServices;

class OptionsTab : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCompareContentNotice = "Preview will be much slower now !";

  explicit OptionsTab(QWidget* parent = nullptr);

  void Load(const model::JobSettings& job, const app::Settings& settings);
  void Store(model::JobSettings* job, app::Settings* settings) const;
  // Connects the controls to the commands below, over `window`.
  void Connect(WindowServices& window);

  // Commands (handler names as the window's own).
  void SaveOptionsButton1Click();
  void SetDefaultBackupDirButton1Click();
  void FontButton1Click();

  // Preview.
  QCheckBox* compare_content = nullptr;      // CompFileContentCBox1
  TriStateCheckBox* make_empty_dirs = nullptr;  // MakeEmptyDirsCBox1
  QCheckBox* del_non_empty_dirs = nullptr;   // DelNonEmptyDirsMirrorCBox1
  QCheckBox* ignore_daylight = nullptr;      // IgnoreNTFSDaylightCBox1
  QCheckBox* skip_long_paths = nullptr;      // SkipLongPathsCBox1
  QCheckBox* copy_sys_hidden = nullptr;      // CopySysHiddenRoCBox1
  // Execute.
  QCheckBox* use_recycle_bin = nullptr;      // AllowUndoCBox1
  QCheckBox* copy_attributes = nullptr;      // CopyFileAttribCBox1
  QCheckBox* verify_copy = nullptr;          // VerifyCopyCBox1
  QCheckBox* win_copy_method = nullptr;      // WinCopyMethodCBox1
  QCheckBox* set_creation_date = nullptr;    // SetNTCreationDateCBox1
  QCheckBox* exact_file_times = nullptr;     // ExactFileTimesCBox1
  TriStateCheckBox* quiet_mode = nullptr;    // QuietModeCBox1
  // Other.
  QCheckBox* make_report = nullptr;          // MakeReportCBox1
  QCheckBox* subst_spec_dirs = nullptr;      // SubstSpecDirsCBox1
  QCheckBox* drives_by_name = nullptr;       // DrivesByNameCBox1
  QCheckBox* check_update = nullptr;         // CheckUpdateCBox1
  // "Show Linux paths": folder fields in POSIX form (app::Settings).
  QCheckBox* show_linux_paths = nullptr;     // ShowLinuxPathsCBox1
  QCheckBox* list_scrollers = nullptr;       // ListScrollersCBox1
  QComboBox* show_modes = nullptr;           // ShowModesComboBox1
  QComboBox* usage_log = nullptr;            // SaveLastExecDateComboBox1

  QPushButton* default_backup_button = nullptr;  // "Default Backup location"
  QPushButton* save_button = nullptr;            // "Save Options"
  QPushButton* font_button = nullptr;            // "Font"
  QPushButton* admin_button = nullptr;           // "Admin"
  QLabel* more_options = nullptr;                // "More Options"
  QLabel* check_now = nullptr;                   // "now"

  // Every check box and combo box, for connecting their changes.
  std::vector<QCheckBox*> check_boxes;
  std::vector<QComboBox*> combo_boxes;

 private:
  // The column of buttons and links at the right.
  QVBoxLayout* BuildButtons();
  // A check box or combo box changed: the controls into the records, and
  // what that option shows at once.
  void OptionClicked(QObject* sender);
  // "Show Linux paths" changed: the folder fields show their folders in
  // the form it chooses.
  void ShowFolderFields();

  WindowServices* window_ = nullptr;
};

}  // namespace korvu::ui
