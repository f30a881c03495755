// The Manual tab: the two folder sides, the mode group with its direction
// text, and the filter pages with the Preview and Execute buttons, and the
// commands behind them (preview, execute, the folder buttons, the batch
// buttons). The window moves the tab's values into and out of the job
// record.
#pragma once

#include <QWidget>
#include <string>

#include "model/job_settings.h"
#include "sys/drive_map.h"
#include "sys/fs.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace korvu::ui {

class AsOfRow;
class DirList;
class DriveCombo;
class FolderField;
class WindowServices;

// One folder side of the Manual tab (source on the left, target on the
// right): its caption, the folder field with a browse button, and below
// them the drive box and the directory list. The field and the list follow
// each other: a folder set or typed (Enter, leaving the field) moves the
// list when the folder exists; moving in the list writes the field.
class FolderSide : public QWidget {
  Q_OBJECT

 public:
  FolderSide(const QString& caption, const QString& browse_hint, QWidget* parent = nullptr);

  // The side's folder in drive form (a folder typed the POSIX way is
  // mapped through the drive map).
  QString Folder() const;
  // Shows a folder given in drive form.
  void SetFolder(const QString& folder);
  // Adds the drive box and the directory list over the file system and the
  // drive map (both outlive the side). The field takes POSIX folders from
  // then on.
  void AddLists(sys::Fs& fs, const sys::DriveMap& drives);
  // After a run: the list moves to the field's folder if it exists now,
  // and shows the folders as they are.
  void RefreshLists();

  QLabel* caption = nullptr;
  QLineEdit* edit = nullptr;          // the folder in drive form (or POSIX form, see FolderField)
  FolderField* field = nullptr;       // `edit` as a folder field
  QToolButton* browse = nullptr;
  // Holds the drive box and the directory list of this side.
  QVBoxLayout* lists_layout = nullptr;
  DriveCombo* drive_box = nullptr;    // AMHDrvComboBoxL / R
  DirList* dir_list = nullptr;        // DirListBoxL / R

 signals:
  void FolderChanged(const QString& folder);
  // The user chose a drive in the drive box; the window tests it.
  void DriveChosen(char letter);
  // The user pressed a mouse button on a folder of the list.
  void ListPressed();

 private:
  void FollowEdit();
  void ListChanged(const QString& directory);
  bool following_edit_ = false;
};

class ManualTab : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kBrowseLeftHint = "Choose Source directory or Network place";
  static constexpr const char* kBrowseRightHint = "Choose Target directory or Src2. directory or Network place";

  explicit ManualTab(QWidget* parent = nullptr);

  // The job fields of the tab <-> the record (the folders are the sides').
  void JobToControls(const model::JobSettings& job);
  void ControlsToJob(model::JobSettings* job) const;
  // The radio index checked (0-6).
  int ModeIndex() const;
  void SetModeIndex(int index);
  // Date and size fields follow their check boxes.
  void UpdateFilterFields();
  // Connects the controls to the commands below, over `window`.
  void Connect(WindowServices& window);

  // Commands (handler names as the window's own).
  void ModeRadioGroup1Click(int index);
  void MakeListButton1Click();
  void ExecListButton1Click();
  void SwapDirButton1Click();
  void MakeDirRightButton1Click();
  void BrowseLeftBtn1Click();
  void BrowseRightBtn1Click();
  void ResetFiltersButton1Click();
  // "Add to Batch" (also its menu's first item), "Add to New Batch",
  // "Prw2Batch".
  void Add2BatchButton1Click();
  void mnAddtoNewBatch1Click();
  void ManPreview2BatchButton1Click();

  FolderSide* left = nullptr;
  FolderSide* right = nullptr;
  QPushButton* swap_button = nullptr;       // "<>"
  QPushButton* mkdir_button = nullptr;      // "mkDir >"
  QPushButton* clear_button = nullptr;      // "C"
  QPushButton* todo_menu_button = nullptr;  // "▼"

  QGroupBox* mode_group = nullptr;          // "Mode"
  QButtonGroup* mode_buttons = nullptr;
  QLabel* direction = nullptr;              // DirectionStaticText1

  QTabWidget* filter_pages = nullptr;       // "Main Filters", "Files", "Dirs"
  QLineEdit* include_files = nullptr;       // IncFilesMaskEdit1
  QLineEdit* exclude_files = nullptr;       // ExcFilesMaskEdit1
  QCheckBox* include_subdirs = nullptr;     // ManSubDirCBox1
  QCheckBox* include_source_path = nullptr; // IncSrcPathManCBox1 "Incl. Src.path"
  QCheckBox* keep_old_version = nullptr;    // KeepOldVerCBox1
  QCheckBox* keep_in_new_dir = nullptr;     // KeepOinDirCBox1
  QComboBox* date_name_format = nullptr;    // DirDateFormatComboBox1
  QCheckBox* date_filter = nullptr;         // DateCBox1 "From  - To"
  QLineEdit* date_from = nullptr;
  QLineEdit* date_to = nullptr;
  QLabel* date_format_label = nullptr;
  QCheckBox* size_filter = nullptr;         // SizeCBox1 "Size  From"
  QLineEdit* size_from = nullptr;
  QLineEdit* size_to = nullptr;
  QCheckBox* new_files_only = nullptr;
  QCheckBox* existing_files_only = nullptr;
  QLineEdit* include_dirs = nullptr;        // IncDirMaskEdit1
  QLineEdit* exclude_dirs = nullptr;        // ExcDirMaskEdit1
  QCheckBox* new_dirs_only = nullptr;
  QCheckBox* existing_dirs_only = nullptr;
  QCheckBox* show_hidden_dirs = nullptr;    // ShowHidSysDirCBox1

  QPushButton* preview_button = nullptr;    // "&Preview"
  QPushButton* execute_button = nullptr;    // "&Execute"
  // "&Add to Batch    ": a split button; its arrow opens the Add to Batch
  // menu ("Add to Batch", "Add to New Batch").
  QToolButton* add_to_batch_button = nullptr;  // Add2BatchButton1
  QMenu* add_to_batch_menu = nullptr;          // Add2BatchPopupMenu1
  QAction* add_to_batch_action = nullptr;      // mnAddtoBatch1 "Add to Batch"
  QAction* add_to_new_batch_action = nullptr;  // mnAddtoNewBatch1 "Add to New Batch"
  QPushButton* preview_to_batch = nullptr;  // "Prw2Batch"
  QPushButton* execute_to_batch = nullptr;  // "Exec2Batch"
  QPushButton* reset_filters = nullptr;     // "R"
  AsOfRow* as_of_row = nullptr;             // Restore mode: restore as of a moment

 private:
  // The parts of the tab, built in their tab order.
  QHBoxLayout* BuildSides();
  QVBoxLayout* BuildModeGroup();
  QWidget* BuildMainFilters();
  QWidget* BuildFileFilters();
  QWidget* BuildDirFilters();
  QHBoxLayout* BuildButtons();

  // A drive chosen in a side's drive box: the list moves to it when it is
  // ready, else "X:\  drive not ready !" and back to the program's drive.
  void DriveChosen(FolderSide* side, char letter);
  // The folder browser for one side; a chosen folder that exists becomes
  // that side's folder (through `set_folder`).
  void BrowseSide(const char* hint, FolderSide* side, void (WindowServices::*set_folder)(const QString&));
  // Restore as of the moment of the as-of row (mode "o" with "As of"
  // checked): from the target (the backup) into the row's folder.
  void PreviewAsOf();
  // The tab's controls read into the job, as one batch line.
  std::string BatchLine();

  WindowServices* window_ = nullptr;
};

}  // namespace korvu::ui
