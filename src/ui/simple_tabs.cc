#include "ui/simple_tabs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvu::ui {

SimpleTab::SimpleTab(bool backup, QWidget* parent) : QWidget(parent) {
  setObjectName(backup ? "SimpleBackupTab" : "SimpleSyncTab");
  const QString n = backup ? QStringLiteral("1") : QStringLiteral("2");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 10, 12, 8);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);

  source_label = new QLabel(backup ? QStringLiteral("Source directory") : QStringLiteral("Source1 directory"), this);
  source = new QLineEdit(this);
  source->setObjectName("SrcEdit" + n);
  source_label->setBuddy(source);
  source_browse = new QToolButton(this);
  source_browse->setObjectName("SrcBitBtn" + n);
  source_browse->setText(QStringLiteral("..."));
  source_browse->setToolTip(QStringLiteral("Choose Source directory or Network place"));
  target_label = new QLabel(backup ? QStringLiteral("Target (Default Backup) directory")
                                   : QStringLiteral("Target (Source2) directory"),
                            this);
  target = new QLineEdit(this);
  target->setObjectName("TrgEdit" + n);
  target_label->setBuddy(target);
  target_browse = new QToolButton(this);
  target_browse->setObjectName("TrgBitBtn" + n);
  target_browse->setText(QStringLiteral("..."));
  target_browse->setToolTip(QStringLiteral("Choose Target directory or Src2. directory or Network place"));

  grid->addWidget(source_label, 0, 0, 1, 2);
  grid->addWidget(source, 1, 0);
  grid->addWidget(source_browse, 1, 1);
  grid->addWidget(target_label, 2, 0, 1, 2);
  grid->addWidget(target, 3, 0);
  grid->addWidget(target_browse, 3, 1);

  auto* options = new QHBoxLayout;
  include_subdirs = new QCheckBox(QStringLiteral("Include Subdirs"), this);
  include_subdirs->setObjectName("SimpleIncludeSubdirsCBox" + n);
  include_subdirs->setChecked(true);
  include_subdirs->setToolTip(QStringLiteral("Include subdirectories"));
  options->addWidget(include_subdirs);
  if (backup) {
    include_source_path = new QCheckBox(QStringLiteral("Include Source Path"), this);
    include_source_path->setObjectName("SimpleIncSrcPathCkBox1");
    options->addWidget(include_source_path);
  }
  options->addStretch(1);
  grid->addLayout(options, 4, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  first_preview = new QPushButton(backup ? QStringLiteral("Backup Preview") : QStringLiteral(" Sync. Preview"), this);
  first_preview->setObjectName(backup ? "BackupBitBtn1" : "SyncBitBtn1");
  first_preview->setToolTip(backup ? QStringLiteral("Copy all changed and new files to Target")
                                   : QStringLiteral("Backup from Source to Target and vice versa"));
  second_preview = new QPushButton(backup ? QStringLiteral("Restore Preview") : QStringLiteral(" Mirror Preview"), this);
  second_preview->setObjectName(backup ? "RestoreBitBtn1" : "MirrorBitBtn1");
  second_preview->setToolTip(backup ? QStringLiteral("Restore all files from Target to Source")
                                    : QStringLiteral("Backup and then Erase surplus Target files"));
  execute = new QPushButton(QStringLiteral("  Execute"), this);
  execute->setObjectName("ExecBitBtn" + n);
  execute->setToolTip(QStringLiteral("Process files in the to-do list"));
  execute->setEnabled(false);
  QFont strong = first_preview->font();
  strong.setBold(true);
  for (QPushButton* b : {first_preview, second_preview, execute}) {
    b->setFont(strong);
    b->setMinimumHeight(30);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  grid->addLayout(buttons, 5, 0, 1, 2);
  grid->setRowStretch(6, 1);
  grid->setColumnStretch(0, 1);
}

}  // namespace korvu::ui
