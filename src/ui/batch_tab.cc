#include "ui/batch_tab.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace korvu::ui {

BatchTab::BatchTab(QWidget* parent) : QWidget(parent) {
  setObjectName("BatchTab");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("Splitter2");
  splitter->setChildrenCollapsible(false);
  outer->addWidget(splitter);

  auto* left = new QWidget(splitter);
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->setSpacing(3);
  file_list = new QListWidget(left);
  file_list->setObjectName("BALFileListBox1");
  file_list->setToolTip(QStringLiteral("Click to open, Right-click=Menu"));
  file_list->setContextMenuPolicy(Qt::CustomContextMenu);
  left_layout->addWidget(file_list, 1);

  const auto button = [left](const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), left);
    b->setObjectName(name);
    b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  new_button = button("NewBatchButton1", "&New", "New (clear) batch list");
  menu_button = button("PopBalButton1", "\u25B2", "Batch file menu");
  menu_button->setFixedWidth(28);
  save_button = button("SaveBatchButton1", "&Save..", "Save batch list");
  load_button = button("LoadBatchButton1", "&Load..", "Load batch list(s)");
  preview_button = button("MakeBatchListBtn1", "Preview &B", "Make to-do list from batch");
  execute_button = button("ExecBatchListBtn1", "&Execute B", "Process files in the to-do list");
  run_button = button("BatchRunBtn1", "Batch &Run", "Make preview + Execute batch line by line");
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  auto* first_row = new QHBoxLayout;
  first_row->setSpacing(3);
  first_row->addWidget(new_button, 1);
  first_row->addWidget(menu_button);
  grid->addLayout(first_row, 0, 0);
  grid->addWidget(save_button, 0, 1);
  grid->addWidget(load_button, 1, 0);
  grid->addWidget(preview_button, 1, 1);
  grid->addWidget(execute_button, 2, 0);
  grid->addWidget(run_button, 2, 1);
  left_layout->addLayout(grid);

  editor = new QPlainTextEdit(splitter);
  editor->setObjectName("BatchMemo1");
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor->setTabChangesFocus(false);
  editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor->setToolTip(QStringLiteral("Batch list"));

  file_menu = new QMenu(this);
  file_menu->setObjectName("BalPopupMenu1");
  const auto item = [this](const char* name, const char* caption) {
    QAction* action = file_menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    return action;
  };
  usage_details_action = item("mnUsageDetailsList1", "LIST jobs Usage details");
  due_interval_action = item("mnSetDueInterval1", "Set job due Interval ...");
  run_overdue_action = item("mnRunOverdueJobs1", "RUN Overdue jobs ...");
  file_menu->addSeparator();
  delete_action = item("mnDeleteBatchFile1", "Delete Batch job file ...");
  explore_action = item("mnOpenBALdirectory1", "Explore Batch file directory");
  drives_action = item("mnDrivesProperties2", "Drives Properties");
  file_menu->addSeparator();
  settings_to_manual_action = item("mnSettings2Manual1", "Settings copy to Manual on/off");
  settings_to_manual_action->setCheckable(true);

  splitter->addWidget(left);
  splitter->addWidget(editor);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  left->setMinimumWidth(160);
  splitter->setSizes({220, 700});
}

}  // namespace korvu::ui
