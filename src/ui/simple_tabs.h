// The Simple backup and Simple sync tabs: a source and a target field with
// browse buttons, "Include Subdirs", and the preview and execute buttons of
// the simple modes.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace korvu::ui {

// What both simple tabs hold.
class SimpleTab : public QWidget {
  Q_OBJECT

 public:
  // `backup`: the Simple backup tab; else the Simple sync tab.
  explicit SimpleTab(bool backup, QWidget* parent = nullptr);

  QLabel* source_label = nullptr;
  QLineEdit* source = nullptr;           // SrcEdit1 / SrcEdit2
  QToolButton* source_browse = nullptr;  // SrcBitBtn1 / SrcBitBtn2
  QLabel* target_label = nullptr;
  QLineEdit* target = nullptr;           // TrgEdit1 / TrgEdit2
  QToolButton* target_browse = nullptr;  // TrgBitBtn1 / TrgBitBtn2
  QCheckBox* include_subdirs = nullptr;  // SimpleIncludeSubdirsCBox1 / 2
  QCheckBox* include_source_path = nullptr;  // SimpleIncSrcPathCkBox1 (backup tab only)
  QPushButton* first_preview = nullptr;  // "Backup Preview" / " Sync. Preview"
  QPushButton* second_preview = nullptr; // "Restore Preview" / " Mirror Preview"
  QPushButton* execute = nullptr;        // "  Execute"
};

}  // namespace korvu::ui
