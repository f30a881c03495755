/*
 * Builds the two simple tabs, backup and sync, from one class: the backup flag changes the labels,
 * the object-name suffix ("1" or "2") and whether an Include Source Path box exists. Connect must
 * run before the other methods, since they reach the session and the window through the stored
 * window_. A preview button runs SimpleJob with a letter. SimpleJob reads the folders from the tab
 * that letter belongs to, writes a one-line batch list into the Batch tab's state and previews it
 * there, and then turns on the Execute buttons of both tabs.
 */
#include "ui/simple_tabs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/report.h"
#include "batch/batch_commands.h"
#include "sys/paths.h"
#include "sys/utf.h"
#include "ui/batch_tab.h"
#include "ui/folder_field.h"
#include "ui/qt_host.h"
#include "ui/widgets.h"
#include "ui/window_services.h"

namespace korvu::ui {

SimpleTab::SimpleTab(bool backup, QWidget* parent) : QWidget(parent), backup_(backup) {
  setObjectName(backup ? "SimpleBackupTab" : "SimpleSyncTab");
  const QString n = backup ? QStringLiteral("1") : QStringLiteral("2");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 10, 12, 8);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);

  source_label = new QLabel(backup ? QStringLiteral("Source directory") : QStringLiteral("Source1 directory"), this);
  source = new QLineEdit(this);
  // Object names end in "1" on the backup tab and "2" on the sync tab.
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

  // The FolderFields wrap the line edits; they get the drive table only in Connect.
  source_field = new FolderField(source, QString());
  target_field = new FolderField(target, QString());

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
    // Created only on the backup tab; on the sync tab include_source_path stays null, and every
    // use of it is reached only from the backup tab.
    include_source_path = new QCheckBox(QStringLiteral("Include Source Path"), this);
    include_source_path->setObjectName("SimpleIncSrcPathCkBox1");
    options->addWidget(include_source_path);
  }
  include_hidden = new QCheckBox(QStringLiteral("List system+hidden too"), this);
  include_hidden->setObjectName("SimpleSysHiddenCBox" + n);
  include_hidden->setToolTip(QStringLiteral("Also back up hidden entries (names beginning with \".\", such as ~/.config)"));
  options->addWidget(include_hidden);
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
  // Execute stays off until a preview succeeds.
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

// ---- Commands.

void SimpleTab::Connect(WindowServices& window) {
  window_ = &window;
  for (FolderField* field : {source_field, target_field}) {
    // Both fields show paths according to the ShowLinuxPaths setting they are given.
    field->Attach(window.session().drives, &window.settings().ShowLinuxPaths);
  }
  // The letter depends on the tab: backup sends 'u' or 'o', sync sends 'U' or 'm'. SimpleJob picks
  // the tab from the letter.
  connect(first_preview, &QPushButton::clicked, this, [this] { SimpleJob(backup_ ? 'u' : 'U'); });
  connect(second_preview, &QPushButton::clicked, this, [this] { SimpleJob(backup_ ? 'o' : 'm'); });
  connect(source_browse, &QToolButton::clicked, this, [this] {
    BrowseField(source, backup_ ? QStringLiteral("Source directory") : QStringLiteral("Source1 directory"), true);
  });
  connect(target_browse, &QToolButton::clicked, this, [this] {
    BrowseField(target,
                backup_ ? QStringLiteral("Target (Default Backup) directory") : QStringLiteral("Target (Source2) directory"),
                false);
  });
  // The sync tab has no target preview and no source-path option, so it stops here.
  if (!backup_) return;
  connect(source, &QLineEdit::textChanged, this, [this] { window_->ShowTargetPreview(); });
  connect(target, &QLineEdit::textChanged, this, [this] { window_->ShowTargetPreview(); });
  connect(include_source_path, &QCheckBox::clicked, this, [this](bool checked) {
    window_->settings().SimpleIncSrcPath = checked;
    window_->ShowTargetPreview();
  });
}

// Needs Connect first, because it reads window_. Example on the sync tab: left "C:\Data" and
// LastDriveLetter "E" show "E:\Data", but only when "E:\" is ready; otherwise the target stays
// empty.
void SimpleTab::ApplyStartupFolders(const std::string& left_folder) {
  const app::Session& s = window_->session();
  source_field->Show(left_folder);
  if (backup_) {
    target_field->Show(s.locations.BackupDir);
    include_source_path->setChecked(window_->settings().SimpleIncSrcPath);
    return;
  }
  target->clear();
  const std::string last_drive = s.locations.LastDriveLetter + ":";
  if (left_folder.size() >= 2 && left_folder[1] == ':' && sys::DriveReady(s.drives, last_drive + "\\")) {
    target_field->Show(last_drive + left_folder.substr(2));
  }
}

// A cancelled choice changes nothing. A chosen folder that does not exist leaves the field
// unchanged but still clears the list.
void SimpleTab::BrowseField(QLineEdit* field, const QString& title, bool source_side) {
  FolderField* folder = field == source ? source_field : target_field;
  const std::string chosen = window_->BrowseDriveForm(title, folder->Folder());
  if (chosen.empty()) return;
  if (sys::DirExistsLong(window_->session().fs, chosen)) {
    folder->Show(chosen);
    if (source_side) {
      window_->SetLeftFolder(Q(chosen));
    } else {
      window_->SetRightFolder(Q(chosen));
    }
  }
  window_->ClearListButton1Click(false);
}

namespace {

// A folder the simple modes take: a drive path or a network path.
bool UsableFolder(const std::string& path) {
  // Accepts "C:..." (drive letter and colon) or "\\server..." (two backslashes); anything shorter
  // than two characters fails.
  return (path.size() >= 2 && path[1] == ':') || (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
}

}  // namespace

void SimpleTab::SimpleJob(char letter) {
  app::Session& s = window_->session();
  SimpleTab* backup_tab = window_->simple_backup_tab();
  SimpleTab* sync_tab = window_->simple_sync_tab();
  // The letter, not this tab, decides which tab's folders and options are read.
  const bool sync = letter == 'U' || letter == 'm';
  SimpleTab* tab = sync ? sync_tab : backup_tab;
  // A fresh start: no list, no execute, fields without outer blanks.
  app::ClearTodoList(s);
  // Both Execute buttons go off and all four fields are trimmed, whichever tab was used.
  backup_tab->execute->setEnabled(false);
  sync_tab->execute->setEnabled(false);
  for (QLineEdit* field : {backup_tab->source, backup_tab->target, sync_tab->source, sync_tab->target}) {
    field->setText(field->text().trimmed());
  }
  tab->source_field->Tidy();
  tab->target_field->Tidy();
  // A folder typed the POSIX way is taken in drive form.
  const std::string source_dir = tab->source_field->Folder();
  std::string target_dir = tab->target_field->Folder();
  // A bare drive such as "E:" becomes the root "E:\".
  if (target_dir.size() == 2 && target_dir[1] == ':') target_dir += "\\";
  if (!UsableFolder(source_dir) || !UsableFolder(target_dir)) {
    app::InfoBox(s, "Wrong source or target directories !");
    return;
  }
  // Only the backup side can change the written target through the source-path option.
  const std::string written = sync ? target_dir : backup_tab->WrittenTarget(source_dir, target_dir);
  // The options are the letter plus "s" for subfolders and "j" for hidden entries; for example,
  // 'u' with both checked gives "usj".
  std::string options(1, letter);
  if (tab->include_subdirs->isChecked()) options += "s";
  if (tab->include_hidden->isChecked()) options += "j";
  // The job as a new batch list of one line (a running operation keeps its
  // list), previewed as the Batch tab previews.
  BatchTab* batch = window_->batch_tab();
  if (!s.run.Busy) {
    batch::BatchState& state = window_->batch_state();
    batch::NewBatch(s, state);
    batch::FollowCurrentBatch(s, &batch->files);
    const int caption = sync ? WindowServices::kSimpleSyncTab : WindowServices::kSimpleBackTab;
    state.editor.lines.push_back("#'" + std::string(WindowServices::kTabCaptions[caption]));
    // For example: "C:\Data\*.* > E:\Backup\===  /us".
    state.editor.lines.push_back(sys::AddTrailingBackslash(source_dir) + "*.* > " + written + "  /" + options);
    batch->StateToEditor();
    batch->StateToFileList();
  }
  // The preview runs even when the session is busy, and then it uses the running operation's list.
  batch->MakeBatchListBtn1Click();
  // A preview that was broken off leaves both Execute buttons off.
  if (!s.run.BreakFlag) {
    std::string text = "You may Click/ Right-click To-do list ";
    if (s.run.WarningCount > 0) text += " # WARNINGS: " + std::to_string(s.run.WarningCount);
    window_->host().SetStatus(1, text);
    backup_tab->execute->setEnabled(true);
    sync_tab->execute->setEnabled(true);
  }
  // Runs on every path that reaches the preview; the early return after the message box skips it.
  app::CloseWait(s);
}

std::string SimpleTab::WrittenTarget(const std::string& source_dir, const std::string& target_dir) {
  // With the box unchecked the target is used as it is.
  if (!include_source_path->isChecked()) return target_dir;
  const std::string source_last = sys::ExtractFileName(sys::RemoveTrailingBackslash(source_dir));
  const std::string target_last = sys::ExtractFileName(sys::RemoveTrailingBackslash(target_dir));
  // For example, source "C:\Data" and target "E:\Backup" differ in their last names, so the job
  // writes into "E:\Backup\===".
  if (sys::SpecLength(source_dir) >= 4 && !sys::EqualsNoCase(source_last, target_last)) {
    return sys::AddTrailingBackslash(target_dir) + "===";
  }
  // A drive root, or a target named as the source already: the option goes.
  include_source_path->setChecked(false);
  window_->settings().SimpleIncSrcPath = false;
  app::ShowWait(window_->session(), "TURNED OFF [x] Include Source Path");
  return target_dir;
}

}  // namespace korvu::ui
