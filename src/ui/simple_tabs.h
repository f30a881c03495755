// The Simple backup and Simple sync tabs: a source and a target field with
// browse buttons, "Include Subdirs", and the preview and execute buttons of
// the simple modes, and the simple job they start.
#pragma once

#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace korvu::ui {

class FolderField;
class WindowServices;

// What both simple tabs hold.
class SimpleTab : public QWidget {
  Q_OBJECT

 public:
  // `backup`: the Simple backup tab; else the Simple sync tab.
  explicit SimpleTab(bool backup, QWidget* parent = nullptr);
  // Connects the controls to the commands below, over `window`.
  void Connect(WindowServices& window);
  // The Manual tab's source folder for both tabs, and the backup tab's
  // target (the sync tab's: the same path on the last drive, when ready).
  void ApplyStartupFolders(const std::string& left_folder);

  // The simple job of the mode `letter` (u, o: backup, restore; U, m:
  // sync, mirror): one batch line written from the fields, then previewed.
  void SimpleJob(char letter);

  QLabel* source_label = nullptr;
  QLineEdit* source = nullptr;           // SrcEdit1 / SrcEdit2
  QToolButton* source_browse = nullptr;  // SrcBitBtn1 / SrcBitBtn2
  QLabel* target_label = nullptr;
  QLineEdit* target = nullptr;           // TrgEdit1 / TrgEdit2
  QToolButton* target_browse = nullptr;  // TrgBitBtn1 / TrgBitBtn2
  QCheckBox* include_subdirs = nullptr;  // SimpleIncludeSubdirsCBox1 / 2
  QCheckBox* include_source_path = nullptr;  // SimpleIncSrcPathCkBox1 (backup tab only)
  // "List system+hidden too": the job lists hidden entries too (option j).
  QCheckBox* include_hidden = nullptr;   // SimpleSysHiddenCBox1 / 2
  QPushButton* first_preview = nullptr;  // "Backup Preview" / " Sync. Preview"
  QPushButton* second_preview = nullptr; // "Restore Preview" / " Mirror Preview"
  QPushButton* execute = nullptr;        // "  Execute"
  // The source and target fields as folders (drive form, POSIX accepted).
  FolderField* source_field = nullptr;
  FolderField* target_field = nullptr;

 private:
  // The folder browser for one field; a chosen folder that exists is
  // written there and becomes the Manual tab's folder of that side.
  void BrowseField(QLineEdit* field, const QString& title, bool source_side);
  // The Simple backup tab's target as the batch line writes it: with
  // "Include Source Path", the target followed by the source-path marker
  // "===", unless the source is a drive root or the target already ends in
  // the source's folder name (then the option is turned off).
  std::string WrittenTarget(const std::string& source_dir, const std::string& target_dir);

  bool backup_;
  WindowServices* window_ = nullptr;
};

}  // namespace korvu::ui
