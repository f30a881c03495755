/*
 * Builds and runs the manual tab: two folder sides, each a typed field that AddLists later joins
 * to a drive box and a folder list, a group of seven mode radios with the direction text, three
 * filter pages, the as-of row and the command buttons. JobToControls and ControlsToJob copy a
 * job's settings into the controls and back. The commands first read the controls into the
 * session's job through the window, then preview, execute, or turn the job into a batch line.
 * Connect needs each side's folder list, so it must run after AddLists, and it sets the window
 * pointer that every command goes through.
 */
#include "ui/manual_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/startup.h"
#include "execute/execute.h"
#include "execute/launch.h"
#include "model/job_settings.h"
#include "preview/as_of.h"
#include "preview/batch_line_builder.h"
#include "preview/preview.h"
#include "sys/locale_format.h"
#include "sys/paths.h"
#include "ui/as_of_row.h"
#include "ui/batch_tab.h"
#include "ui/dir_list.h"
#include "ui/drive_combo.h"
#include "ui/folder_field.h"
#include "ui/help_tab.h"
#include "ui/line_paths.h"
#include "ui/qt_host.h"
#include "ui/quick_reference.h"
#include "ui/todo_view.h"
#include "ui/widgets.h"
#include "ui/window_services.h"

namespace korvu::ui {
namespace {

// Gives each control the object name it is found by. Button leaves the tooltip unset when the hint
// is null, as for the two batch preview buttons.
QCheckBox* CheckBox(const char* name, const char* caption, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(name);
  return box;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

QPushButton* Button(const char* name, const char* caption, const char* hint, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  if (hint != nullptr) button->setToolTip(QString::fromUtf8(hint));
  return button;
}

}  // namespace

// Lays out the caption with its browse button, the field below them, and an empty lists_layout
// that AddLists fills later. Until then drive_box and dir_list stay null, and the methods that
// need them return early. Every change of the field's text, whether typed or set, raises
// FolderChanged; the window watches that to mark the to-do list out of date.
FolderSide::FolderSide(const QString& caption_text, const QString& browse_hint, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  auto* header = new QHBoxLayout;
  caption = new QLabel(caption_text, this);
  browse = new QToolButton(this);
  browse->setText(QStringLiteral("..."));
  browse->setToolTip(browse_hint);
  header->addWidget(caption, 1);
  header->addWidget(browse);
  layout->addLayout(header);
  edit = new QLineEdit(this);
  field = new FolderField(edit, browse_hint);
  // The caption's & letter then moves focus to the field.
  caption->setBuddy(edit);
  layout->addWidget(edit);
  lists_layout = new QVBoxLayout;
  lists_layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(lists_layout, 1);
  connect(edit, &QLineEdit::textChanged, this, &FolderSide::FolderChanged);
}

QString FolderSide::Folder() const { return Q(field->Folder()); }

// After the field changes, the list is moved to match it, so both show the same folder.
void FolderSide::SetFolder(const QString& folder) {
  // A long folder shows from its drive on.
  field->Show(U(folder));
  FollowEdit();
}

// The field is attached here without the option pointer; Connect attaches it again with the
// settings' ShowLinuxPaths.
void FolderSide::AddLists(sys::Fs& fs, const sys::DriveMap& drives) {
  // First the field shows what was typed in its form, then the list follows.
  field->Attach(drives, nullptr);
  drive_box = new DriveCombo(drives, this);
  dir_list = new DirList(fs, drives, this);
  lists_layout->addWidget(drive_box);
  lists_layout->addWidget(dir_list, 1);
  connect(drive_box, &DriveCombo::DriveChosen, this, &FolderSide::DriveChosen);
  connect(dir_list, &DirList::ItemPressed, this, &FolderSide::ListPressed);
  connect(dir_list, &DirList::Changed, this, &FolderSide::ListChanged);
  // The list follows typing only when editing ends (Enter or focus leaving), not on every
  // keystroke.
  connect(edit, &QLineEdit::editingFinished, this, &FolderSide::FollowEdit);
}

// FollowEdit runs first, so the list is re-read at the folder the field names now and not at an
// older one.
void FolderSide::RefreshLists() {
  if (dir_list == nullptr) return;
  FollowEdit();
  dir_list->Refresh();
}

void FolderSide::FollowEdit() {
  if (dir_list == nullptr) return;
  // The field keeps what was typed; only the list and the drive box move.
  following_edit_ = true;
  dir_list->SetDirectory(U(Folder()));
  following_edit_ = false;
}

// The field is rewritten only when the change came from the list itself, for example a click or a
// drive change, and the list's directory differs from it. A letter of 0 means the list reports no
// drive, so the box is left as it is.
void FolderSide::ListChanged(const QString& directory) {
  if (!following_edit_ && Folder() != directory) field->Show(U(directory));
  const char letter = dir_list->Drive();
  if (drive_box == nullptr || letter == 0) return;
  drive_box->SetDrive(letter);
  // A drive the box does not know yet (the map changed): rebuild it.
  if (drive_box->Drive() != letter) {
    drive_box->UpdateDrives();
    drive_box->SetDrive(letter);
  }
}

// The sides take seven parts of the width, the filter column three, and the mode column only its
// own size.
ManualTab::ManualTab(QWidget* parent) : QWidget(parent) {
  setObjectName("ManualTab");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->setSpacing(8);
  outer->addLayout(BuildSides(), 7);
  outer->addLayout(BuildModeGroup(), 0);

  // The filter pages.
  filter_pages = new QTabWidget(this);
  filter_pages->setObjectName("PageControl2");
  filter_pages->setDocumentMode(false);
  filter_pages->addTab(BuildMainFilters(), QStringLiteral("Main Filters"));
  filter_pages->addTab(BuildFileFilters(), QStringLiteral("Files"));
  filter_pages->addTab(BuildDirFilters(), QStringLiteral("Dirs"));
  QHBoxLayout* buttons = BuildButtons();

  auto* filter_column = new QVBoxLayout;
  filter_column->setSpacing(4);
  filter_column->addWidget(filter_pages, 1);
  as_of_row = new AsOfRow(this);
  as_of_row->setObjectName("AsOfRow");
  filter_column->addWidget(as_of_row);
  filter_column->addLayout(buttons);
  outer->addLayout(filter_column, 3);

  // These toggles only enable or disable the from/to fields; JobToControls calls
  // UpdateFilterFields itself, because setChecked with an unchanged state emits no toggled.
  connect(date_filter, &QCheckBox::toggled, this, &ManualTab::UpdateFilterFields);
  connect(size_filter, &QCheckBox::toggled, this, &ManualTab::UpdateFilterFields);
  // This comes last, when direction and as_of_row both exist, so the first radio, the direction
  // text and the as-of row's visibility all start in step.
  SetModeIndex(0);
}

QHBoxLayout* ManualTab::BuildSides() {
  // The two folder sides with the buttons between them.
  left = new FolderSide(QStringLiteral("&Source (left):"), QString::fromUtf8(kBrowseLeftHint), this);
  left->setObjectName("LeftSide");
  left->edit->setObjectName("DirLeftEdit1");
  left->browse->setObjectName("BrowseLeftBtn1");
  right = new FolderSide(QStringLiteral("&Target (right):"), QString::fromUtf8(kBrowseRightHint), this);
  right->setObjectName("RightSide");
  right->edit->setObjectName("DirRightEdit1");
  right->browse->setObjectName("BrowseRightBtn1");

  // Between the two sides: swap, new folder, clear, to-do menu.
  auto* middle = new QVBoxLayout;
  middle->setSpacing(4);
  middle->addSpacing(22);
  // The object names follow the handler names, and the window finds controls by them.
  swap_button = Button("SwapDirButton1", "<>", "Swap source and target", this);
  mkdir_button = Button("MakeDirRightButton1", "mkDir >", "Make a new directory in the target", this);
  clear_button = Button("ClearListButton1", "C", "Clear the to-do list", this);
  todo_menu_button = Button("PopMenuButton1", "\u25BC", "To-do list menu", this);
  for (QPushButton* b : {swap_button, mkdir_button, clear_button, todo_menu_button}) {
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // All four buttons take the mkDir button's size-hint width, so the column between the sides
    // has one even width.
    b->setFixedWidth(mkdir_button->sizeHint().width());
    middle->addWidget(b);
  }
  middle->addStretch(1);

  auto* sides = new QHBoxLayout;
  sides->setSpacing(6);
  sides->addWidget(left, 1);
  sides->addLayout(middle);
  sides->addWidget(right, 1);
  return sides;

}

QVBoxLayout* ManualTab::BuildModeGroup() {
  // The mode group and the direction text.
  mode_group = new QGroupBox(QStringLiteral("Mode"), this);
  mode_group->setObjectName("ModeRadioGroup1");
  auto* mode_layout = new QVBoxLayout(mode_group);
  mode_layout->setContentsMargins(6, 4, 6, 4);
  mode_layout->setSpacing(1);
  mode_buttons = new QButtonGroup(this);
  // The button id is the mode index: checkedId, idClicked and ModeLetter all use it.
  for (int i = 0; i < 7; ++i) {
    auto* radio = new QRadioButton(Q(model::ModeCaption(model::ModeLetter(i))), mode_group);
    radio->setObjectName(QStringLiteral("ModeRadio%1").arg(i));
    mode_buttons->addButton(radio, i);
    mode_layout->addWidget(radio);
  }
  direction = new QLabel(mode_group);
  direction->setObjectName("DirectionStaticText1");
  direction->setAlignment(Qt::AlignCenter);
  QFont bold = direction->font();
  bold.setBold(true);
  direction->setFont(bold);
  mode_layout->addWidget(direction);
  mode_layout->addStretch(1);
  auto* mode_column = new QVBoxLayout;
  mode_column->addWidget(mode_group);
  return mode_column;

}

QWidget* ManualTab::BuildMainFilters() {
  auto* main_page = new QWidget(filter_pages);
  auto* main_grid = new QGridLayout(main_page);
  main_grid->setContentsMargins(6, 6, 6, 4);
  main_grid->setVerticalSpacing(4);
  include_files = Edit("IncFilesMaskEdit1", main_page);
  include_files->setToolTip(QStringLiteral("Include files (masks, comma separated)"));
  exclude_files = Edit("ExcFilesMaskEdit1", main_page);
  exclude_files->setToolTip(QStringLiteral("Exclude files (masks, comma separated)"));
  main_grid->addWidget(new QLabel(QStringLiteral("Include files"), main_page), 0, 0);
  main_grid->addWidget(include_files, 0, 1, 1, 2);
  main_grid->addWidget(new QLabel(QStringLiteral("Exclude files"), main_page), 1, 0);
  main_grid->addWidget(exclude_files, 1, 1, 1, 2);
  include_subdirs = CheckBox("ManSubDirCBox1", "Incl. Subdirs", main_page);
  include_subdirs->setToolTip(QStringLiteral("Include subdirectories"));
  include_source_path = CheckBox("IncSrcPathManCBox1", "Incl. Src.path", main_page);
  include_source_path->setToolTip(QStringLiteral("Put the source path into the target path"));
  keep_old_version = CheckBox("KeepOldVerCBox1", "Keep old versions", main_page);
  keep_in_new_dir = CheckBox("KeepOinDirCBox1", "Keep in new dir", main_page);
  date_name_format = new QComboBox(main_page);
  date_name_format->setObjectName("DirDateFormatComboBox1");
  // The entries are added in the order of kDirDateNameFormats, so the combo's index is the job's
  // DirDateNameFormat in both directions.
  for (std::string_view entry : model::kDirDateNameFormats) date_name_format->addItem(Q(entry));
  date_name_format->setToolTip(Q(model::kDirDateNameFormats[0]));
  main_grid->addWidget(include_subdirs, 2, 0);
  main_grid->addWidget(include_source_path, 2, 1);
  main_grid->addWidget(keep_old_version, 3, 0);
  main_grid->addWidget(keep_in_new_dir, 3, 1);
  main_grid->addWidget(date_name_format, 3, 2);
  main_grid->setColumnStretch(2, 1);
  main_grid->setRowStretch(4, 1);
  return main_page;
}

QWidget* ManualTab::BuildFileFilters() {
  auto* files_page = new QWidget(filter_pages);
  auto* files_grid = new QGridLayout(files_page);
  files_grid->setContentsMargins(6, 6, 6, 4);
  files_grid->setVerticalSpacing(4);
  date_filter = CheckBox("DateCBox1", "From  - To", files_page);
  date_from = Edit("FromDateEdit1", files_page);
  date_to = Edit("ToDateEdit1", files_page);
  // The locale's short date format shows in brackets as a hint for typing the dates.
  date_format_label = new QLabel(QStringLiteral("[") + Q(sys::ShortDateFormatText()) + QStringLiteral("]"), files_page);
  date_format_label->setObjectName("DateFormatLabel1");
  files_grid->addWidget(date_filter, 0, 0);
  files_grid->addWidget(date_from, 0, 1);
  files_grid->addWidget(date_to, 0, 2);
  files_grid->addWidget(date_format_label, 0, 3);
  size_filter = CheckBox("SizeCBox1", "Size  From", files_page);
  size_from = Edit("FromSizeEdit1", files_page);
  size_to = Edit("ToSizeEdit1", files_page);
  files_grid->addWidget(size_filter, 1, 0);
  files_grid->addWidget(size_from, 1, 1);
  files_grid->addWidget(size_to, 1, 2);
  files_grid->addWidget(new QLabel(QStringLiteral("kB"), files_page), 1, 3);
  new_files_only = CheckBox("NewFilesOnlyCBox1", "New files only", files_page);
  existing_files_only = CheckBox("ExistFilesOnlyCBox1", "Existing files only", files_page);
  files_grid->addWidget(new_files_only, 2, 0, 1, 2);
  files_grid->addWidget(existing_files_only, 2, 2, 1, 2);
  files_grid->setRowStretch(3, 1);
  return files_page;
}

QWidget* ManualTab::BuildDirFilters() {
  auto* dirs_page = new QWidget(filter_pages);
  auto* dirs_grid = new QGridLayout(dirs_page);
  dirs_grid->setContentsMargins(6, 6, 6, 4);
  dirs_grid->setVerticalSpacing(4);
  include_dirs = Edit("IncDirMaskEdit1", dirs_page);
  include_dirs->setToolTip(QStringLiteral("Process only these directories (masks, comma separated)"));
  exclude_dirs = Edit("ExcDirMaskEdit1", dirs_page);
  exclude_dirs->setToolTip(QStringLiteral("Skip these directories (masks or relative paths)"));
  dirs_grid->addWidget(new QLabel(QStringLiteral("Include dirs"), dirs_page), 0, 0);
  dirs_grid->addWidget(include_dirs, 0, 1, 1, 2);
  dirs_grid->addWidget(new QLabel(QStringLiteral("Exclude dirs"), dirs_page), 1, 0);
  dirs_grid->addWidget(exclude_dirs, 1, 1, 1, 2);
  new_dirs_only = CheckBox("NewDirsOnlyCBox1", "New dirs only", dirs_page);
  existing_dirs_only = CheckBox("ExistDirsOnlyCBox1", "Existing dirs only", dirs_page);
  show_hidden_dirs = CheckBox("ShowHidSysDirCBox1", "Show hidden/sys dirs.", dirs_page);
  dirs_grid->addWidget(new_dirs_only, 2, 0);
  dirs_grid->addWidget(existing_dirs_only, 2, 1);
  dirs_grid->addWidget(show_hidden_dirs, 3, 0, 1, 2);
  dirs_grid->setColumnStretch(2, 1);
  dirs_grid->setRowStretch(4, 1);
  return dirs_page;
}

QHBoxLayout* ManualTab::BuildButtons() {
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  preview_button = Button("MakeListButton1", "&Preview", "Make to-do list", this);
  execute_button = Button("ExecListButton1", "&Execute", "Process files in the to-do list", this);
  add_to_batch_button = new QToolButton(this);
  add_to_batch_button->setObjectName("Add2BatchButton1");
  add_to_batch_button->setText(QStringLiteral("&Add to Batch    "));
  add_to_batch_button->setToolTip(QStringLiteral("Add this job to the batch list"));
  add_to_batch_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // A click on the main part of the button and the menu's first action both run
  // Add2BatchButton1Click; the arrow opens the menu.
  add_to_batch_button->setPopupMode(QToolButton::MenuButtonPopup);
  add_to_batch_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  add_to_batch_menu = new QMenu(add_to_batch_button);
  add_to_batch_menu->setObjectName("Add2BatchPopupMenu1");
  add_to_batch_action = add_to_batch_menu->addAction(QStringLiteral("Add to Batch"));
  add_to_batch_action->setObjectName("mnAddtoBatch1");
  add_to_new_batch_action = add_to_batch_menu->addAction(QStringLiteral("Add to New Batch"));
  add_to_new_batch_action->setObjectName("mnAddtoNewBatch1");
  add_to_batch_button->setMenu(add_to_batch_menu);
  preview_to_batch = Button("ManPreview2BatchButton1", "Prw2Batch", nullptr, this);
  execute_to_batch = Button("ManExec2BatchButton1", "Exec2Batch", nullptr, this);
  reset_filters = Button("ResetFiltersButton1", "R", "Reset All Filters", this);
  reset_filters->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  reset_filters->setMaximumWidth(28);
  QFont strong = preview_button->font();
  strong.setBold(true);
  preview_button->setFont(strong);
  execute_button->setFont(strong);
  buttons->addWidget(preview_button);
  buttons->addWidget(execute_button);
  buttons->addWidget(add_to_batch_button);
  buttons->addWidget(preview_to_batch);
  buttons->addWidget(execute_to_batch);
  buttons->addStretch(1);
  buttons->addWidget(reset_filters);
  // Prw2Batch and Exec2Batch start hidden.
  preview_to_batch->hide();
  execute_to_batch->hide();
  return buttons;
}

// checkedId gives -1 when no radio is checked; that case counts as the first mode, so callers
// always get an index of 0 or more.
int ManualTab::ModeIndex() const {
  const int id = mode_buttons->checkedId();
  return id >= 0 ? id : 0;
}

// setChecked emits no clicked signal, so setting the mode from code does not run
// ModeRadioGroup1Click. The as-of row shows only for the mode whose letter is 'o'.
void ManualTab::SetModeIndex(int index) {
  if (QAbstractButton* button = mode_buttons->button(index)) button->setChecked(true);
  direction->setText(Q(model::ModeDirectionText(model::ModeLetter(index))));
  if (as_of_row != nullptr) as_of_row->setVisible(model::ModeLetter(index) == 'o');
}

void ManualTab::UpdateFilterFields() {
  date_from->setEnabled(date_filter->isChecked());
  date_to->setEnabled(date_filter->isChecked());
  size_from->setEnabled(size_filter->isChecked());
  size_to->setEnabled(size_filter->isChecked());
}

// A mode letter that ModeIndex does not know (result below 0) shows as the first mode. A format
// outside 0..6 selects no entry, because index -1 clears the combo. The folders are not set here.
void ManualTab::JobToControls(const model::JobSettings& job) {
  const int mode = model::ModeIndex(job.Mode);
  SetModeIndex(mode >= 0 ? mode : 0);
  include_files->setText(Q(job.IncludeFileMasks));
  exclude_files->setText(Q(job.ExcludeFileMasks));
  include_subdirs->setChecked(job.IncludeSubdirs);
  include_source_path->setChecked(job.IncludeSourcePath);
  date_filter->setChecked(job.DateFilter);
  date_from->setText(Q(job.DateFrom));
  date_to->setText(Q(job.DateTo));
  size_filter->setChecked(job.SizeFilter);
  size_from->setText(Q(job.SizeFromKB));
  size_to->setText(Q(job.SizeToKB));
  new_files_only->setChecked(job.NewFilesOnly);
  existing_files_only->setChecked(job.ExistingFilesOnly);
  keep_old_version->setChecked(job.KeepOldVersion);
  keep_in_new_dir->setChecked(job.KeepInNewDir);
  include_dirs->setText(Q(job.IncludeDirMasks));
  exclude_dirs->setText(Q(job.ExcludeDirMasks));
  new_dirs_only->setChecked(job.NewDirsOnly);
  existing_dirs_only->setChecked(job.ExistingDirsOnly);
  date_name_format->setCurrentIndex(job.DirDateNameFormat >= 0 && job.DirDateNameFormat <= 6 ? job.DirDateNameFormat
                                                                                                : -1);
  // The date and size fields are enabled to match the boxes just set, since an unchanged box emits
  // no toggled.
  UpdateFilterFields();
}

// The window also calls this on a copy of the job to compare the controls with the previewed plan.
// Dates and sizes are copied as typed, without parsing. With no format entry selected,
// DirDateNameFormat becomes 0.
void ManualTab::ControlsToJob(model::JobSettings* job) const {
  model::SelectMode(*job, model::ModeLetter(ModeIndex()));
  job->SourceDir = U(left->Folder());
  job->TargetDir = U(right->Folder());
  job->IncludeFileMasks = U(include_files->text());
  job->ExcludeFileMasks = U(exclude_files->text());
  job->IncludeSubdirs = include_subdirs->isChecked();
  job->IncludeSourcePath = include_source_path->isChecked();
  job->DateFilter = date_filter->isChecked();
  job->DateFrom = U(date_from->text());
  job->DateTo = U(date_to->text());
  job->SizeFilter = size_filter->isChecked();
  job->SizeFromKB = U(size_from->text());
  job->SizeToKB = U(size_to->text());
  job->NewFilesOnly = new_files_only->isChecked();
  job->ExistingFilesOnly = existing_files_only->isChecked();
  job->KeepOldVersion = keep_old_version->isChecked();
  job->KeepInNewDir = keep_in_new_dir->isChecked();
  job->IncludeDirMasks = U(include_dirs->text());
  job->ExcludeDirMasks = U(exclude_dirs->text());
  job->NewDirsOnly = new_dirs_only->isChecked();
  job->ExistingDirsOnly = existing_dirs_only->isChecked();
  job->DirDateNameFormat = date_name_format->currentIndex() >= 0 ? date_name_format->currentIndex() : 0;
}

// ---- Commands.

void ManualTab::Connect(WindowServices& window) {
  // Every command below goes through window_.
  window_ = &window;
  app::Session& s = window.session();
  connect(mode_buttons, &QButtonGroup::idClicked, this, &ManualTab::ModeRadioGroup1Click);
  connect(preview_button, &QPushButton::clicked, this, &ManualTab::MakeListButton1Click);
  // Moments are read from the target (right) folder; turning as-of on proposes the into folder
  // from the source (left) folder.
  connect(as_of_row->read_moments, &QToolButton::clicked, this,
          [this] { as_of_row->ReadMoments(window_->session(), U(right->Folder())); });
  connect(as_of_row->as_of, &QCheckBox::toggled, this, [this](bool on) {
    if (on) as_of_row->ProposeInto(U(left->Folder()));
  });
  connect(execute_button, &QPushButton::clicked, this, &ManualTab::ExecListButton1Click);
  connect(clear_button, &QPushButton::clicked, this, [this] { window_->ClearListButton1Click(true); });
  connect(swap_button, &QPushButton::clicked, this, &ManualTab::SwapDirButton1Click);
  connect(mkdir_button, &QPushButton::clicked, this, &ManualTab::MakeDirRightButton1Click);
  connect(left->browse, &QToolButton::clicked, this, &ManualTab::BrowseLeftBtn1Click);
  connect(right->browse, &QToolButton::clicked, this, &ManualTab::BrowseRightBtn1Click);
  connect(reset_filters, &QPushButton::clicked, this, &ManualTab::ResetFiltersButton1Click);
  // Pops the to-do list's context menu at a fixed offset from the window's top-left corner, never
  // while an operation runs.
  connect(todo_menu_button, &QPushButton::clicked, this, [this, &s] {
    if (!s.run.Busy) window_->todo_view()->context_menu()->popup(window_->frame()->frameGeometry().topLeft() + QPoint(220, 320));
  });
  // clicked fires only for the user's click, so JobToControls' setChecked does not redraw the
  // target preview.
  connect(include_source_path, &QCheckBox::clicked, this, [this] { window_->ShowTargetPreview(); });
  // The to-do list's lines show their POSIX paths (tooltip, status bar).
  ShowLinePosixPaths(window_->todo_view(), s, window_->frame()->findChild<QLabel*>(QStringLiteral("StatusPanel1")),
                     &window.settings().ShowLinuxPaths);
  // Each side's field is attached again here with the settings' ShowLinuxPaths. The loop also
  // wires each side's folder list, which exists only after AddLists.
  for (FolderSide* side : {left, right}) {
    // The option "Show Linux paths" chooses the form the field shows.
    side->field->Attach(s.drives, &window.settings().ShowLinuxPaths);
    // The side goes with the letter, so the not-ready path can reset that side's own list and
    // drive box.
    connect(side, &FolderSide::DriveChosen, this, [this, side](char letter) { DriveChosen(side, letter); });
    // A click in a folder list starts afresh: the to-do list is emptied
    // (never under a running operation).
    connect(side, &FolderSide::ListPressed, this, [this, &s] {
      if (!s.run.Busy) window_->ClearListButton1Click(false);
    });
    // The list's menu: "Explore Files" shows its folder in the file manager.
    side->dir_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* explore = new QAction(QStringLiteral("Explore Files"), side->dir_list);
    explore->setObjectName(side == left ? "mnExploreLeftFiles1" : "mnExploreRightFiles1");
    side->dir_list->addAction(explore);
    // The folder is read from the list when the action fires, not when the menu was built, and
    // passed after "/n,/e,".
    connect(explore, &QAction::triggered, this,
            [&s, side] { execute::RunProgram(s, "EXPLORER.EXE", "/n,/e," + side->dir_list->Directory()); });
  }
  // One box sets the hidden/system folder display of both lists at once.
  connect(show_hidden_dirs, &QCheckBox::toggled, this, [this](bool show) {
    left->dir_list->SetShowSysHid(show);
    right->dir_list->SetShowSysHid(show);
  });
  connect(add_to_batch_button, &QToolButton::clicked, this, &ManualTab::Add2BatchButton1Click);
  connect(add_to_batch_action, &QAction::triggered, this, &ManualTab::Add2BatchButton1Click);
  connect(add_to_new_batch_action, &QAction::triggered, this, &ManualTab::mnAddtoNewBatch1Click);
  connect(preview_to_batch, &QPushButton::clicked, this, &ManualTab::ManPreview2BatchButton1Click);
}

// The mode goes into the session's job at once, not only into the controls. The test tab's
// Bidirectional box then shows the job's value. The description from the quick-reference text goes
// to status panel 0 and the group's tooltip only while this tab is current; if none is found, an
// error box appears.
void ManualTab::ModeRadioGroup1Click(int index) {
  app::Session& s = window_->session();
  model::SelectMode(s.job, model::ModeLetter(index));
  SetModeIndex(index);
  window_->test_tab()->bidirectional->setChecked(s.job.Bidirectional);
  if (window_->page_control()->currentIndex() != WindowServices::kManualTab) return;
  std::string description;
  if (!model::ModeDescription(QuickReferenceText(), index, &description)) {
    app::ErrorBox(s, "?");
    return;
  }
  window_->host().SetStatus(0, description);
  mode_group->setToolTip(Q(description));
}

// The window's plan record is connected to this same click after it, so it records the inputs this
// preview used. ReadControls fills s.job from the job and option controls. In the 'o' mode with
// the as-of row active, the as-of preview runs instead.
void ManualTab::MakeListButton1Click() {
  app::Session& s = window_->session();
  // A running operation is asked about; the preview never starts then.
  if (s.run.Busy) {
    app::BusyQuestion(s);
    return;
  }
  window_->ReadControls(WindowServices::kJobControls | WindowServices::kOptionControls);
  if (model::ModeLetter(ModeIndex()) == 'o' && as_of_row->active()) {
    PreviewAsOf();
    return;
  }
  // Set for each ordinary preview; the as-of path returns before it.
  s.job.VersionMarker = '@';
  window_->host().SetBusyCursor(true);
  preview::RunPreview(s, s.job, true);
  window_->host().SetBusyCursor(false);
  // The cursor goes busy only around the preview itself.
  window_->host().RepaintList();
  // Options the preview switched off show as off.
  window_->JobToControls();
}

// The into folder is proposed from the job's source folder, then turned from its typed form into
// drive form. The preview gets the job's target folder, that into folder and the row's moment.
// Unlike the ordinary preview, the controls are not refilled afterwards.
void ManualTab::PreviewAsOf() {
  app::Session& s = window_->session();
  as_of_row->ProposeInto(s.job.SourceDir);
  const std::string into = app::TypedFolderToDriveForm(s.drives, as_of_row->into());
  window_->host().SetBusyCursor(true);
  preview::RunRestoreAsOfPreview(s, s.job.TargetDir, into, as_of_row->moment());
  window_->host().SetBusyCursor(false);
  window_->host().RepaintList();
}

void ManualTab::ExecListButton1Click() {
  // False means Cancel, or the list was just made again for the user to look over, so nothing runs
  // on this click.
  if (!window_->ConfirmPlanCurrent()) return;
  execute::Execute(window_->session(), execute::ExecSender::kExecuteButton, &window_->batch_state().power);
  // The folder lists show what the run made.
  left->RefreshLists();
  right->RefreshLists();
  window_->ShowPowerChecks();
  window_->host().RepaintList();
}

void ManualTab::SwapDirButton1Click() {
  // The old left folder is kept first, because the first set overwrites it. Both go through the
  // window's setters, so its own wiring runs.
  const QString old_left = left->Folder();
  window_->SetLeftFolder(right->Folder());
  window_->SetRightFolder(old_left);
}

void ManualTab::MakeDirRightButton1Click() {
  app::Session& s = window_->session();
  // The proposed name is the last part of the source. Example: "D:\Photos\" loses its backslash
  // and gives "Photos".
  const std::string source = sys::RemoveTrailingBackslash(U(left->Folder()));
  const std::string target = U(right->Folder());
  std::string name = sys::ExtractFileName(source);
  // A source of "D:" or "D:\" is a drive root: its length is 2 or 3 with ':' second, so "NewDir"
  // is proposed.
  if (name.empty() || (source.size() <= 3 && source.size() >= 2 && source[1] == ':')) name = "NewDir";
  // Cancelling the input box makes nothing.
  if (!app::InputBox(s, "Make new dir >", target, &name)) return;
  const std::string folder = sys::AddTrailingBackslash(target) + name;
  // Success is judged by the folder existing afterwards, not by this call's result.
  sys::ForceDirsLong(s.fs, folder);
  if (sys::DirExistsLong(s.fs, folder)) {
    window_->SetRightFolder(Q(folder));
  } else {
    app::ErrorBox(s, "Unable to create directory");
  }
}

// Example: letter 'E' gives root "E:\". When that drive is not ready, the side's list goes to the
// root of the program folder's drive, or to C when ProgramDir has no drive letter.
void ManualTab::DriveChosen(FolderSide* side, char letter) {
  app::Session& s = window_->session();
  const std::string root = std::string(1, letter) + ":\\";
  if (sys::DriveReady(s.drives, root)) {
    side->dir_list->SetDrive(letter);
    return;
  }
  app::ErrorBox(s, root + "  drive not ready !");
  // Back to the root of the program folder's drive.
  const std::string& program = s.locations.ProgramDir;
  const char home = program.size() >= 2 && program[1] == ':' ? program[0] : 'C';
  side->dir_list->SetDirectory(std::string(1, home) + ":\\");
  // The box takes the list's drive, or the home letter when the list reports 0.
  side->drive_box->SetDrive(side->dir_list->Drive() != 0 ? side->dir_list->Drive() : home);
}

void ManualTab::BrowseLeftBtn1Click() { BrowseSide(kBrowseLeftHint, left, &WindowServices::SetLeftFolder); }

void ManualTab::BrowseRightBtn1Click() { BrowseSide(kBrowseRightHint, right, &WindowServices::SetRightFolder); }

// set_folder picks SetLeftFolder or SetRightFolder for this side. An empty choice means cancelled
// and changes nothing. Any other choice empties the to-do list, even when the folder is not found
// and only the info box appears.
void ManualTab::BrowseSide(const char* hint, FolderSide* side, void (WindowServices::*set_folder)(const QString&)) {
  app::Session& s = window_->session();
  const std::string chosen = window_->BrowseDriveForm(QString::fromUtf8(hint), U(side->Folder()));
  if (chosen.empty()) return;
  if (sys::DirExistsLong(s.fs, chosen)) {
    (window_->*set_folder)(Q(chosen));
  } else {
    app::InfoBox(s, "Not ready: " + chosen);
  }
  window_->ClearListButton1Click(false);
}

// The job controls are read first, so masks and folders stay as typed; only the filter fields are
// reset in the job. The hidden/system folder setting turns on, then the controls show the job
// again.
void ManualTab::ResetFiltersButton1Click() {
  window_->ReadControls(WindowServices::kJobControls);
  model::ResetFilterFields(window_->session().job);
  window_->settings().ShowHidSysDirs = true;
  window_->JobToControls();
}

// ---- The batch buttons.

std::string ManualTab::BatchLine() {
  // The line is built from the folders as the fields show them, with the settings for special
  // folder substitution and drives by name.
  app::Session& s = window_->session();
  const app::Settings& settings = window_->settings();
  window_->ReadControls(WindowServices::kJobControls);
  preview::BatchLineSource source{U(left->Folder()), U(right->Folder()), settings.SubstSpecDirs,
                                  settings.DrivesByName};
  return preview::BuildBatchLine(s, s.job, &source);
}

void ManualTab::Add2BatchButton1Click() {
  const std::string line = BatchLine();
  window_->host().RepaintList();
  // The controls are filled from the job again after the line is built, as after a preview.
  window_->JobToControls();
  window_->page_control()->setCurrentIndex(WindowServices::kBatchTab);
  // The batch tab opens at the saved batch height before the line is appended to its editor.
  window_->SetTabAreaHeight(window_->settings().BatchHeight);
  window_->batch_tab()->editor->appendPlainText(Q(line));
}

void ManualTab::mnAddtoNewBatch1Click() {
  // A busy program keeps its list: nothing is added then either.
  if (window_->session().run.Busy) {
    app::BusyQuestion(window_->session());
    return;
  }
  // A new batch list is started first, so the line becomes its only one.
  window_->batch_tab()->NewBatchButton1Click(false);
  Add2BatchButton1Click();
}

void ManualTab::ManPreview2BatchButton1Click() {
  if (window_->session().run.Busy) {
    app::BusyQuestion(window_->session());
    return;
  }
  BatchTab* batch = window_->batch_tab();
  batch->NewBatchButton1Click(false);
  // The line goes into the batch state's lines, not into the editor widget; StateToEditor then
  // shows it, and the batch preview runs on that list.
  window_->batch_state().editor.lines.push_back(BatchLine());
  batch->StateToEditor();
  window_->JobToControls();
  batch->MakeBatchListBtn1Click();
}

}  // namespace korvu::ui
