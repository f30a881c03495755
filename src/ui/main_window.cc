#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <unistd.h>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/desktop_icon.h"
#include "app/drives_report.h"
#include "app/elevation.h"
#include "app/report.h"
#include "batch/batch_commands.h"
#include "batch/usage_log.h"
#include "execute/copy.h"
#include "execute/execute.h"
#include "execute/launch.h"
#include "execute/power.h"
#include "preview/batch_line_builder.h"
#include "preview/preview.h"
#include "sys/drive_names.h"
#include "sys/encoding.h"
#include "sys/paths.h"
#include "sys/special_folders.h"
#include "sys/text.h"
#include "sys/utf.h"
#include "ui/application.h"
#include "ui/batch_tab.h"
#include "ui/help_tab.h"
#include "ui/dir_list.h"
#include "ui/drive_combo.h"
#include "ui/manual_tab.h"
#include "ui/options_tab.h"
#include "ui/qt_host.h"
#include "ui/quick_reference.h"
#include "ui/report_tab.h"
#include "ui/simple_tabs.h"
#include "ui/todo_model.h"
#include "ui/todo_view.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

constexpr const char* kTabCaptions[8] = {"Simple back ", "Simple sync ", "Manual  ", "Batch   ",
                                         "Options ",     "Report ",      "Help  ",   "Test "};

// How long the busy note shows when a tab change is refused.
constexpr int kBusyNoteMs = 1500;

// The to-do list's default font: fixed pitch ("Courier New" where it exists,
// else the desktop's fixed-pitch font).
QFont DefaultListFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(10);
  return font;
}

bool Ctrl(const QKeyEvent* event) {
  return (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
}

}  // namespace

MainWindow::MainWindow(app::Session& session, QtHost& host, QWidget* parent)
    : QMainWindow(parent), s_(session), host_(host) {
  setObjectName("BackupForm");
  setWindowTitle(QString::fromUtf8(kDesignCaption));
  todo_model_ = new TodoListModel(s_.todo, this);
  BuildLayout();
  BuildActionMenu();
  ConnectCommands();

  HostWidgets widgets;
  widgets.window = this;
  for (int i = 0; i < 3; ++i) widgets.status[i] = status_[i];
  widgets.progress = progress_;
  widgets.todo_panel = todo_panel_;
  widgets.break_button = break_button_;
  widgets.todo_model = todo_model_;
  widgets.sync_report = [this] { SyncReport(); };
  widgets.show_report_tab = [this] { ShowReportTab(); };
  widgets.on_pump = [this] { ShowEditorLine(); };
  host_.Attach(widgets);

  browse_folder = [this](const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
  };

  // The window sees every key before its controls, and takes the files
  // and folders dropped on any of them.
  qApp->installEventFilter(this);
  setAcceptDrops(true);
  Application::SetErrorHandler([this](const std::string& message) { ApplicationException(message); });
  todo_view_->SetExploreFallback([this](bool right) { return ExploreFallback(right); });

  // Size: at least 10/16 of the screen high, as wide as the Manual tab
  // needs.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize available = screen != nullptr ? screen->availableSize() : QSize(1280, 900);
  const int height = std::max(available.height() * 10 / 16, 560);
  const int width = std::min(std::max(manual_->sizeHint().width() + 12, 960), available.width());
  resize(width, height);
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());

  pages_->setCurrentIndex(kManualTab);
  manual_->filter_pages->setCurrentIndex(0);
  break_button_->hide();
  pages_->setTabVisible(kTestTab, false);
  pages_->setTabVisible(kReportTab, false);
  help_->LoadQuickReference();
}

std::string MainWindow::ManualPage(std::string_view topic) const {
  const std::string dir =
      startup_.manual_dir.empty() ? s_.locations.ProgramDir + "\\docs\\manual" : startup_.manual_dir;
  return dir + "\\" + std::string(topic);
}

std::string MainWindow::ProgramFile() const {
  return s_.locations.ProgramDir + "\\" + U(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

std::string_view MainWindow::ManualTopic(int tab) {
  switch (tab) {
    case kSimpleBackTab:
      return "interface\\tab_back.html";
    case kSimpleSyncTab:
      return "interface\\tab_sync.html";
    case kManualTab:
      return "interface\\tab_manual.html";
    case kBatchTab:
      return "interface\\tab_batch.html";
    case kOptionsTab:
      return "interface\\tab_options.html";
    case kReportTab:
      return "interface\\tab_report.html";
    default:
      return "intro\\welcome.html";
  }
}

MainWindow::~MainWindow() {
  Application::SetErrorHandler({});
  qApp->removeEventFilter(this);
}

void MainWindow::BuildLayout() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  progress_ = new QProgressBar(central);
  progress_->setObjectName("ProgressBar1");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(6);
  layout->addWidget(progress_);

  splitter_ = new QSplitter(Qt::Vertical, central);
  splitter_->setObjectName("Splitter1");
  splitter_->setHandleWidth(3);
  splitter_->setChildrenCollapsible(false);
  splitter_->installEventFilter(this);
  layout->addWidget(splitter_, 1);

  pages_ = new PageControl(splitter_);
  pages_->setObjectName("PageControl1");
  simple_backup_ = new SimpleTab(true, pages_);
  simple_sync_ = new SimpleTab(false, pages_);
  manual_ = new ManualTab(pages_);
  manual_->left->AddLists(s_.fs, s_.drives);
  manual_->right->AddLists(s_.fs, s_.drives);
  manual_->left->drive_box->setObjectName("AMHDrvComboBoxL");
  manual_->left->dir_list->setObjectName("DirListBoxL");
  manual_->right->drive_box->setObjectName("AMHDrvComboBoxR");
  manual_->right->dir_list->setObjectName("DirListBoxR");
  batch_ = new BatchTab(pages_);
  options_ = new OptionsTab(pages_);
  report_ = new ReportTab(s_.report.lines, pages_);
  help_ = new HelpTab(pages_);
  test_ = new TestTab(pages_);
  QWidget* tabs[8] = {simple_backup_, simple_sync_, manual_, batch_, options_, report_, help_, test_};
  for (int i = 0; i < 8; ++i) pages_->addTab(tabs[i], QString::fromUtf8(kTabCaptions[i]));
  pages_->page_tab_bar()->refuse_change = [this] { return RefuseTabChange(); };

  action_button_ = new QToolButton(pages_);
  action_button_->setObjectName("ActionMenuBitBtn1");
  action_button_->setText(QStringLiteral("\u2630"));
  action_button_->setToolTip(QStringLiteral("Action menu"));
  action_button_->setAutoRaise(true);
  pages_->setCornerWidget(action_button_, Qt::TopRightCorner);

  todo_panel_ = new QFrame(splitter_);
  todo_panel_->setObjectName("TodoPanel1");
  todo_panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  todo_panel_->setAutoFillBackground(true);
  auto* panel_layout = new QVBoxLayout(todo_panel_);
  panel_layout->setContentsMargins(5, 5, 5, 5);
  todo_view_ = new TodoListView(s_, todo_model_, todo_panel_);
  todo_view_->setFont(DefaultListFont());
  panel_layout->addWidget(todo_view_);
  break_button_ = new QPushButton(QStringLiteral("Break"), todo_panel_);
  break_button_->setObjectName("BreakButton1");
  break_button_->setToolTip(QStringLiteral("Click to Break or use Esc key"));
  break_button_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(160, 0, 0); font-weight: bold; }"));
  break_button_->adjustSize();
  break_button_->move(6, 6);

  splitter_->addWidget(pages_);
  splitter_->addWidget(todo_panel_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(central);

  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar1");
  for (int i = 0; i < 3; ++i) {
    status_[i] = new StatusPanel(bar);
    status_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
  }
  status_[0]->setFixedWidth(320);
  bar->addWidget(status_[0], 0);
  bar->addWidget(status_[1], 1);
  bar->addWidget(status_[2], 0);
  status_[2]->hide();
}

void MainWindow::BuildActionMenu() {
  action_menu_ = new QMenu(this);
  action_menu_->setObjectName("ActionPopupMenu1");
  QAction* break_action = action_menu_->addAction(QStringLiteral("Break Operation"));
  break_action->setObjectName("mnBreakOperation1");
  connect(break_action, &QAction::triggered, this, &MainWindow::BreakButton1Click);
  action_menu_->addSeparator();
  QAction* save_report = action_menu_->addAction(QStringLiteral("Save Report ..."));
  save_report->setObjectName("SaveReport1");
  connect(save_report, &QAction::triggered, report_->save_action, &QAction::trigger);
  QAction* drives = action_menu_->addAction(QStringLiteral("Drives Properties"));
  drives->setObjectName("mnDrivesProperties1");
  connect(drives, &QAction::triggered, this, [this] {
    if (!s_.run.Busy) app::ListReadyDrives(s_);
  });
  action_menu_->addSeparator();
  sleep_action_ = action_menu_->addAction(QStringLiteral("Sleep PC when done on/off"));
  sleep_action_->setObjectName("mnSleepPCwhenDone1");
  sleep_action_->setCheckable(true);
  connect(sleep_action_, &QAction::triggered, this, [this] {
    execute::ToggleSleepWhenDone(s_, batch_state_.power);
    sleep_action_->setChecked(batch_state_.power.mnSleepPCwhenDone1);
  });
  shutdown_action_ = action_menu_->addAction(QStringLiteral("Shutdown when done on/off"));
  shutdown_action_->setObjectName("mnShutDownPC1");
  shutdown_action_->setCheckable(true);
  connect(shutdown_action_, &QAction::triggered, this, [this] {
    execute::ToggleShutDownWhenDone(s_, batch_state_.power);
    shutdown_action_->setChecked(batch_state_.power.mnShutDownPC1);
  });
  action_menu_->addSeparator();
  QMenu* advanced = action_menu_->addMenu(QStringLiteral("Advanced"));
  advanced->setObjectName("mnAdvanced1");
  QAction* debugging = advanced->addAction(QStringLiteral("View Debugging Data"));
  debugging->setObjectName("mnViewDebuggingData1");
  connect(debugging, &QAction::triggered, this, [this] {
    app::ClearReport(s_);
    pages_->setTabVisible(kReportTab, true);
    pages_->setCurrentIndex(kReportTab);
    for (const std::string& line : sys::SplitLines(sys::SystemInfoText(s_.drives))) s_.report.lines.push_back(line);
    s_.report.lines.push_back("ExeDiR=" + s_.locations.ProgramDir);
    s_.report.lines.push_back("DEF_BAK_DIR=" + s_.locations.BackupDir);
    s_.report.lines.push_back("BATCH_DIR=" + s_.locations.BatchDir);
    s_.report.lines.push_back("AltLook=" + std::to_string(s_.job.Altlook));
    s_.report.lines.push_back("QuietMode=" + std::to_string(s_.job.QuietMode));
    s_.report.lines.push_back(U(help_->version_label->text()));
    SyncReport();
  });
  QAction* view_ini = advanced->addAction(QStringLiteral("View INI file"));
  view_ini->setObjectName("mnViewINIfile1");
  connect(view_ini, &QAction::triggered, this,
          [this] { execute::OpenWithShell(s_, s_.locations.SettingsFile); });
  // The copy of the program that asks for no elevation; enabled at first
  // activation when the program runs with administrator rights.
  korvua_action_ = advanced->addAction(QStringLiteral("Make non elevated KorvuA"));
  korvua_action_->setObjectName("mnMakenonelevatedKorvuA1");
  korvua_action_->setEnabled(false);
  connect(korvua_action_, &QAction::triggered, this, [this] {
    if (app::MakeNonElevatedCopy(s_, ProgramFile()) == 1) app::ClearTodoList(s_);
    host_.RepaintList();
  });
  desktop_icon_action_ = advanced->addAction(QStringLiteral("Make Desktop Icon"));
  desktop_icon_action_->setObjectName("mnDesktopIcon1");
  connect(desktop_icon_action_, &QAction::triggered, this, [this] {
    const sys::Error err = app::MakeDesktopIcon(s_, U(QCoreApplication::applicationFilePath()));
    // The command tells nothing when it works; a failure is worth a box.
    if (err != 0) app::ErrorBox(s_, "Unable to save !\r\n\r\n" + execute::SystemErrorText(err));
  });
  // The action menu opens at the mouse, 150 pixels to the left; it stays
  // reachable while an operation runs (it holds "Break Operation").
  connect(action_button_, &QToolButton::clicked, this,
          [this] { action_menu_->popup(QCursor::pos() - QPoint(150, 0)); });
}

void MainWindow::ConnectCommands() {
  connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::PageControl1Change);
  connect(splitter_, &QSplitter::splitterMoved, this, [this](int pos, int) {
    // Dragged to the very top: back to the standard height.
    if (pos < pages_->tabBar()->height() + 8) SetTabAreaHeight(kTabAreaHeight);
    if (pages_->currentIndex() == kBatchTab) settings_.BatchHeight = TabAreaHeight();
    FormResize();
    todo_view_->viewport()->update();
  });
  connect(break_button_, &QPushButton::clicked, this, &MainWindow::BreakButton1Click);

  // Manual tab.
  connect(manual_->mode_buttons, &QButtonGroup::idClicked, this, &MainWindow::ModeRadioGroup1Click);
  connect(manual_->preview_button, &QPushButton::clicked, this, &MainWindow::MakeListButton1Click);
  connect(manual_->execute_button, &QPushButton::clicked, this, &MainWindow::ExecListButton1Click);
  connect(manual_->clear_button, &QPushButton::clicked, this, [this] { ClearListButton1Click(true); });
  connect(manual_->swap_button, &QPushButton::clicked, this, &MainWindow::SwapDirButton1Click);
  connect(manual_->mkdir_button, &QPushButton::clicked, this, &MainWindow::MakeDirRightButton1Click);
  connect(manual_->left->browse, &QToolButton::clicked, this, &MainWindow::BrowseLeftBtn1Click);
  connect(manual_->right->browse, &QToolButton::clicked, this, &MainWindow::BrowseRightBtn1Click);
  connect(manual_->reset_filters, &QPushButton::clicked, this, &MainWindow::ResetFiltersButton1Click);
  connect(manual_->todo_menu_button, &QPushButton::clicked, this, [this] {
    if (!s_.run.Busy) todo_view_->context_menu()->popup(frameGeometry().topLeft() + QPoint(220, 320));
  });
  connect(manual_->include_source_path, &QCheckBox::clicked, this, &MainWindow::ShowTargetPreview);
  for (FolderSide* side : {manual_->left, manual_->right}) {
    connect(side, &FolderSide::DriveChosen, this, [this, side](char letter) { DriveChosen(side, letter); });
    // A click in a folder list starts afresh: the to-do list is emptied
    // (never under a running operation).
    connect(side, &FolderSide::ListPressed, this, [this] {
      if (!s_.run.Busy) ClearListButton1Click(false);
    });
    // The list's menu: "Explore Files" shows its folder in the file manager.
    side->dir_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* explore = new QAction(QStringLiteral("Explore Files"), side->dir_list);
    explore->setObjectName(side == manual_->left ? "mnExploreLeftFiles1" : "mnExploreRightFiles1");
    side->dir_list->addAction(explore);
    connect(explore, &QAction::triggered, this, [this, side] {
      execute::RunProgram(s_, "EXPLORER.EXE", "/n,/e," + side->dir_list->Directory());
    });
  }
  connect(manual_->show_hidden_dirs, &QCheckBox::toggled, this, [this](bool show) {
    manual_->left->dir_list->SetShowSysHid(show);
    manual_->right->dir_list->SetShowSysHid(show);
  });
  connect(manual_->left, &FolderSide::FolderChanged, this, [this](const QString& folder) {
    test_->left_path->setText(folder);
    ShowTargetPreview();
  });
  connect(manual_->right, &FolderSide::FolderChanged, this, [this](const QString& folder) {
    test_->right_path->setText(folder);
    ShowTargetPreview();
  });
  connect(manual_->add_to_batch_button, &QToolButton::clicked, this, &MainWindow::Add2BatchButton1Click);
  connect(manual_->add_to_batch_action, &QAction::triggered, this, &MainWindow::Add2BatchButton1Click);
  connect(manual_->add_to_new_batch_action, &QAction::triggered, this, &MainWindow::mnAddtoNewBatch1Click);
  connect(manual_->preview_to_batch, &QPushButton::clicked, this, &MainWindow::ManPreview2BatchButton1Click);
  connect(manual_->execute_to_batch, &QPushButton::clicked, this, &MainWindow::ExecBatchListBtn1Click);

  // Options tab: every click stores the controls into the records.
  for (QCheckBox* box : options_->check_boxes) {
    connect(box, &QCheckBox::clicked, this, [this, box] { OptionClicked(box); });
  }
  for (QComboBox* box : options_->combo_boxes) {
    connect(box, &QComboBox::activated, this, [this, box] { OptionClicked(box); });
  }
  connect(options_->save_button, &QPushButton::clicked, this, &MainWindow::SaveOptionsButton1Click);
  connect(options_->default_backup_button, &QPushButton::clicked, this,
          &MainWindow::SetDefaultBackupDirButton1Click);
  connect(options_->font_button, &QPushButton::clicked, this, &MainWindow::FontButton1Click);
  // Starts the program again through pkexec with the current batch list and
  // closes this one, whether or not the elevated start worked.
  connect(options_->admin_button, &QPushButton::clicked, this, [this] {
    app::RestartElevated(s_, U(QCoreApplication::applicationFilePath()));
    close();
  });
  connect(options_->more_options, &QLabel::linkActivated, this, [this] { report_->size_button->click(); });

  // Test tab.
  for (QCheckBox* box : {test_->subtract_1h, test_->compare_size, static_cast<QCheckBox*>(test_->del_source),
                         test_->ask_before}) {
    connect(box, &QCheckBox::clicked, this, [this] { TestTabToJob(); });
  }
  connect(test_->version_marker, &QLineEdit::textEdited, this, [this] { TestTabToJob(); });
  connect(test_->fill_drives, &QPushButton::clicked, this, [this] {
    batch_state_.drive_names = sys::FillDriveNameTable(s_.drives);
    test_->drives->clear();
    for (const std::string& entry : batch_state_.drive_names) test_->drives->addItem(Q(entry));
  });
  connect(test_->reload_help, &QPushButton::clicked, help_, &HelpTab::LoadQuickReference);

  // Report tab.
  connect(report_->menu_button, &QPushButton::clicked, this,
          [this] { report_->menu->popup(frameGeometry().topLeft() + QPoint(40, 90)); });
  connect(report_->size_button, &QPushButton::clicked, this, [this] {
    const int client_bottom = centralWidget()->height();
    if (TabAreaHeight() < client_bottom - 100) {
      SetTabAreaHeight(centralWidget()->height() - 38);
    } else {
      SetTabAreaHeight(kTabAreaHeight);
    }
  });
  connect(report_->clear_action, &QAction::triggered, this, [this] {
    app::ClearReport(s_);
    SyncReport();
  });
  connect(report_->copy_action, &QAction::triggered, this, [this] {
    std::string text;
    for (size_t i = 0; i < s_.report.lines.size(); ++i) {
      if (i > 0) text += "\r\n";
      text += s_.report.lines[i];
    }
    QGuiApplication::clipboard()->setText(Q(text));
  });
  connect(report_->save_action, &QAction::triggered, this, [this] {
    std::string start_posix;
    const std::string proposed = app::ProposedReportFileName(s_);
    s_.drives.ToPosix(proposed, &start_posix);
    QString filter = QStringLiteral("Text files (save as ANSI)  (*.txt)");
    const QString chosen = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Report"), Q(start_posix),
        QStringLiteral("Text files (save as ANSI)  (*.txt);;Text files (save as Unicode)  (*.txt);;All files (*.*)"),
        &filter);
    if (chosen.isEmpty()) return;
    QString path = chosen;
    if (!path.contains(QLatin1Char('.'), Qt::CaseSensitive) || QFileInfo(path).suffix().isEmpty()) {
      path += QStringLiteral(".txt");
    }
    app::SaveReport(s_, s_.drives.ToDriveForm(U(path)), filter.contains(QStringLiteral("Unicode")));
  });
  connect(report_->open_action, &QAction::triggered, this, [this] {
    std::string dir_posix;
    s_.drives.ToPosix(batch_files_.dir.empty() ? s_.locations.BatchDir : batch_files_.dir,
                      &dir_posix);
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Saved Report"), Q(dir_posix),
        QStringLiteral("Text files (*.txt);;Backup list files (*.bal);;All files (*.*)"));
    if (!chosen.isEmpty()) execute::RunProgram(s_, "Notepad.exe", s_.drives.ToDriveForm(U(chosen)));
  });

  // Batch tab.
  connect(batch_->new_button, &QPushButton::clicked, this, [this] { NewBatchButton1Click(true); });
  connect(batch_->load_button, &QPushButton::clicked, this, &MainWindow::LoadBatchButton1Click);
  connect(batch_->save_button, &QPushButton::clicked, this, &MainWindow::SaveBatchButton1Click);
  connect(batch_->preview_button, &QPushButton::clicked, this, &MainWindow::MakeBatchListBtn1Click);
  connect(batch_->execute_button, &QPushButton::clicked, this, &MainWindow::ExecBatchListBtn1Click);
  connect(batch_->run_button, &QPushButton::clicked, this, &MainWindow::BatchRunBtn1Click);
  connect(batch_->file_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (item == nullptr) return;
    if (batch::OpenListedBatch(s_, batch_state_, U(item->text()))) {
      batch_files_.selected = U(item->text());
      batch::FollowCurrentBatch(s_, &batch_files_);
      ClearListButton1Click(false);
      StateToEditor();
      StateToFileList();
    }
  });
  connect(batch_->menu_button, &QPushButton::clicked, this, &MainWindow::PopBalButton1Click);
  connect(batch_->file_list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { OpenBatchFileMenu(batch_->file_list->viewport()->mapToGlobal(pos)); });
  connect(batch_->usage_details_action, &QAction::triggered, this, &MainWindow::mnUsageDetailsList1Click);
  connect(batch_->due_interval_action, &QAction::triggered, this, &MainWindow::mnSetDueInterval1Click);
  connect(batch_->run_overdue_action, &QAction::triggered, this, &MainWindow::mnRunOverdueJobs1Click);
  connect(batch_->delete_action, &QAction::triggered, this, &MainWindow::mnDeleteBatchFile1Click);
  connect(batch_->explore_action, &QAction::triggered, this, &MainWindow::mnOpenBALdirectory1Click);
  connect(batch_->drives_action, &QAction::triggered, this, [this] {
    if (!s_.run.Busy) app::ListReadyDrives(s_);
  });
  connect(batch_->settings_to_manual_action, &QAction::triggered, this, &MainWindow::mnSettings2Manual1Click);
  connect(batch_->editor, &QPlainTextEdit::textChanged, this, [this] {
    if (loading_editor_) return;
    batch_state_.editor.modified = true;
    UpdateEditorLook();
  });

  // Simple tabs.
  connect(simple_backup_->first_preview, &QPushButton::clicked, this, [this] { SimpleJob('u'); });
  connect(simple_backup_->second_preview, &QPushButton::clicked, this, [this] { SimpleJob('o'); });
  connect(simple_sync_->first_preview, &QPushButton::clicked, this, [this] { SimpleJob('U'); });
  connect(simple_sync_->second_preview, &QPushButton::clicked, this, [this] { SimpleJob('m'); });
  connect(simple_backup_->execute, &QPushButton::clicked, this, &MainWindow::ExecBatchListBtn1Click);
  connect(simple_sync_->execute, &QPushButton::clicked, this, &MainWindow::ExecBatchListBtn1Click);
  connect(simple_backup_->source, &QLineEdit::textChanged, this, &MainWindow::ShowTargetPreview);
  connect(simple_backup_->target, &QLineEdit::textChanged, this, &MainWindow::ShowTargetPreview);
  connect(simple_backup_->include_source_path, &QCheckBox::clicked, this, [this](bool checked) {
    settings_.SimpleIncSrcPath = checked;
    ShowTargetPreview();
  });
  const auto simple_browse = [this](QLineEdit* field, const QString& title, bool source_side) {
    const std::string chosen = BrowseDriveForm(title, U(field->text().trimmed()));
    if (chosen.empty()) return;
    if (sys::DirExistsLong(s_.fs, chosen)) {
      field->setText(Q(chosen));
      if (source_side) {
        SetLeftFolder(Q(chosen));
      } else {
        SetRightFolder(Q(chosen));
      }
    }
    ClearListButton1Click(false);
  };
  connect(simple_backup_->source_browse, &QToolButton::clicked, this, [this, simple_browse] {
    simple_browse(simple_backup_->source, QStringLiteral("Source directory"), true);
  });
  connect(simple_backup_->target_browse, &QToolButton::clicked, this, [this, simple_browse] {
    simple_browse(simple_backup_->target, QStringLiteral("Target (Default Backup) directory"), false);
  });
  connect(simple_sync_->source_browse, &QToolButton::clicked, this, [this, simple_browse] {
    simple_browse(simple_sync_->source, QStringLiteral("Source1 directory"), true);
  });
  connect(simple_sync_->target_browse, &QToolButton::clicked, this, [this, simple_browse] {
    simple_browse(simple_sync_->target, QStringLiteral("Target (Source2) directory"), false);
  });

  // Help tab.
  connect(help_->guide_button, &QPushButton::clicked, this,
          [this] { execute::OpenWithShell(s_, ManualPage("guide.html")); });
  connect(help_->manual_button, &QPushButton::clicked, this,
          [this] { execute::OpenWithShell(s_, ManualPage(ManualTopic(pages_->currentIndex()))); });
  connect(help_->readme_button, &QPushButton::clicked, this,
          [this] { execute::OpenWithShell(s_, s_.locations.ProgramDir + "\\readme.txt"); });
  connect(help_->contact_label, &QLabel::linkActivated, this,
          [this](const QString& link) { execute::OpenWithShell(s_, U(link)); });
}

app::WindowGeometry MainWindow::Geometry() const {
  app::WindowGeometry g;
  g.client_width = width();
  g.client_height = height();
  g.window_height = frameGeometry().height();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    g.screen_width = screen->size().width();
    g.screen_height = screen->size().height();
  }
  g.font_name = U(todo_view_->font().family());
  g.font_size = todo_view_->font().pointSize();
  return g;
}

void MainWindow::ApplyStartup(const app::StartupState& state) {
  startup_ = state;
  settings_ = state.settings;
  if (s_.locations.LastDriveLetter == "z") s_.locations.LastDriveLetter = std::string(1, state.last_drive_letter);

  // The help buttons whose files are missing stay hidden.
  sys::DirEntry file;
  help_->manual_button->setVisible(s_.fs.Stat(ManualPage(ManualTopic(kManualTab)), &file) == 0);
  help_->readme_button->setVisible(s_.fs.Stat(s_.locations.ProgramDir + "\\readme.txt", &file) == 0);

  // Window size from the settings.
  if (settings_.FormWidth > width()) resize(settings_.FormWidth, height());
  if (settings_.FormHeight > 0) resize(width(), settings_.FormHeight - (frameGeometry().height() - height()));

  model::SetDefaultDateRange(s_.job, s_.Now());
  s_.job.DelSource = 0;
  s_.job.CompareFileSize = true;
  s_.job.VersionMarker = '@';
  ClearListButton1Click(false);
  s_.run.BreakFlag = false;
  s_.run.Busy = false;

  JobToControls();
  SetLeftFolder(Q(state.left_folder));
  if (state.show_backup_dir) SetRightFolder(Q(s_.locations.BackupDir));

  // The simple tabs' fields.
  simple_backup_->source->setText(Q(state.left_folder));
  simple_sync_->source->setText(Q(state.left_folder));
  simple_backup_->target->setText(Q(s_.locations.BackupDir));
  simple_backup_->include_source_path->setChecked(settings_.SimpleIncSrcPath);
  simple_sync_->target->clear();
  const std::string last_drive = s_.locations.LastDriveLetter + ":";
  if (state.left_folder.size() >= 2 && state.left_folder[1] == ':' && sys::DriveReady(s_.drives, last_drive + "\\")) {
    simple_sync_->target->setText(Q(last_drive + state.left_folder.substr(2)));
  }

  // Altlook.
  const int altlook = s_.job.Altlook;
  simple_sync_->second_preview->setVisible(altlook > 1);
  manual_->preview_to_batch->setVisible(altlook == 32);
  manual_->execute_to_batch->setVisible(altlook == 32);
  host_.SetPlainPanelColours(altlook == 1);
  ApplyTabVisibility();
  ApplyListScrollers();

  // Fonts.
  QFont font = todo_view_->font();
  if (!settings_.FontName.empty()) font.setFamily(Q(settings_.FontName));
  if (settings_.FontSize > 0) font.setPointSize(settings_.FontSize);
  ApplyFont(font);

  // The batch list: the command line's line, then the current list over it.
  batch_state_.SaveLastExecDate = settings_.SaveLastExecDate > 0 ? settings_.SaveLastExecDate : 0;
  batch_state_.editor.lines.clear();
  if (state.command_line.kind == app::FirstParam::kBatchLine) batch_state_.editor.lines.push_back(state.command_line.path);
  sys::DirEntry entry;
  const bool list_exists = s_.fs.Stat(s_.locations.CurrentBatchPath, &entry) == 0 && !entry.IsDirectory();
  if (list_exists) {
    std::string error;
    batch::LoadBatchIntoEditor(s_, batch_state_, s_.locations.CurrentBatchPath, &error);
  }
  batch_files_.dir = s_.locations.BatchDir;
  batch_files_.names = batch::BatchFileList(s_);
  StateToEditor();
  StateToFileList();
  if (list_exists) {
    pages_->setCurrentIndex(kBatchTab);
  } else if (batch_state_.editor.lines.empty()) {
    pages_->setCurrentIndex(state.settings_file_existed ? kManualTab : kSimpleBackTab);
  } else {
    pages_->setCurrentIndex(kBatchTab);
  }
  PageControl1Change(pages_->currentIndex());
  for (QLabel* panel : status_) panel->clear();
}

void MainWindow::FirstActivation() {
  if (activated_) return;
  activated_ = true;
  // A slightly different place at every start (-15 to +14 pixels), in
  // front of the other windows.
  move(x() + static_cast<int>(QRandomGenerator::global()->bounded(30)) - 15, y());
  raise();
  activateWindow();
  if (s_.job.Altlook == 1) {
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
  }
  help_->LoadQuickReference();
  const app::CommandLine& cmd = startup_.command_line;
  if (!batch_state_.editor.lines.empty()) {
    if (pages_->currentIndex() == kBatchTab) SetTabAreaHeight(settings_.BatchHeight);
    batch::SetCurrentBatch(s_, batch_state_, s_.locations.CurrentBatchPath);
    batch::FollowCurrentBatch(s_, &batch_files_);
    StateToFileList();
    RunStartOption();
    if (close_after_run_) return;
  }
  if (batch_state_.SaveLastExecDate > 0 && !cmd.has_second) {
    options_->Store(&s_.job, &settings_);
    batch::BatchRunResult last;
    batch::UsageReminder(s_, batch_state_.SaveLastExecDate,
                         batch::OverdueListRunner(s_, batch_state_, &last, &batch_files_), &batch_state_.power,
                         [this] { pages_->setCurrentIndex(kBatchTab); });
    AfterBatchRun(last);
  }
  // Without a second parameter: "Admin" when the program runs without
  // administrator rights, else the non-elevated copy can be made; the
  // warning line when that copy is older or newer than the program.
  if (!cmd.has_second) {
    const bool admin = app::IsUserAdmin();
    options_->admin_button->setVisible(!admin);
    korvua_action_->setEnabled(admin);
    if (app::NonElevatedCopyWarning(s_, s_.locations.ProgramDir + "\\korvu")) {
      app::AddTodoLine(s_, std::string(app::kUpdateCopyWarning));
      host_.RepaintList();
    }
  }
  if (VersionText().contains(QStringLiteral("beta"))) {
    app::AddTodoLine(s_, "#-WARNING: EXPERIMENTAL BETA " + U(help_->version_label->text()));
    host_.RepaintList();
  }
}

void MainWindow::RunStartOption() {
  const app::CommandLine& cmd = startup_.command_line;
  switch (cmd.option) {
    case app::StartOption::kRun:
      BatchRunBtn1Click();
      break;
    case app::StartOption::kPreview:
      MakeBatchListBtn1Click();
      break;
    case app::StartOption::kRunUnattended:
    case app::StartOption::kRunUnattendedSave:
      app::ApplyUnattendedOption(s_.job, cmd);
      options_->Load(s_.job, settings_);
      showMinimized();
      BatchRunBtn1Click();
      if (cmd.option == app::StartOption::kRunUnattendedSave) app::SaveReportAfterRun(s_);
      close_after_run_ = true;
      QTimer::singleShot(0, this, &QWidget::close);
      break;
    case app::StartOption::kNone:
      break;
  }
}

// ---- The clear command, tab changes, resizing, keys.

void MainWindow::ClearListButton1Click(bool clicked) {
  if (!(clicked && s_.run.Busy)) app::ClearTodoList(s_);
  host_.SetBusyCursor(false);
  s_.report.error_mark = false;
  if (clicked) app::ClearReport(s_);
  SyncReport();
  host_.SetPanelColour(app::PanelColour::kRunning);
  if (clicked) {
    host_.SetStatus(0, kClearedStatus);
    host_.SetStatus(1, "");
  }
  host_.SetAppTitle("Korvu");
  host_.SetProgress(0);
  s_.run.ProgressPosition = 0;
  s_.run.BreakFlag = false;
  todo_view_->SetHintShown(true);
  QCoreApplication::processEvents();
  // No removable drive stays in use as the current folder. (The root
  // always exists; a failure changes nothing.)
  [[maybe_unused]] const int ignored = chdir("/");
}

bool MainWindow::RefuseTabChange() {
  if (!s_.run.Busy) return false;
  app::ShowWait(s_, kBusyNote);
  QTimer::singleShot(kBusyNoteMs, this, [this] { app::CloseWait(s_); });
  return true;
}

void MainWindow::PageControl1Change(int index) {
  todo_view_->SetHintShown(true);
  host_.SetBusyCursor(false);
  host_.SetProgress(0);
  break_button_->hide();
  host_.SetPanelColour(app::PanelColour::kRunning);
  status_[0]->clear();
  status_[1]->clear();

  if (index == kHelpTab) {
    SetTabAreaHeight(centralWidget()->height() - 38);
  } else if (index == kBatchTab) {
    SetTabAreaHeight(settings_.BatchHeight);
  } else {
    SetTabAreaHeight(kTabAreaHeight);
  }

  switch (index) {
    case kManualTab:
      test_->left_path->setText(manual_->left->Folder());
      test_->right_path->setText(manual_->right->Folder());
      manual_->filter_pages->setCurrentIndex(0);
      if (!manual_->include_files->text().contains(QLatin1Char('*'))) {
        manual_->include_files->setText(QStringLiteral("*.*"));
      }
      break;
    case kBatchTab:
      if (sys::DirExistsLong(s_.fs, batch_files_.dir)) {
        batch_files_.names = batch::BatchFileList(s_);
        StateToFileList();
      }
      host_.SetStatus(0, batch_files_.dir);
      break;
    case kSimpleBackTab:
      simple_backup_->execute->setEnabled(false);
      ShowTargetPreview();
      break;
    case kSimpleSyncTab:
      simple_sync_->execute->setEnabled(false);
      break;
    case kOptionsTab:
      host_.SetStatus(0, s_.locations.BackupDir);
      host_.SetStatus(1, s_.locations.SettingsFile);
      break;
    case kHelpTab:
      host_.SetStatus(0, s_.drives.ToDriveForm(U(QCoreApplication::applicationFilePath())));
      if (s_.job.Altlook > 1) {
        host_.SetStatus(1, std::to_string(s_.job.Altlook) + "  " + U(QDir::currentPath()));
      }
      break;
    default:
      break;
  }
  // Busy is left alone: the user cannot change tabs while it is set, and a
  // change made by the program during a run must not end the run's guard.
}

int MainWindow::TabAreaHeight() const {
  const QList<int> sizes = splitter_->sizes();
  return sizes.isEmpty() ? wanted_tab_height_ : sizes.front();
}

void MainWindow::SetTabAreaHeight(int height) {
  wanted_tab_height_ = height < 60 ? 60 : height;
  ApplyTabAreaHeight();
}

void MainWindow::ApplyTabAreaHeight() {
  const int total = splitter_->height() - splitter_->handleWidth();
  if (total <= 0) return;
  const int top = std::min(wanted_tab_height_, std::max(total - 40, 60));
  splitter_->setSizes({top, total - top});
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void MainWindow::FormResize() {
  status_[0]->setFixedWidth(width() * 21 / 40);
  todo_view_->SetTabWidth(s_.job.Altlook == 1 ? 0 : todo_view_->viewport()->width() * 45 / 100);
  const int client = centralWidget()->height();
  switch (pages_->currentIndex()) {
    case kHelpTab:
      SetTabAreaHeight(client - 38);
      break;
    case kReportTab:
      SetTabAreaHeight(std::max(TabAreaHeight(), kTabAreaHeight));
      break;
    case kBatchTab: {
      if (settings_.BatchHeight < kTabAreaHeight) settings_.BatchHeight = kTabAreaHeight;
      SetTabAreaHeight(std::min(settings_.BatchHeight, client - 100));
      break;
    }
    case kOptionsTab:
      SetTabAreaHeight(TabAreaHeight());
      break;
    default:
      SetTabAreaHeight(kTabAreaHeight);
      break;
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The splitter learns its real height only when it is laid out: the tab
  // area height asked for earlier is applied then.
  if (watched == splitter_ && event->type() == QEvent::Resize) {
    ApplyTabAreaHeight();
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) return KeyDown(static_cast<QKeyEvent*>(event));
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) return DragEvent(widget, event);
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::KeyDown(QKeyEvent* event) {
  const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == 0;
  if (plain && event->key() == Qt::Key_F1) {
    help_->guide_button->click();
    return true;
  }
  if (plain && event->key() == Qt::Key_F2 && !help_->manual_button->isHidden()) {
    help_->manual_button->click();
    return true;
  }
  if (plain && event->key() == Qt::Key_Escape) {
    if (!s_.run.Busy && !batch_state_.power.mnSleepPCwhenDone1 && !batch_state_.power.mnShutDownPC1) return false;
    app::EscKey(s_, batch_state_.power.mnSleepPCwhenDone1 || batch_state_.power.mnShutDownPC1);
    return true;
  }
  if (Ctrl(event) && event->key() == Qt::Key_F1) {
    resize(740, 512);
    return true;
  }
  if (Ctrl(event) && event->key() == Qt::Key_F) {
    todo_view_->StartFind();
    return true;
  }
  if (Ctrl(event) && event->key() == Qt::Key_F4) {
    // The version label without its date, and a picture of the screen (of
    // the window where the screen cannot be read) in the clipboard.
    if (s_.job.Altlook > 1) help_->version_label->setText(VersionNumberText());
    help_->version_label->repaint();
    QPixmap picture;
    if (QScreen* shown_on = screen()) picture = shown_on->grabWindow(0);
    if (picture.isNull()) picture = grab();
    QGuiApplication::clipboard()->setPixmap(picture);
    QApplication::beep();
    return true;
  }
  if (Ctrl(event) && event->key() == Qt::Key_0 && s_.job.Altlook > 1) {
    // A test of the error handler: the list refuses the index.
    todo_view_->SetLineText(10000, "Rise Exception");
    return true;
  }
  return false;
}

bool MainWindow::DragEvent(QWidget* target, QEvent* event) {
  auto* drag = static_cast<QDropEvent*>(event);
  const QMimeData* mime = drag->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return false;
  QString last;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) last = url.toLocalFile();
  }
  // Anything but files (text, web links) is the control's own business.
  if (last.isEmpty()) return false;
  drag->acceptProposedAction();
  if (event->type() == QEvent::Drop) DropFiles(last, target->mapTo(this, drag->position().toPoint()));
  return true;
}

void MainWindow::DropFiles(const QString& last_dropped, const QPoint& pos) {
  if (s_.run.Busy) return;
  const QFileInfo item(last_dropped);
  const QString posix = QDir::cleanPath(item.isDir() ? item.absoluteFilePath() : item.absolutePath());
  const std::string folder = s_.drives.ToDriveForm(U(posix));
  if (!sys::DirExistsLong(s_.fs, folder)) return;
  const auto area = [this](const QWidget* widget) { return QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()); };
  switch (pages_->currentIndex()) {
    case kManualTab:
      if (area(manual_->left).contains(pos)) {
        SetLeftFolder(Q(folder));
      } else if (area(manual_->right).contains(pos)) {
        SetRightFolder(Q(folder));
      }
      break;
    case kSimpleBackTab:
    case kSimpleSyncTab: {
      // From the target's label down: the target field; above: the source.
      SimpleTab* tab = pages_->currentIndex() == kSimpleBackTab ? simple_backup_ : simple_sync_;
      QLineEdit* field = pos.y() >= area(tab->target_label).top() ? tab->target : tab->source;
      field->setText(Q(folder));
      break;
    }
    case kBatchTab:
      if (pos.x() > area(batch_->editor).left()) {
        batch_->editor->textCursor().insertText(Q(sys::AddTrailingBackslash(folder)));
      }
      break;
    default:
      break;
  }
}

void MainWindow::ApplicationException(const std::string& message) {
  // The platform's error box with the error's own text.
  host_.MessageBox("Korvu", message, app::Buttons::kOk, app::Icon::kStop, app::Answer::kNone);
  app::Break(s_);
  if (app::QuestionBox(s_, kExceptionQuestion, app::Buttons::kOkCancel, app::Icon::kQuestion) == app::Answer::kOk) {
    // At once: no close question. A running operation stops at its next
    // test of the break flag, then the event loops end.
    QCoreApplication::exit(1);
  }
}

std::string MainWindow::ExploreFallback(bool right) const {
  switch (pages_->currentIndex()) {
    case kSimpleBackTab:
      return U((right ? simple_backup_->target : simple_backup_->source)->text().trimmed());
    case kSimpleSyncTab:
      return U((right ? simple_sync_->target : simple_sync_->source)->text().trimmed());
    case kManualTab:
      return (right ? manual_->right : manual_->left)->dir_list->Directory();
    default:
      return {};
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (s_.run.Busy) {
    app::BusyQuestion(s_);
    event->ignore();
    return;
  }
  host_.SetBusyCursor(false);
  s_.run.BreakFlag = true;
  s_.run.Busy = false;
  app::CloseWait(s_);
  event->accept();
}

// ---- Manual tab.

void MainWindow::SetLeftFolder(const QString& folder) {
  manual_->left->SetFolder(folder);
  test_->left_path->setText(folder);
}

void MainWindow::SetRightFolder(const QString& folder) {
  manual_->right->SetFolder(folder);
  test_->right_path->setText(folder);
}

void MainWindow::ModeRadioGroup1Click(int index) {
  model::SelectMode(s_.job, model::ModeLetter(index));
  manual_->SetModeIndex(index);
  test_->bidirectional->setChecked(s_.job.Bidirectional);
  if (pages_->currentIndex() != kManualTab) return;
  std::string description;
  if (!model::ModeDescription(QuickReferenceText(), index, &description)) {
    app::ErrorBox(s_, "?");
    return;
  }
  host_.SetStatus(0, description);
  manual_->mode_group->setToolTip(Q(description));
}

void MainWindow::ShowTargetPreview() {
  const int tab = pages_->currentIndex();
  std::string source;
  std::string target;
  bool with_source_path = false;
  if (tab == kManualTab) {
    source = U(manual_->left->Folder());
    target = U(manual_->right->Folder());
    with_source_path = manual_->include_source_path->isChecked();
  } else if (tab == kSimpleBackTab) {
    source = U(simple_backup_->source->text().trimmed());
    target = U(simple_backup_->target->text().trimmed());
    with_source_path = simple_backup_->include_source_path->isChecked();
  } else {
    return;
  }
  host_.SetStatus(0, source);
  host_.SetStatus(1, " " + (with_source_path ? sys::TargetWithSourcePath(source, target) : target));
}

void MainWindow::JobToControls() {
  manual_->JobToControls(s_.job);
  options_->Load(s_.job, settings_);
  test_->subtract_1h->setChecked(s_.job.Subtract1h);
  test_->compare_size->setChecked(s_.job.CompareFileSize);
  test_->del_source->SetState(s_.job.DelSource);
  test_->bidirectional->setChecked(s_.job.Bidirectional);
  test_->ask_before->setChecked(s_.job.AskBefore);
  test_->version_marker->setText(QString(QChar::fromLatin1(s_.job.VersionMarker)));
  manual_->show_hidden_dirs->setChecked(settings_.ShowHidSysDirs);
}

void MainWindow::TestTabToJob() {
  s_.job.Subtract1h = test_->subtract_1h->isChecked();
  s_.job.CompareFileSize = test_->compare_size->isChecked();
  s_.job.DelSource = test_->del_source->State();
  s_.job.AskBefore = test_->ask_before->isChecked();
  const QString marker = test_->version_marker->text();
  s_.job.VersionMarker = marker.size() == 1 && marker[0].unicode() < 128 ? marker[0].toLatin1() : '@';
}

void MainWindow::MakeListButton1Click() {
  // A running operation is asked about; the preview never starts then.
  if (s_.run.Busy) {
    app::BusyQuestion(s_);
    return;
  }
  manual_->ControlsToJob(&s_.job);
  options_->Store(&s_.job, &settings_);
  TestTabToJob();
  s_.job.VersionMarker = '@';
  host_.SetBusyCursor(true);
  preview::RunPreview(s_, s_.job, true);
  host_.SetBusyCursor(false);
  host_.RepaintList();
  // Options the preview switched off show as off.
  JobToControls();
}

void MainWindow::ExecListButton1Click() {
  execute::Execute(s_, execute::ExecSender::kExecuteButton, &batch_state_.power);
  // The folder lists show what the run made.
  manual_->left->RefreshLists();
  manual_->right->RefreshLists();
  sleep_action_->setChecked(batch_state_.power.mnSleepPCwhenDone1);
  shutdown_action_->setChecked(batch_state_.power.mnShutDownPC1);
  host_.RepaintList();
}

void MainWindow::BreakButton1Click() { app::Break(s_); }

void MainWindow::SwapDirButton1Click() {
  const QString left = manual_->left->Folder();
  SetLeftFolder(manual_->right->Folder());
  SetRightFolder(left);
}

void MainWindow::MakeDirRightButton1Click() {
  const std::string left = sys::RemoveTrailingBackslash(U(manual_->left->Folder()));
  const std::string right = U(manual_->right->Folder());
  std::string name = sys::ExtractFileName(left);
  if (name.empty() || (left.size() <= 3 && left.size() >= 2 && left[1] == ':')) name = "NewDir";
  if (!app::InputBox(s_, "Make new dir >", right, &name)) return;
  const std::string folder = sys::AddTrailingBackslash(right) + name;
  sys::ForceDirsLong(s_.fs, folder);
  if (sys::DirExistsLong(s_.fs, folder)) {
    SetRightFolder(Q(folder));
  } else {
    app::ErrorBox(s_, "Unable to create directory");
  }
}

void MainWindow::DriveChosen(FolderSide* side, char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  if (sys::DriveReady(s_.drives, root)) {
    side->dir_list->SetDrive(letter);
    return;
  }
  app::ErrorBox(s_, root + "  drive not ready !");
  // Back to the root of the program folder's drive.
  const std::string& program = s_.locations.ProgramDir;
  const char home = program.size() >= 2 && program[1] == ':' ? program[0] : 'C';
  side->dir_list->SetDirectory(std::string(1, home) + ":\\");
  side->drive_box->SetDrive(side->dir_list->Drive() != 0 ? side->dir_list->Drive() : home);
}

std::string MainWindow::BrowseDriveForm(const QString& title, const std::string& start) {
  // The start folder is taken only when it is local and exists.
  std::string start_posix;
  const bool local = start.size() >= 3 && start[1] == ':' && sys::DriveReady(s_.drives, start.substr(0, 3));
  if (!local || !sys::DirExistsLong(s_.fs, start) || !s_.drives.ToPosix(start, &start_posix)) {
    start_posix = U(QDir::homePath());
  }
  const QString chosen = browse_folder ? browse_folder(title, Q(start_posix)) : QString();
  if (chosen.isEmpty()) return {};
  return s_.drives.ToDriveForm(U(QDir::cleanPath(chosen)));
}

void MainWindow::BrowseLeftBtn1Click() {
  BrowseSide(ManualTab::kBrowseLeftHint, manual_->left, &MainWindow::SetLeftFolder);
}

void MainWindow::BrowseRightBtn1Click() {
  BrowseSide(ManualTab::kBrowseRightHint, manual_->right, &MainWindow::SetRightFolder);
}

void MainWindow::BrowseSide(const char* hint, FolderSide* side, void (MainWindow::*set_folder)(const QString&)) {
  const std::string chosen = BrowseDriveForm(QString::fromUtf8(hint), U(side->Folder()));
  if (chosen.empty()) return;
  if (sys::DirExistsLong(s_.fs, chosen)) {
    (this->*set_folder)(Q(chosen));
  } else {
    app::InfoBox(s_, "Not ready: " + chosen);
  }
  ClearListButton1Click(false);
}

void MainWindow::ResetFiltersButton1Click() {
  manual_->ControlsToJob(&s_.job);
  TestTabToJob();
  model::ResetFilterFields(s_.job);
  settings_.ShowHidSysDirs = true;
  JobToControls();
}

// ---- Options tab.

void MainWindow::OptionClicked(QObject* sender) {
  const int old_level = settings_.SaveLastExecDate;
  options_->Store(&s_.job, &settings_);
  if (sender == options_->compare_content && s_.job.CompareFileContent) {
    app::InfoBox(s_, OptionsTab::kCompareContentNotice);
  } else if (sender == options_->skip_long_paths && !s_.job.SkipLongPaths && !s_.job.WinCopyMethod) {
    app::InfoBox(s_, "To use too long paths, enable [x] " + U(options_->win_copy_method->text()));
  } else if (sender == options_->make_report) {
    pages_->setTabVisible(kReportTab, s_.job.MakeReport);
  } else if (sender == options_->list_scrollers) {
    ApplyListScrollers();
  } else if (sender == options_->show_modes) {
    ApplyTabVisibility();
  } else if (sender == options_->usage_log && settings_.SaveLastExecDate != old_level) {
    batch_state_.SaveLastExecDate = settings_.SaveLastExecDate > 0 ? settings_.SaveLastExecDate : 0;
    batch::ListUsageDetails(s_, batch_state_.SaveLastExecDate);
    host_.RepaintList();
  }
}

void MainWindow::ApplyTabVisibility() {
  const int modes = settings_.HideSimpleBackup;
  pages_->setTabVisible(kSimpleBackTab, modes != 1);
  pages_->setTabVisible(kSimpleSyncTab, modes != 1);
  pages_->setTabVisible(kManualTab, modes != 2);
  pages_->setTabVisible(kBatchTab, modes != 2);
  pages_->setTabVisible(kReportTab, s_.job.MakeReport || s_.job.Altlook > 1 || pages_->isTabVisible(kReportTab));
  pages_->setTabVisible(kTestTab, s_.job.Altlook == 999);
}

void MainWindow::ApplyListScrollers() {
  todo_view_->SetScrollExtent(settings_.ListScrollers ? 5760 : 0);
  for (FolderSide* side : {manual_->left, manual_->right}) {
    side->dir_list->setHorizontalScrollBarPolicy(settings_.ListScrollers ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
  }
}

void MainWindow::SaveOptionsButton1Click() {
  options_->Store(&s_.job, &settings_);
  settings_.FormWidth = width();
  settings_.FormHeight = frameGeometry().height();
  settings_.FontName = U(todo_view_->font().family());
  settings_.FontSize = todo_view_->font().pointSize();
  settings_.LastDir = U(manual_->left->Folder());
  settings_.ShowHidSysDirs = manual_->show_hidden_dirs->isChecked();
  settings_.SimpleIncSrcPath = simple_backup_->include_source_path->isChecked();
  app::SaveOptions(s_, settings_);
}

void MainWindow::SetDefaultBackupDirButton1Click() {
  host_.SetStatus(0, "");
  const std::string chosen =
      BrowseDriveForm(QStringLiteral("Set/ Create default Backup directory (x:\\BACKUP preferred)"),
                      s_.locations.BackupDir);
  if (chosen.empty()) return;
  options_->Store(&s_.job, &settings_);
  settings_.FormWidth = width();
  settings_.FormHeight = frameGeometry().height();
  settings_.FontName = U(todo_view_->font().family());
  settings_.FontSize = todo_view_->font().pointSize();
  settings_.LastDir = U(manual_->left->Folder());
  if (!app::SetDefaultBackupDir(s_, settings_, chosen)) return;
  SetRightFolder(Q(s_.locations.BackupDir));
  simple_backup_->target->setText(Q(s_.locations.BackupDir));
}

void MainWindow::FontButton1Click() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, todo_view_->font(), this);
  if (!ok) return;
  ApplyFont(chosen);
  if (s_.job.Altlook > 1) app::ListReadyDrives(s_);
}

void MainWindow::ApplyFont(const QFont& font) {
  todo_view_->setFont(font);
  batch_->editor->setFont(font);
  report_->list->setFont(font);
  QFont fields = font;
  fields.setPointSize(this->font().pointSize() > 0 ? this->font().pointSize() : font.pointSize());
  for (QLineEdit* field : {manual_->include_files, manual_->exclude_files, manual_->include_dirs, manual_->exclude_dirs}) {
    field->setFont(fields);
  }
  todo_view_->SetScrollExtent(settings_.ListScrollers ? 5760 : 0);
}

// ---- Report.

void MainWindow::SyncReport() {
  report_->model()->Sync();
  report_->SetErrorMark(s_.report.error_mark);
}

void MainWindow::ShowReportTab() { pages_->setTabVisible(kReportTab, true); }

// ---- Batch tab.

void MainWindow::EditorToState() {
  const QString text = batch_->editor->toPlainText();
  std::vector<std::string> lines;
  if (!text.isEmpty()) {
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(U(line));
  }
  batch_state_.editor.lines = std::move(lines);
}

void MainWindow::StateToEditor() {
  std::string text;
  for (size_t i = 0; i < batch_state_.editor.lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += batch_state_.editor.lines[i];
  }
  loading_editor_ = true;
  if (U(batch_->editor->toPlainText()) != text) batch_->editor->setPlainText(Q(text));
  loading_editor_ = false;
  UpdateEditorLook();
}

void MainWindow::StateToFileList() {
  batch_->file_list->clear();
  for (const std::string& name : batch_files_.names) {
    auto* item = new QListWidgetItem(Q(name), batch_->file_list);
    if (sys::EqualsNoCase(name, batch_files_.selected)) item->setSelected(true);
  }
  const QList<QListWidgetItem*> selected = batch_->file_list->selectedItems();
  if (!selected.isEmpty()) batch_->file_list->setCurrentItem(selected.front());
}

void MainWindow::UpdateEditorLook() {
  const bool modified = batch_state_.editor.modified;
  QPalette palette = batch_->editor->palette();
  palette.setColor(QPalette::Base, modified ? QApplication::palette().color(QPalette::ToolTipBase)
                                            : QApplication::palette().color(QPalette::Base));
  batch_->editor->setPalette(palette);
  QFont bold = batch_->save_button->font();
  bold.setBold(modified);
  batch_->save_button->setFont(bold);
  batch_->editor->setToolTip(modified ? QString() : QStringLiteral("Batch list"));
}

void MainWindow::NewBatchButton1Click(bool focus_editor) {
  if (!batch::NewBatch(s_, batch_state_)) return;
  batch::FollowCurrentBatch(s_, &batch_files_);
  ClearListButton1Click(false);
  StateToEditor();
  StateToFileList();
  if (focus_editor) batch_->editor->setFocus();
}

void MainWindow::LoadBatchButton1Click() {
  if (s_.run.Busy) {
    app::BusyQuestion(s_);
    return;
  }
  std::string dir_posix;
  s_.drives.ToPosix(s_.locations.BatchDir, &dir_posix);
  const QStringList chosen = QFileDialog::getOpenFileNames(this, QStringLiteral("Load batch list(s)"),
                                                           Q(dir_posix), QStringLiteral("Backup list files (*.bal)"));
  std::vector<std::string> files;
  for (const QString& path : chosen) files.push_back(s_.drives.ToDriveForm(U(path)));
  if (!batch::LoadBatch(s_, batch_state_, files)) return;
  batch::FollowCurrentBatch(s_, &batch_files_);
  if (!files.empty()) ClearListButton1Click(false);
  StateToEditor();
  StateToFileList();
}

void MainWindow::SaveBatchButton1Click() {
  EditorToState();
  std::string start_posix;
  s_.drives.ToPosix(s_.locations.CurrentBatchPath, &start_posix);
  const QString filters = QStringLiteral(
      "Backup list (default encoding)  (*.bal);;Backup list (save as Unicode)  (*.bal);;"
      "Backup list (save as ANSI)  (*.bal);;All files (*.*)");
  QString filter = QStringLiteral("Backup list (default encoding)  (*.bal)");
  QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save batch list"), Q(start_posix), filters, &filter);
  if (chosen.isEmpty()) return;
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".bal");
  const batch::BatchSaveEncoding encoding = filter.contains(QStringLiteral("Unicode")) ? batch::BatchSaveEncoding::kUnicode
                                            : filter.contains(QStringLiteral("ANSI"))  ? batch::BatchSaveEncoding::kAnsi
                                                                                       : batch::BatchSaveEncoding::kDefault;
  if (batch::SaveBatch(s_, batch_state_, s_.drives.ToDriveForm(U(chosen)), encoding)) {
    batch::FollowCurrentBatch(s_, &batch_files_);
  }
  StateToEditor();
  StateToFileList();
}

void MainWindow::MakeBatchListBtn1Click() {
  EditorToState();
  options_->Store(&s_.job, &settings_);
  const batch::BatchRunResult result = batch::PreviewBatch(s_, batch_state_);
  ShowEditorLine();
  StateToFileList();
  host_.RepaintList();
  if (result.todo_top_index >= 0) todo_view_->scrollTo(todo_model_->index(result.todo_top_index),
                                                       QAbstractItemView::PositionAtTop);
  JobToControls();
}

void MainWindow::ExecBatchListBtn1Click() {
  batch::ExecutePreviewedBatch(s_, batch_state_);
  sleep_action_->setChecked(batch_state_.power.mnSleepPCwhenDone1);
  shutdown_action_->setChecked(batch_state_.power.mnShutDownPC1);
  host_.RepaintList();
}

void MainWindow::BatchRunBtn1Click() {
  EditorToState();
  options_->Store(&s_.job, &settings_);
  AfterBatchRun(batch::RunBatch(s_, batch_state_, true));
}

void MainWindow::AfterBatchRun(const batch::BatchRunResult& result) {
  StateToEditor();
  ShowEditorLine();
  StateToFileList();
  host_.RepaintList();
  if (result.todo_top_index >= 0 && result.todo_top_index < todo_model_->rowCount()) {
    todo_view_->scrollTo(todo_model_->index(result.todo_top_index), QAbstractItemView::PositionAtTop);
  }
  if (!result.manual_left_dir.empty()) SetLeftFolder(Q(result.manual_left_dir));
  if (!result.manual_right_dir.empty()) SetRightFolder(Q(result.manual_right_dir));
  sleep_action_->setChecked(batch_state_.power.mnSleepPCwhenDone1);
  shutdown_action_->setChecked(batch_state_.power.mnShutDownPC1);
  JobToControls();
}

void MainWindow::ShowEditorLine() {
  // The line a batch run is at shows while the Batch tab is the active page.
  const int line = pages_->currentIndex() == kBatchTab ? batch_state_.editor.selected_line : -1;
  if (line == shown_editor_line_) return;
  shown_editor_line_ = line;
  QPlainTextEdit* editor = batch_->editor;
  QTextCursor cursor = editor->textCursor();
  if (line >= 0) {
    // "RUN Overdue jobs ..." loads each list into the editor as it goes.
    StateToEditor();
    const QTextBlock block = editor->document()->findBlockByNumber(line);
    if (block.isValid()) {
      cursor.setPosition(block.position());
      cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
  } else {
    cursor.clearSelection();
  }
  editor->setTextCursor(cursor);
  editor->ensureCursorVisible();
}

// ---- The batch file menu.

void MainWindow::PopBalButton1Click() {
  batch_->file_list->setFocus();
  const QSize menu = batch_->file_menu->sizeHint();
  OpenBatchFileMenu(batch_->menu_button->mapToGlobal(QPoint(0, -menu.height())));
}

void MainWindow::OpenBatchFileMenu(const QPoint& global) {
  if (s_.run.Busy) return;
  batch_->settings_to_manual_action->setChecked(batch_state_.mnSettings2Manual1);
  batch_->file_menu->popup(global);
}

std::string MainWindow::SelectedBatchFile() {
  const QList<QListWidgetItem*> selected = batch_->file_list->selectedItems();
  batch_files_.selected = selected.isEmpty() ? std::string() : U(selected.front()->text());
  return batch_files_.selected;
}

void MainWindow::mnUsageDetailsList1Click() {
  batch::ListUsageDetails(s_, batch_state_.SaveLastExecDate);
  host_.RepaintList();
}

void MainWindow::mnSetDueInterval1Click() {
  const std::string name = SelectedBatchFile();
  if (name.empty()) return;
  const std::string folder = batch_files_.dir.empty() ? s_.locations.BatchDir : batch_files_.dir;
  batch::SetDueInterval(s_, sys::AddTrailingBackslash(folder) + name);
}

void MainWindow::mnRunOverdueJobs1Click() {
  options_->Store(&s_.job, &settings_);
  batch::BatchRunResult last;
  batch::RunOverdueJobs(s_, batch_state_.SaveLastExecDate,
                        batch::OverdueListRunner(s_, batch_state_, &last, &batch_files_), &batch_state_.power);
  AfterBatchRun(last);
}

void MainWindow::mnDeleteBatchFile1Click() {
  if (SelectedBatchFile().empty()) return;
  batch::DeleteBatchFile(s_, batch_state_, &batch_files_);
  StateToFileList();
}

void MainWindow::mnOpenBALdirectory1Click() { batch::OpenBatchFolder(s_, batch_files_); }

void MainWindow::mnSettings2Manual1Click() {
  batch::ToggleSettingsToManual(s_, batch_state_);
  batch_->settings_to_manual_action->setChecked(batch_state_.mnSettings2Manual1);
}

// ---- The Manual tab's batch buttons.

void MainWindow::Add2BatchButton1Click() {
  manual_->ControlsToJob(&s_.job);
  TestTabToJob();
  preview::BatchLineSource source{U(manual_->left->Folder()), U(manual_->right->Folder()), settings_.SubstSpecDirs,
                                  settings_.DrivesByName};
  const std::string line = preview::BuildBatchLine(s_, s_.job, &source);
  host_.RepaintList();
  JobToControls();
  pages_->setCurrentIndex(kBatchTab);
  SetTabAreaHeight(settings_.BatchHeight);
  batch_->editor->appendPlainText(Q(line));
}

void MainWindow::mnAddtoNewBatch1Click() {
  // A busy program keeps its list: nothing is added then either.
  if (s_.run.Busy) {
    app::BusyQuestion(s_);
    return;
  }
  NewBatchButton1Click(false);
  Add2BatchButton1Click();
}

void MainWindow::ManPreview2BatchButton1Click() {
  if (s_.run.Busy) {
    app::BusyQuestion(s_);
    return;
  }
  NewBatchButton1Click(false);
  manual_->ControlsToJob(&s_.job);
  TestTabToJob();
  preview::BatchLineSource source{U(manual_->left->Folder()), U(manual_->right->Folder()), settings_.SubstSpecDirs,
                                  settings_.DrivesByName};
  batch_state_.editor.lines.push_back(preview::BuildBatchLine(s_, s_.job, &source));
  StateToEditor();
  JobToControls();
  MakeBatchListBtn1Click();
}

// ---- Simple tabs.

void MainWindow::SimpleJob(char letter) {
  // 1.
  app::ClearTodoList(s_);
  simple_backup_->execute->setEnabled(false);
  simple_sync_->execute->setEnabled(false);
  // 2.
  for (QLineEdit* field : {simple_backup_->source, simple_backup_->target, simple_sync_->source, simple_sync_->target}) {
    field->setText(field->text().trimmed());
  }
  // 3.
  const bool sync = letter == 'U' || letter == 'm';
  std::string source = U(sync ? simple_sync_->source->text() : simple_backup_->source->text());
  std::string target = U(sync ? simple_sync_->target->text() : simple_backup_->target->text());
  // 4.
  if (target.size() == 2 && target[1] == ':') target += "\\";
  // 5.
  const auto usable = [](const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
  };
  if (!usable(source) || !usable(target)) {
    app::InfoBox(s_, "Wrong source or target directories !");
    return;
  }
  // 6.
  std::string written = target;
  if (!sync && simple_backup_->include_source_path->isChecked()) {
    const std::string source_last = sys::ExtractFileName(sys::RemoveTrailingBackslash(source));
    const std::string target_last = sys::ExtractFileName(sys::RemoveTrailingBackslash(target));
    if (sys::SpecLength(source) >= 4 && !sys::EqualsNoCase(source_last, target_last)) {
      written = sys::AddTrailingBackslash(target) + "===";
    } else {
      simple_backup_->include_source_path->setChecked(false);
      settings_.SimpleIncSrcPath = false;
      app::ShowWait(s_, "TURNED OFF [x] Include Source Path");
    }
  }
  // 7.
  std::string options(1, letter);
  if ((sync ? simple_sync_ : simple_backup_)->include_subdirs->isChecked()) options += "s";
  // 8.
  if (!s_.run.Busy) {
    batch::NewBatch(s_, batch_state_);
    batch::FollowCurrentBatch(s_, &batch_files_);
    batch_state_.editor.lines.push_back("#'" + std::string(kTabCaptions[sync ? kSimpleSyncTab : kSimpleBackTab]));
    batch_state_.editor.lines.push_back(sys::AddTrailingBackslash(source) + "*.* > " + written + "  /" + options);
    StateToEditor();
    StateToFileList();
  }
  // 9.
  MakeBatchListBtn1Click();
  // 10.
  if (!s_.run.BreakFlag) {
    std::string text = "You may Click/ Right-click To-do list ";
    if (s_.run.WarningCount > 0) text += " # WARNINGS: " + std::to_string(s_.run.WarningCount);
    host_.SetStatus(1, text);
    simple_backup_->execute->setEnabled(true);
    simple_sync_->execute->setEnabled(true);
  }
  // 11.
  app::CloseWait(s_);
}

}  // namespace korvu::ui
