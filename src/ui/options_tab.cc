/*
 * Builds the Options tab as three equal columns of option boxes plus a narrow column of buttons
 * and links, and copies the options between these controls and two records, the job settings and
 * the program settings. Load fills the controls and Store writes them back. Connect must run
 * before any command, because every handler goes through the `window_` pointer it stores. A user
 * click on any registered check box or combo box goes to OptionClicked. OptionClicked has the
 * window read all option controls into the records, then reacts to the one control that changed.
 */
#include "ui/options_tab.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/drives_report.h"
#include "app/elevation.h"
#include "batch/usage_log.h"
#include "ui/folder_field.h"
#include "ui/manual_tab.h"
#include "ui/qt_host.h"
#include "ui/simple_tabs.h"
#include "ui/todo_view.h"
#include "ui/widgets.h"
#include "ui/window_services.h"

namespace korvu::ui {

OptionsTab::OptionsTab(QWidget* parent) : QWidget(parent) {
  setObjectName("OptionsTab");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(6, 4, 6, 4);
  outer->setSpacing(8);

  // Makes one titled column and adds it to the row with stretch 1, so the three columns share the
  // width equally. It returns the column's layout for the boxes.
  const auto column = [this, outer](const char* title) {
    auto* group = new QGroupBox(QString::fromUtf8(title), this);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(1);
    outer->addWidget(group, 1);
    return layout;
  };
  // Each box made here is also added to `check_boxes`. Connect wires only the boxes in that list,
  // so a box added to the tab some other way would never reach OptionClicked.
  const auto check = [this](QVBoxLayout* layout, const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), this);
    box->setObjectName(name);
    layout->addWidget(box);
    check_boxes.push_back(box);
    return box;
  };
  // Like `check`, but the box has three states. It still goes into the QCheckBox list, so it gets
  // the same click wiring. Load and Store use its SetState/State rather than checked/unchecked.
  const auto tri = [this](QVBoxLayout* layout, const char* name, const char* caption) {
    auto* box = new TriStateCheckBox(QString::fromUtf8(caption), this);
    box->setObjectName(name);
    layout->addWidget(box);
    check_boxes.push_back(box);
    return box;
  };

  QVBoxLayout* preview = column("Preview");
  compare_content = check(preview, "CompFileContentCBox1", "Compare files by content");
  compare_content->setToolTip(QStringLiteral("Compare files of equal date and size by checksum"));
  make_empty_dirs = tri(preview, "MakeEmptyDirsCBox1", "Make empty dirs (gray=none)");
  del_non_empty_dirs = check(preview, "DelNonEmptyDirsMirrorCBox1", "Mirror: delete non-empty dirs");
  ignore_daylight = check(preview, "IgnoreNTFSDaylightCBox1", "Ignore 1 hour time difference");
  skip_long_paths = check(preview, "SkipLongPathsCBox1", "Skip too long paths");
  copy_sys_hidden = check(preview, "CopySysHiddenRoCBox1", "List system+hidden too");
  // The stretch keeps the boxes packed at the top of the column when the columns differ in height.
  preview->addStretch(1);

  QVBoxLayout* execute = column("Execute");
  use_recycle_bin = check(execute, "AllowUndoCBox1", "Use recycle bin");
  copy_attributes = check(execute, "CopyFileAttribCBox1", "Copy file attributes");
  verify_copy = check(execute, "VerifyCopyCBox1", "Verify copied files");
  win_copy_method = check(execute, "WinCopyMethodCBox1", "Win native copy method");
  set_creation_date = check(execute, "SetNTCreationDateCBox1", "Set NT Creation dates");
  exact_file_times = check(execute, "ExactFileTimesCBox1", "Exact file times");
  exact_file_times->setToolTip(
      QStringLiteral("Copies keep the source's modification time to the nanosecond (off: two-second DOS form)"));
  quiet_mode = tri(execute, "QuietModeCBox1", "Quiet mode (grayed=max)");
  execute->addStretch(1);

  QVBoxLayout* other = column("Other");
  make_report = check(other, "MakeReportCBox1", "Make Report");
  subst_spec_dirs = check(other, "SubstSpecDirsCBox1", "Substitute Special dirs");
  drives_by_name = check(other, "DrivesByNameCBox1", "Specify Drives by name");
  check_update = check(other, "CheckUpdateCBox1", "Check for new version");
  list_scrollers = check(other, "ListScrollersCBox1", "Scrollbars in lists");
  show_linux_paths = check(other, "ShowLinuxPathsCBox1", "Show Linux paths");
  show_linux_paths->setToolTip(QStringLiteral("Show folder fields as /home/... rather than C:\\home\\..."));
  // Store saves the item's index as `settings.HideSimpleBackup`, so the order of these three items
  // is the stored value (0-2).
  show_modes = new QComboBox(this);
  show_modes->setObjectName("ShowModesComboBox1");
  show_modes->addItems({QStringLiteral("Show Modes - ALL"), QStringLiteral("Show Manual & Batch only"),
                        QStringLiteral("Show Simple Modes only")});
  // Store saves the index as `settings.SaveLastExecDate`, so the item order defines levels 0-2.
  // OptionClicked passes any level above 0 on to the batch state.
  usage_log = new QComboBox(this);
  usage_log->setObjectName("SaveLastExecDateComboBox1");
  usage_log->addItems({QStringLiteral("Log batch use date OFF"), QStringLiteral("Log batch use date ON"),
                       QStringLiteral("Run all overdue batch ON")});
  usage_log->setToolTip(QStringLiteral("Log batch usage+ remind overdue jobs"));
  // Only these two combo boxes are wired to OptionClicked by Connect.
  combo_boxes = {show_modes, usage_log};
  other->addWidget(show_modes);
  other->addWidget(usage_log);
  other->addStretch(1);

  // Stretch 0: the button column takes only the width it needs and leaves the rest to the option
  // columns.
  outer->addLayout(BuildButtons(), 0);
}

QVBoxLayout* OptionsTab::BuildButtons() {
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(3);
  default_backup_button = new QPushButton(QStringLiteral("Default Backup location"), this);
  default_backup_button->setObjectName("SetDefaultBackupDirButton1");
  save_button = new QPushButton(QStringLiteral("Save Options"), this);
  save_button->setObjectName("SaveOptionsButton1");
  font_button = new QPushButton(QStringLiteral("Font"), this);
  font_button->setObjectName("FontButton1");
  admin_button = new QPushButton(QStringLiteral("Admin"), this);
  admin_button->setObjectName("ElevateButton1");
  admin_button->setToolTip(QStringLiteral("Start Korvu as Admin (elevated)"));
  admin_button->hide();
  for (QPushButton* b : {default_backup_button, save_button, font_button, admin_button}) buttons->addWidget(b);
  more_options = new QLabel(QStringLiteral("<a href=\"more\">More Options</a>"), this);
  more_options->setObjectName("MoreOptionsLabel1");
  check_now = new QLabel(QStringLiteral("Check for update <a href=\"now\">now</a>"), this);
  check_now->setObjectName("CheckpdateLabel1");
  buttons->addWidget(more_options);
  buttons->addWidget(check_now);
  buttons->addStretch(1);
  return buttons;
}

// Options the window shows in this tab come from the job record; program-wide ones come from the
// settings record.
void OptionsTab::Load(const model::JobSettings& job, const app::Settings& settings) {
  compare_content->setChecked(job.CompareFileContent);
  make_empty_dirs->SetState(job.MakeEmptyDirs);
  del_non_empty_dirs->setChecked(job.DelNonEmptyDirsMir);
  ignore_daylight->setChecked(job.IgnoreNTFSDaylight);
  skip_long_paths->setChecked(job.SkipLongPaths);
  copy_sys_hidden->setChecked(job.CopySysHidden);
  use_recycle_bin->setChecked(job.UseRecycleBin);
  copy_attributes->setChecked(job.CopyFileAttrib);
  verify_copy->setChecked(job.VerifyCopy);
  win_copy_method->setChecked(job.WinCopyMethod);
  set_creation_date->setChecked(job.SetNTCreationDate);
  exact_file_times->setChecked(job.ExactFileTimes);
  quiet_mode->SetState(job.QuietMode);
  make_report->setChecked(job.MakeReport);
  subst_spec_dirs->setChecked(settings.SubstSpecDirs);
  drives_by_name->setChecked(settings.DrivesByName);
  check_update->setChecked(settings.CheckUpdate);
  list_scrollers->setChecked(settings.ListScrollers);
  show_linux_paths->setChecked(settings.ShowLinuxPaths);
  // A stored value outside 0-2 becomes index -1, which leaves the combo box with no item selected.
  // For example, HideSimpleBackup 5 shows no item, and a later Store then writes -1 back.
  show_modes->setCurrentIndex(settings.HideSimpleBackup >= 0 && settings.HideSimpleBackup <= 2 ? settings.HideSimpleBackup
                                                                                               : -1);
  usage_log->setCurrentIndex(settings.SaveLastExecDate >= 0 && settings.SaveLastExecDate <= 2 ? settings.SaveLastExecDate
                                                                                              : -1);
}

// This mirrors Load field by field. A combo box with no selection is stored as -1.
void OptionsTab::Store(model::JobSettings* job, app::Settings* settings) const {
  job->CompareFileContent = compare_content->isChecked();
  job->MakeEmptyDirs = make_empty_dirs->State();
  job->DelNonEmptyDirsMir = del_non_empty_dirs->isChecked();
  job->IgnoreNTFSDaylight = ignore_daylight->isChecked();
  job->SkipLongPaths = skip_long_paths->isChecked();
  job->CopySysHidden = copy_sys_hidden->isChecked();
  job->UseRecycleBin = use_recycle_bin->isChecked();
  job->CopyFileAttrib = copy_attributes->isChecked();
  job->VerifyCopy = verify_copy->isChecked();
  job->WinCopyMethod = win_copy_method->isChecked();
  job->SetNTCreationDate = set_creation_date->isChecked();
  job->ExactFileTimes = exact_file_times->isChecked();
  job->QuietMode = quiet_mode->State();
  job->MakeReport = make_report->isChecked();
  settings->SubstSpecDirs = subst_spec_dirs->isChecked();
  settings->DrivesByName = drives_by_name->isChecked();
  settings->CheckUpdate = check_update->isChecked();
  settings->ListScrollers = list_scrollers->isChecked();
  settings->ShowLinuxPaths = show_linux_paths->isChecked();
  settings->HideSimpleBackup = show_modes->currentIndex();
  settings->SaveLastExecDate = usage_log->currentIndex();
}

// ---- Commands.

void OptionsTab::Connect(WindowServices& window) {
  // This pointer must be set before any signal can fire, since every handler below uses it.
  window_ = &window;
  for (QCheckBox* box : check_boxes) {
    // `clicked` and `activated` fire only on user action. Load's setChecked and setCurrentIndex
    // calls therefore do not run OptionClicked.
    connect(box, &QCheckBox::clicked, this, [this, box] { OptionClicked(box); });
  }
  for (QComboBox* box : combo_boxes) {
    connect(box, &QComboBox::activated, this, [this, box] { OptionClicked(box); });
  }
  connect(save_button, &QPushButton::clicked, this, &OptionsTab::SaveOptionsButton1Click);
  connect(default_backup_button, &QPushButton::clicked, this, &OptionsTab::SetDefaultBackupDirButton1Click);
  connect(font_button, &QPushButton::clicked, this, &OptionsTab::FontButton1Click);
  // Starts the program again through pkexec with the current batch list and
  // closes this one, whether or not the elevated start worked.
  connect(admin_button, &QPushButton::clicked, this, [this] {
    app::RestartElevated(window_->session(), U(QCoreApplication::applicationFilePath()));
    window_->frame()->close();
  });
}

// Re-tidies all six folder fields: source and target of the simple backup and simple sync tabs,
// and both sides of the Manual tab. Each then shows its folder in the form the "Show Linux paths"
// setting now chooses.
void OptionsTab::ShowFolderFields() {
  for (SimpleTab* tab : {window_->simple_backup_tab(), window_->simple_sync_tab()}) {
    tab->source_field->Tidy();
    tab->target_field->Tidy();
  }
  for (FolderSide* side : {window_->manual_tab()->left, window_->manual_tab()->right}) side->field->Tidy();
}

// Every branch tests the records after ReadControls, so each one sees the value the click just
// set.
void OptionsTab::OptionClicked(QObject* sender) {
  app::Session& s = window_->session();
  app::Settings& settings = window_->settings();
  // The old level must be taken before ReadControls overwrites it. Without it, the usage_log
  // branch could not tell whether the level really changed.
  const int old_level = settings.SaveLastExecDate;
  window_->ReadControls(WindowServices::kOptionControls);
  // The notice appears only when the box was just checked. Unchecking it shows nothing.
  if (sender == compare_content && s.job.CompareFileContent) {
    app::InfoBox(s, kCompareContentNotice);
  } else if (sender == skip_long_paths && !s.job.SkipLongPaths && !s.job.WinCopyMethod) {
    app::InfoBox(s, "To use too long paths, enable [x] " + U(win_copy_method->text()));
  } else if (sender == show_linux_paths) {
    ShowFolderFields();
  } else if (sender == make_report) {
    // The report page is shown or hidden together with the "Make Report" option.
    window_->page_control()->setTabVisible(WindowServices::kReportTab, s.job.MakeReport);
  } else if (sender == list_scrollers) {
    window_->ApplyListScrollers();
  } else if (sender == show_modes) {
    window_->ApplyTabVisibility();
  } else if (sender == usage_log && settings.SaveLastExecDate != old_level) {
    batch::BatchState& state = window_->batch_state();
    state.SaveLastExecDate = settings.SaveLastExecDate > 0 ? settings.SaveLastExecDate : 0;
    batch::ListUsageDetails(s, state.SaveLastExecDate);
    window_->host().RepaintList();
  }
}

// Besides this tab's options and the window controls, two values shown on other tabs are kept in
// the settings record. They are copied in here so that they are saved as well.
void OptionsTab::SaveOptionsButton1Click() {
  app::Settings& settings = window_->settings();
  window_->ReadControls(WindowServices::kOptionControls | WindowServices::kWindowControls);
  settings.ShowHidSysDirs = window_->manual_tab()->show_hidden_dirs->isChecked();
  settings.SimpleIncSrcPath = window_->simple_backup_tab()->include_source_path->isChecked();
  app::SaveOptions(window_->session(), settings);
}

// An empty choice means the browser was cancelled, and nothing changes. The controls are read
// first, so SetDefaultBackupDir gets the current settings. Only when it succeeds do the Manual
// tab's right side and the simple backup target show `s.locations.BackupDir`.
void OptionsTab::SetDefaultBackupDirButton1Click() {
  app::Session& s = window_->session();
  window_->host().SetStatus(0, "");
  const std::string chosen = window_->BrowseDriveForm(
      QStringLiteral("Set/ Create default Backup directory (x:\\BACKUP preferred)"), s.locations.BackupDir);
  if (chosen.empty()) return;
  window_->ReadControls(WindowServices::kOptionControls | WindowServices::kWindowControls);
  if (!app::SetDefaultBackupDir(s, window_->settings(), chosen)) return;
  window_->SetRightFolder(Q(s.locations.BackupDir));
  window_->simple_backup_tab()->target_field->Show(s.locations.BackupDir);
}

// The font dialog starts from the to-do list's current font. Cancelling leaves the font as it is.
void OptionsTab::FontButton1Click() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, window_->todo_view()->font(), window_->frame());
  if (!ok) return;
  window_->ApplyFont(chosen);
  // With Altlook above 1, the ready drives are listed again after the new font has been applied.
  if (window_->session().job.Altlook > 1) app::ListReadyDrives(window_->session());
}

}  // namespace korvu::ui
