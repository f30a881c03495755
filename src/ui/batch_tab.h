// The Batch tab: the batch file list (the "*.bal" files of the batch
// folder), the buttons of the batch commands and the batch list editor.
#pragma once

#include <QWidget>

class QListWidget;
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
};

}  // namespace korvu::ui
