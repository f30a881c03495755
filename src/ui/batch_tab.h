// The Batch tab: the batch file list (the "*.bal" files of the batch
// folder), the buttons of the batch commands and the batch list editor.
#pragma once

#include <QWidget>

class QAction;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace korvu::ui {

class BatchTab : public QWidget {
  Q_OBJECT

 public:
  explicit BatchTab(QWidget* parent = nullptr);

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
};

}  // namespace korvu::ui
