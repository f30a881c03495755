/*
 * Builds and drives the main window: a progress bar over a vertical splitter whose top pane holds
 * eight scrollable tab pages and whose bottom pane holds the to-do list, with a three-panel status
 * bar and an action menu. The constructor builds the widgets, connects each tab over this window
 * as its WindowServices, and hands the list model, panels and callbacks to the host. main then
 * calls ApplyStartup, shows the window and queues FirstActivation, which runs the command line's
 * start option. The session, settings_, batch_state_ and startup_ are shared with the tabs, and
 * wanted_tab_height_ holds the tab area height until the splitter can apply it.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unistd.h>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/desktop_icon.h"
#include "app/drives_report.h"
#include "app/elevation.h"
#include "app/report.h"
#include "batch/batch_commands.h"
#include "execute/copy.h"
#include "execute/launch.h"
#include "execute/power.h"
#include "sys/encoding.h"
#include "sys/paths.h"
#include "sys/special_folders.h"
#include "sys/text.h"
#include "ui/application.h"
#include "ui/batch_tab.h"
#include "ui/help_tab.h"
#include "ui/dir_list.h"
#include "ui/drive_combo.h"
#include "ui/manual_tab.h"
#include "ui/options_tab.h"
#include "ui/qt_host.h"
#include "ui/report_tab.h"
#include "ui/simple_tabs.h"
#include "ui/todo_model.h"
#include "ui/todo_area.h"
#include "ui/todo_view.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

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

// Only Ctrl, Shift and Alt count, so other modifier bits such as the keypad flag do not spoil a
// match; Ctrl on a keypad key still passes Ctrl().
Qt::KeyboardModifiers Modifiers(const QKeyEvent* event) {
  return event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
}

bool Ctrl(const QKeyEvent* event) { return Modifiers(event) == Qt::ControlModifier; }

bool Alt(const QKeyEvent* event) { return Modifiers(event) == Qt::AltModifier; }

// The keyboard's ways to a context menu: the menu key and Shift+F10.
bool MenuKey(const QKeyEvent* event) {
  return (event->key() == Qt::Key_Menu && Modifiers(event) == 0) ||
         (event->key() == Qt::Key_F10 && Modifiers(event) == Qt::ShiftModifier);
}

}  // namespace

MainWindow::MainWindow(app::Session& session, QtHost& host, QWidget* parent)
    : QMainWindow(parent), s_(session), host_(host) {
  setObjectName("BackupForm");
  setWindowTitle(QString::fromUtf8(kDesignCaption));
  // The model wraps the session's to-do list and must exist before BuildLayout, whose view and
  // area are built over it.
  todo_model_ = new TodoListModel(s_.todo, this);
  BuildLayout();
  // Comes after BuildLayout because the menu uses the Report tab's save action and the corner
  // button that BuildTabs creates.
  BuildActionMenu();
  ConnectCommands();

  HostWidgets widgets;
  widgets.window = this;
  for (int i = 0; i < 3; ++i) widgets.status[i] = status_[i];
  widgets.progress = progress_;
  widgets.todo_panel = todo_panel_;
  widgets.break_button = break_button_;
  widgets.todo_model = todo_model_;
  widgets.session = &s_;
  widgets.sync_report = [this] { SyncReport(); };
  widgets.show_report_tab = [this] { ShowReportTab(); };
  widgets.scroll_list_to = [this](int index) {
    if (index < 0 || index >= todo_model_->rowCount()) return;
    todo_view_->scrollTo(todo_model_->index(index), QAbstractItemView::PositionAtTop);
    todo_view_->setFocus();
  };
  widgets.refresh_folder_panels = [this] {
    manual_->left->RefreshLists();
    manual_->right->RefreshLists();
  };
  widgets.on_pump = [this] { batch_->ShowEditorLine(); };
  // The host reaches the window only through these widgets and callbacks; the list scroll ignores
  // an index outside the model.
  host_.Attach(widgets);
  // A new list has no execution behind it yet.
  connect(todo_model_, &QAbstractItemModel::modelReset, this, [this] { host_.ClearRunEnd(); });

  // Kept as a replaceable callback; BrowseDriveForm returns empty when it is unset.
  browse_folder = [this](const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
  };

  // The window sees every key before its controls, and takes the files
  // and folders dropped on any of them.
  qApp->installEventFilter(this);
  setAcceptDrops(true);
  // The handler captures this, so the destructor clears it.
  Application::SetErrorHandler([this](const std::string& message) { ApplicationException(message); });
  todo_view_->SetExploreFallback([this](bool right) { return ExploreFallback(right); });

  // Size: at least 10/16 of the screen high, as wide as the Manual tab
  // needs.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // When no screen is known, a fixed size stands in for the available area.
  const QSize available = screen != nullptr ? screen->availableSize() : QSize(1280, 900);
  // For example, an available area of 1920 by 1040 gives a height of 650, and a Manual tab hint
  // 900 wide gives a width of 960.
  const int height = std::max(available.height() * 10 / 16, 560);
  const int width = std::min(std::max(manual_->sizeHint().width() + 12, 960), available.width());
  resize(width, height);
  // Centres the window and cuts it to the screen, keeping room for a frame that is not known yet.
  FitToScreen(true);

  pages_->setCurrentIndex(kManualTab);
  manual_->filter_pages->setCurrentIndex(0);
  break_button_->hide();
  pages_->setTabVisible(kTestTab, false);
  // The Test and Report tabs start hidden; ApplyTabVisibility and ShowDebuggingData may show them
  // later.
  pages_->setTabVisible(kReportTab, false);
  help_->LoadQuickReference();
  ApplyProjectLinks(BuiltInProjectLinks());
}

std::string MainWindow::ManualPage(std::string_view topic) const {
  // A manual folder given by startup wins; otherwise the docs folder under the program folder is
  // used, so the topic "guide.html" gives ProgramDir + "\docs\manual\guide.html" in drive form.
  const std::string dir =
      startup_.manual_dir.empty() ? s_.locations.ProgramDir + "\\docs\\manual" : startup_.manual_dir;
  return dir + "\\" + std::string(topic);
}

std::string MainWindow::ProgramFile() const {
  // The program folder in drive form, joined to the executable's own file name.
  return s_.locations.ProgramDir + "\\" + U(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

MainWindow::~MainWindow() {
  // Both are removed first, so no error or key reaches a window that is being destroyed.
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
  // A percentage range; the host sets the value during runs.
  progress_->setRange(0, 100);
  progress_->setValue(0);
  // Normal height, with the byte counts, rate and time left as its text.
  progress_->setTextVisible(true);
  layout->addWidget(progress_);

  splitter_ = new QSplitter(Qt::Vertical, central);
  splitter_->setObjectName("Splitter1");
  splitter_->setHandleWidth(3);
  // Neither pane can be dragged down to nothing.
  splitter_->setChildrenCollapsible(false);
  // Lets eventFilter apply the wanted tab height whenever the splitter is resized.
  splitter_->installEventFilter(this);
  layout->addWidget(splitter_, 1);

  BuildTabs();

  todo_panel_ = new QFrame(splitter_);
  todo_panel_->setObjectName("TodoPanel1");
  todo_panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  todo_panel_->setAutoFillBackground(true);
  auto* panel_layout = new QVBoxLayout(todo_panel_);
  panel_layout->setContentsMargins(5, 5, 5, 5);
  todo_view_ = new TodoListView(s_, todo_model_, todo_panel_);
  todo_view_->setFont(DefaultListFont());
  todo_area_ = new TodoArea(s_, todo_model_, todo_view_, todo_panel_);
  panel_layout->addWidget(todo_area_);
  break_button_ = new QPushButton(QStringLiteral("Break"), todo_panel_);
  break_button_->setObjectName("BreakButton1");
  break_button_->setToolTip(QStringLiteral("Click to Break or use Esc key"));
  break_button_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(160, 0, 0); font-weight: bold; }"));
  break_button_->adjustSize();
  // The button floats over the panel's top-left corner, outside the panel's layout; the
  // constructor and every tab change hide it.
  break_button_->move(6, 6);

  splitter_->addWidget(pages_);
  splitter_->addWidget(todo_panel_);
  splitter_->setStretchFactor(0, 0);
  // Extra height goes to the to-do panel, while the tab pane keeps the height set through
  // SetTabAreaHeight.
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(central);

  BuildStatusBar();
}

void MainWindow::BuildTabs() {
  pages_ = new PageControl(splitter_);
  pages_->setObjectName("PageControl1");
  // true builds the backup variant, false the sync variant.
  simple_backup_ = new SimpleTab(true, pages_);
  simple_sync_ = new SimpleTab(false, pages_);
  manual_ = new ManualTab(pages_);
  // Drive boxes and folder lists are added after construction, over the session's file system and
  // drive map.
  manual_->left->AddLists(s_.fs, s_.drives);
  manual_->right->AddLists(s_.fs, s_.drives);
  manual_->left->drive_box->setObjectName("AMHDrvComboBoxL");
  manual_->left->dir_list->setObjectName("DirListBoxL");
  manual_->right->drive_box->setObjectName("AMHDrvComboBoxR");
  manual_->right->dir_list->setObjectName("DirListBoxR");
  // The browse button and the lists came last: Tab reaches them within
  // their side, after its field, before the filters and the buttons.
  for (FolderSide* side : {manual_->left, manual_->right}) {
    QWidget::setTabOrder(side->edit, side->browse);
    QWidget::setTabOrder(side->browse, side->drive_box);
    QWidget::setTabOrder(side->drive_box, side->dir_list);
  }
  batch_ = new BatchTab(pages_);
  options_ = new OptionsTab(pages_);
  report_ = new ReportTab(s_.report.lines, pages_);
  help_ = new HelpTab(pages_);
  test_ = new TestTab(pages_);
  // The order must match the tab index constants and kTabCaptions, since index i gets caption i
  // and its Alt tooltip.
  QWidget* tabs[8] = {simple_backup_, simple_sync_, manual_, batch_, options_, report_, help_, test_};
  // Each tab scrolls when the window is smaller than the tab needs (a
  // small screen, a large scale factor): the window always fits its
  // screen.
  for (int i = 0; i < 8; ++i) {
    auto* scroller = new QScrollArea(pages_);
    scroller->setObjectName(QStringLiteral("TabScroller%1").arg(i));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(tabs[i]);
    scroller->viewport()->setAutoFillBackground(false);
    tabs[i]->setAutoFillBackground(false);
    pages_->addTab(scroller, QString::fromUtf8(kTabCaptions[i]));
    // Alt+1 to Alt+7 reach the first seven tabs, because KeyDown maps them to indexes 0 to 6; the
    // Test tab at index 7 has no shortcut.
    pages_->setTabToolTip(i, i < 7 ? QStringLiteral("Alt+%1").arg(i + 1) : QString());
  }
  // The tab bar asks this callback before each switch by the user, and a true answer while busy
  // keeps the current tab.
  pages_->page_tab_bar()->refuse_change = [this] { return RefuseTabChange(); };

  action_button_ = new QToolButton(pages_);
  action_button_->setObjectName("ActionMenuBitBtn1");
  action_button_->setText(QStringLiteral("\u2630"));
  action_button_->setToolTip(QStringLiteral("Action menu"));
  action_button_->setAutoRaise(true);
  // As a corner widget, the menu button stays in the tab row on every tab.
  pages_->setCornerWidget(action_button_, Qt::TopRightCorner);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar1");
  for (int i = 0; i < 3; ++i) {
    status_[i] = new StatusPanel(bar);
    status_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
  }
  // A start width only: FormResize sets it to 21/40 of the window width on each resize.
  status_[0]->setFixedWidth(320);
  bar->addWidget(status_[0], 0);
  bar->addWidget(status_[1], 1);
  bar->addWidget(status_[2], 0);
  // The third panel is created and handed to the host, but starts hidden.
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
  // Forwards to the Report tab's own save action, so both share one command.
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
    // The check mark is then set from the power state rather than from the click, so the menu
    // shows what the toggle left.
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
  update_action_ = action_menu_->addAction(QStringLiteral("Check for Update"));
  update_action_->setObjectName("mnCheckUpdate1");
  connect(update_action_, &QAction::triggered, this, [this] { execute::OpenWithShell(s_, U(links_.releases)); });
  homepage_action_ = action_menu_->addAction(QStringLiteral("Go to Homepage(s)"));
  homepage_action_->setObjectName("mnHomepage1");
  connect(homepage_action_, &QAction::triggered, this, [this] { execute::OpenWithShell(s_, U(links_.homepage)); });
  QMenu* advanced = action_menu_->addMenu(QStringLiteral("Advanced"));
  advanced->setObjectName("mnAdvanced1");
  QAction* debugging = advanced->addAction(QStringLiteral("View Debugging Data"));
  debugging->setObjectName("mnViewDebuggingData1");
  connect(debugging, &QAction::triggered, this, &MainWindow::ShowDebuggingData);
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
    // The to-do list is cleared only when the copy returns 1; the list is repainted either way.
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

void MainWindow::FitToScreen(bool center) {
  // Falls back to the primary screen before the window has one; with no screen at all, nothing
  // moves.
  const QScreen* shown_on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (shown_on == nullptr) return;
  const QRect area = shown_on->availableGeometry();
  // The frame the window manager adds; before the first showing it is not
  // known yet, and a title bar's height is kept free for it.
  QSize frame = frameGeometry().size() - size();
  // Before the first show the frame size is empty, so a width of 0 and one title bar's height are
  // reserved instead.
  if (frame.isEmpty()) frame = QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
  const QSize room = area.size() - frame;
  // boundedTo takes the smaller of each width and height, so only a dimension that is too large
  // shrinks.
  if (width() > room.width() || height() > room.height()) resize(size().boundedTo(room));
  QRect placed(center ? area.center() - QPoint(width() / 2, height() / 2) : pos(), size() + frame);
  // std::max keeps the clamp's upper limit at least its lower one, so a window wider than the area
  // sits at its left edge; for example, with an area 1920 wide at left 0 and a placed width of
  // 1000, the left edge stays between 0 and 920.
  placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
  placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
  move(placed.topLeft());
}

void MainWindow::ApplyProjectLinks(const ProjectLinks& links) {
  links_ = links;
  // Each web command shows only when its address was built in.
  update_action_->setVisible(!links.releases.isEmpty());
  homepage_action_->setVisible(!links.homepage.isEmpty());
  options_->check_now->setVisible(!links.releases.isEmpty());
  // The update check at close has no checker program to start here; the
  // "now" link and the menu's "Check for Update" open the release page.
  options_->check_update->setVisible(false);
  help_->ApplyLinks(links);
}

void MainWindow::ShowDebuggingData() {
  // The report is emptied and its tab shown before the lines are appended directly to the
  // session's report.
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
  // The view reads the report through its model, which learns of the pushed lines only on Sync.
  SyncReport();
}

void MainWindow::ConnectCommands() {
  connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::PageControl1Change);
  connect(splitter_, &QSplitter::splitterMoved, this, [this](int pos, int) {
    // Dragged to the very top: back to the standard height.
    if (pos < pages_->tabBar()->height() + 8) SetTabAreaHeight(kTabAreaHeight);
    // The height is remembered only while the Batch tab is shown; the other tabs use fixed rules.
    if (pages_->currentIndex() == kBatchTab) settings_.BatchHeight = TabAreaHeight();
    // FormResize then reapplies the current tab's height rule, so on tabs with a fixed height a
    // drag springs back.
    FormResize();
    todo_view_->viewport()->update();
  });
  connect(break_button_, &QPushButton::clicked, this, &MainWindow::BreakButton1Click);

  // Each tab wires its own controls over this window as its WindowServices, so all tabs must
  // already exist.
  manual_->Connect(*this);
  options_->Connect(*this);
  test_->Connect(*this);
  report_->Connect(*this);
  batch_->Connect(*this);
  simple_backup_->Connect(*this);
  simple_sync_->Connect(*this);
  help_->Connect(*this);

  // Between tabs: the Test tab shows the Manual tab's folders; the execute
  // buttons of the Manual and Simple tabs run the Batch tab's list; "More
  // Options" grows the tab area as the Report tab's "▼" does; the Test
  // tab's help button reloads the Help tab's text.
  connect(manual_->left, &FolderSide::FolderChanged, this, [this](const QString& folder) {
    test_->left_path->setText(folder);
    ShowTargetPreview();
  });
  connect(manual_->right, &FolderSide::FolderChanged, this, [this](const QString& folder) {
    test_->right_path->setText(folder);
    ShowTargetPreview();
  });
  for (QPushButton* execute : {manual_->execute_to_batch, simple_backup_->execute, simple_sync_->execute}) {
    // All three execute buttons start the Batch tab's list run.
    connect(execute, &QPushButton::clicked, batch_, &BatchTab::ExecBatchListBtn1Click);
  }
  connect(options_->more_options, &QLabel::linkActivated, this, [this] { report_->size_button->click(); });
  connect(test_->reload_help, &QPushButton::clicked, help_, &HelpTab::LoadQuickReference);
  connect(options_->check_now, &QLabel::linkActivated, this, [this] { update_action_->trigger(); });
  WatchPlanInputs();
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

// Settings are copied first, because the sizing, tab visibility, fonts and list loading below all
// read settings_.
void MainWindow::ApplyStartup(const app::StartupState& state) {
  startup_ = state;
  settings_ = state.settings;
  // The session's last drive letter is replaced by the startup one only while it holds "z".
  if (s_.locations.LastDriveLetter == "z") s_.locations.LastDriveLetter = std::string(1, state.last_drive_letter);

  // The help buttons whose files are missing stay hidden.
  sys::DirEntry file;
  // The Manual button shows only when the Manual tab's page exists, as the file system's Stat
  // reports; the Readme button only when a readme path is known.
  help_->manual_button->setVisible(s_.fs.Stat(ManualPage(HelpTab::ManualTopic(kManualTab)), &file) == 0);
  help_->readme_button->setVisible(!s_.locations.ReadmeFile.empty());

  // Window size from the settings.
  if (settings_.FormWidth > width()) resize(settings_.FormWidth, height());
  // The height is saved as the frame height by ReadControls, so the frame is subtracted: a saved
  // 700 with a 30-pixel frame gives a window 670 pixels high.
  if (settings_.FormHeight > 0) resize(width(), settings_.FormHeight - (frameGeometry().height() - height()));
  // A size saved on a larger screen or at a smaller scale is cut to this
  // one.
  FitToScreen(true);

  model::SetDefaultDateRange(s_.job, s_.Now());
  // The job starts with these defaults, whatever was loaded.
  s_.job.DelSource = 0;
  s_.job.CompareFileSize = true;
  s_.job.VersionMarker = '@';
  // With false, the list is cleared but the report and the status text are kept.
  ClearListButton1Click(false);
  s_.run.BreakFlag = false;
  s_.run.Busy = false;

  JobToControls();
  // The left folder comes from startup; the right one is set only when startup asks for the backup
  // folder.
  SetLeftFolder(Q(state.left_folder));
  if (state.show_backup_dir) SetRightFolder(Q(s_.locations.BackupDir));

  // The simple tabs' fields.
  simple_backup_->ApplyStartupFolders(state.left_folder);
  simple_sync_->ApplyStartupFolders(state.left_folder);

  // Altlook.
  const int altlook = s_.job.Altlook;
  // Altlook picks extra controls: above 1 shows the second preview, exactly 32 shows the Manual
  // tab's batch buttons, and 1 gives plain panel colours.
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

  LoadStartupList(state);
  // Called directly because setCurrentIndex emits no change signal when the tab stays the same.
  PageControl1Change(pages_->currentIndex());
  // All panels end empty, including whatever PageControl1Change just wrote.
  for (QLabel* panel : status_) panel->clear();
}

void MainWindow::LoadStartupList(const app::StartupState& state) {
  // A negative saved value counts as 0, which skips the usage reminder in FirstActivation.
  batch_state_.SaveLastExecDate = settings_.SaveLastExecDate > 0 ? settings_.SaveLastExecDate : 0;
  batch_state_.editor.lines.clear();
  // A batch line given on the command line becomes the editor's only line before any list file is
  // loaded.
  if (state.command_line.kind == app::FirstParam::kBatchLine) batch_state_.editor.lines.push_back(state.command_line.path);
  sys::DirEntry entry;
  const bool list_exists = s_.fs.Stat(s_.locations.CurrentBatchPath, &entry) == 0 && !entry.IsDirectory();
  if (list_exists) {
    std::string error;
    batch::LoadBatchIntoEditor(s_, batch_state_, s_.locations.CurrentBatchPath, &error);
  }
  batch_->files.dir = s_.locations.BatchDir;
  batch_->files.names = batch::BatchFileList(s_);
  batch_->StateToEditor();
  batch_->StateToFileList();
  // An existing list file or a batch line opens the Batch tab; otherwise the Manual tab opens when
  // a settings file existed, else the Simple Backup tab.
  if (list_exists) {
    pages_->setCurrentIndex(kBatchTab);
  } else if (batch_state_.editor.lines.empty()) {
    pages_->setCurrentIndex(state.settings_file_existed ? kManualTab : kSimpleBackTab);
  } else {
    pages_->setCurrentIndex(kBatchTab);
  }
}

void MainWindow::FirstActivation() {
  // Guarded by activated_, so later activations do nothing.
  if (activated_) return;
  activated_ = true;
  // A slightly different place at every start (-15 to +14 pixels), in
  // front of the other windows.
  move(x() + static_cast<int>(QRandomGenerator::global()->bounded(30)) - 15, y());
  FitToScreen(false);
  raise();
  activateWindow();
  if (s_.job.Altlook == 1) {
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
  }
  help_->LoadQuickReference();
  const app::CommandLine& cmd = startup_.command_line;
  // The current batch is set and the start option run only when the editor holds batch lines.
  if (!batch_state_.editor.lines.empty()) {
    if (pages_->currentIndex() == kBatchTab) SetTabAreaHeight(settings_.BatchHeight);
    batch::SetCurrentBatch(s_, batch_state_, s_.locations.CurrentBatchPath);
    batch::FollowCurrentBatch(s_, &batch_->files);
    batch_->StateToFileList();
    RunStartOption();
    // An unattended run has already queued the window's close, so nothing more may start.
    if (close_after_run_) return;
  }
  if (batch_state_.SaveLastExecDate > 0 && !cmd.has_second) {
    // The option controls are read into the job first, so the reminder's run uses what the Options
    // tab shows.
    ReadControls(kOptionControls);
    batch::BatchRunResult last;
    batch::UsageReminder(s_, batch_state_.SaveLastExecDate,
                         batch::OverdueListRunner(s_, batch_state_, &last, &batch_->files), &batch_state_.power,
                         [this] { pages_->setCurrentIndex(kBatchTab); });
    batch_->AfterBatchRun(last);
  }
  // Without a second parameter: "Admin" when the program runs without
  // administrator rights, else the non-elevated copy can be made; the
  // warning line when that copy is older or newer than the program.
  if (!cmd.has_second) {
    // The Options tab's Admin button shows only without administrator rights, and the copy menu
    // item is enabled only with them.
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
  // Only the unattended options change job settings, minimise the window and close it; the run and
  // preview options leave the window open.
  switch (cmd.option) {
    case app::StartOption::kRun:
      batch_->BatchRunBtn1Click();
      break;
    case app::StartOption::kPreview:
      batch_->MakeBatchListBtn1Click();
      break;
    case app::StartOption::kRunUnattended:
    case app::StartOption::kRunUnattendedSave:
      app::ApplyUnattendedOption(s_.job, cmd);
      // Shows the job options that the unattended option just set.
      options_->Load(s_.job, settings_);
      showMinimized();
      batch_->BatchRunBtn1Click();
      // The report is saved only for the saving variant, after the run returns.
      if (cmd.option == app::StartOption::kRunUnattendedSave) app::SaveReportAfterRun(s_);
      close_after_run_ = true;
      // The close is queued to the event loop, and closeEvent skips the unsaved-list question
      // because close_after_run_ is set.
      QTimer::singleShot(0, this, &QWidget::close);
      break;
    case app::StartOption::kNone:
      break;
  }
}

// ---- The clear command, tab changes, resizing, keys.

void MainWindow::ClearListButton1Click(bool clicked) {
  // At startup (false) the list is always cleared; a click while busy keeps the running list.
  if (!(clicked && s_.run.Busy)) app::ClearTodoList(s_);
  host_.SetBusyCursor(false);
  s_.report.error_mark = false;
  // The report is emptied only on a click; the error mark is reset either way.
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
  // Lets the cleared list and panels paint before the folder change below.
  QCoreApplication::processEvents();
  // No removable drive stays in use as the current folder. (The root
  // always exists; a failure changes nothing.)
  [[maybe_unused]] const int ignored = chdir("/");
}

bool MainWindow::RefuseTabChange() {
  // When not busy, the tab change goes ahead.
  if (!s_.run.Busy) return false;
  app::ShowWait(s_, kBusyNote);
  // The wait note closes by itself after kBusyNoteMs.
  QTimer::singleShot(kBusyNoteMs, this, [this] { app::CloseWait(s_); });
  return true;
}

void MainWindow::PageControl1Change(int index) {
  // Every tab change resets the cursor, the progress, the break button, the panel colour and the
  // first two status panels.
  todo_view_->SetHintShown(true);
  host_.SetBusyCursor(false);
  host_.SetProgress(0);
  break_button_->hide();
  host_.SetPanelColour(app::PanelColour::kRunning);
  status_[0]->clear();
  status_[1]->clear();

  if (index == kHelpTab) {
    // The Help tab takes the whole client height except 38 pixels, leaving a strip of the list;
    // the Batch tab takes its saved height, and the other tabs the standard height.
    SetTabAreaHeight(centralWidget()->height() - 38);
  } else if (index == kBatchTab) {
    SetTabAreaHeight(settings_.BatchHeight);
  } else {
    SetTabAreaHeight(kTabAreaHeight);
  }

  switch (index) {
    case kManualTab:
      // The folders may have changed on disk while another tab was shown.
      manual_->left->RefreshLists();
      manual_->right->RefreshLists();
      test_->left_path->setText(manual_->left->Folder());
      test_->right_path->setText(manual_->right->Folder());
      manual_->filter_pages->setCurrentIndex(0);
      // A filter without '*', for example an empty field or "report", becomes "*.*".
      if (!manual_->include_files->text().contains(QLatin1Char('*'))) {
        manual_->include_files->setText(QStringLiteral("*.*"));
      }
      break;
    case kBatchTab:
      // The file list is refreshed only when the batch folder exists; otherwise the earlier names
      // stay.
      if (sys::DirExistsLong(s_.fs, batch_->files.dir)) {
        batch_->files.names = batch::BatchFileList(s_);
        batch_->StateToFileList();
      }
      host_.SetStatus(0, batch_->files.dir);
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
      // The executable's path, shown in drive form.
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

int MainWindow::ClientHeight() const { return centralWidget()->height(); }

int MainWindow::TabAreaHeight() const {
  const QList<int> sizes = splitter_->sizes();
  // Before the splitter holds its panes, the wanted height is returned instead.
  return sizes.isEmpty() ? wanted_tab_height_ : sizes.front();
}

void MainWindow::SetTabAreaHeight(int height) {
  // Never below 60; for example, 20 becomes 60.
  wanted_tab_height_ = height < 60 ? 60 : height;
  ApplyTabAreaHeight();
}

void MainWindow::ApplyTabAreaHeight() {
  const int total = splitter_->height() - splitter_->handleWidth();
  // The splitter has no height yet before the first layout; eventFilter applies the height when
  // the splitter is resized.
  if (total <= 0) return;
  // The top pane gets the wanted height, but leaves 40 pixels to the list when it can and never
  // goes below 60; for example, a 600-pixel splitter with a 3-pixel handle gives a total of 597,
  // so a wanted 700 becomes 557 and the list keeps 40.
  const int top = std::min(wanted_tab_height_, std::max(total - 40, 60));
  splitter_->setSizes({top, total - top});
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void MainWindow::FormResize() {
  // For example, a window 1000 pixels wide gives panel 0 a width of 525.
  status_[0]->setFixedWidth(width() * 21 / 40);
  // Tab stops sit at 45% of the list viewport's width, with none when Altlook is 1.
  todo_view_->SetTabWidth(s_.job.Altlook == 1 ? 0 : todo_view_->viewport()->width() * 45 / 100);
  const int client = centralWidget()->height();
  switch (pages_->currentIndex()) {
    case kHelpTab:
      SetTabAreaHeight(client - 38);
      break;
    case kReportTab:
      // The Report tab keeps a taller area but never goes below the standard height.
      SetTabAreaHeight(std::max(TabAreaHeight(), kTabAreaHeight));
      break;
    case kBatchTab: {
      // The saved batch height is raised to at least the standard height, and the applied height
      // leaves 100 pixels of client area below.
      if (settings_.BatchHeight < kTabAreaHeight) settings_.BatchHeight = kTabAreaHeight;
      SetTabAreaHeight(std::min(settings_.BatchHeight, client - 100));
      break;
    }
    case kOptionsTab:
      // Reapplying the current height lets the clamp in ApplyTabAreaHeight fit it to the new size.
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
    // Returning false lets the splitter handle its own resize as well.
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets of this window are handled, so keys in dialogs and other windows pass through;
    // a true result from KeyDown keeps the key from the control.
    if (widget != nullptr && widget->window() == this) return KeyDown(static_cast<QKeyEvent*>(event));
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Drops are handled for every widget in this window, not only for widgets that accept drops
    // themselves.
    if (widget != nullptr && widget->window() == this) return DragEvent(widget, event);
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::KeyDown(QKeyEvent* event) {
  // Plain means no Ctrl, Shift or Alt; Meta and keypad bits are ignored.
  const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == 0;
  if (plain && event->key() == Qt::Key_F1) {
    help_->guide_button->click();
    return true;
  }
  // F2 works only while the Manual button is shown, which ApplyStartup ties to the page existing.
  if (plain && event->key() == Qt::Key_F2 && !help_->manual_button->isHidden()) {
    help_->manual_button->click();
    return true;
  }
  if (plain && event->key() == Qt::Key_Escape) {
    // With no run and no power action pending, Esc goes on to the focused control.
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
  if (Ctrl(event) && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
    // PageDown steps forward and PageUp back, skipping hidden tabs.
    StepTab(event->key() == Qt::Key_PageDown ? 1 : -1);
    return true;
  }
  if (Alt(event) && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_7) {
    // Alt+1 asks for index 0; ShowTab ignores a hidden tab.
    ShowTab(event->key() - Qt::Key_1);
    return true;
  }
  // Only while the list has focus; elsewhere these keys go to the control.
  if (MenuKey(event) && todo_view_->hasFocus()) {
    OpenListMenu();
    return true;
  }
  if (Ctrl(event) && event->key() == Qt::Key_F4) {
    // The version label without its date, and a picture of the screen (of
    // the window where the screen cannot be read) in the clipboard.
    if (s_.job.Altlook > 1) help_->version_label->setText(VersionNumberText());
    help_->version_label->repaint();
    QPixmap picture;
    // grabWindow(0) takes the whole screen; where the platform gives a null picture, the window's
    // own grab is used instead.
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

void MainWindow::ShowTab(int index) {
  // The current tab or a hidden tab needs nothing; while busy the busy note shows and the tab
  // stays.
  if (index == pages_->currentIndex() || !pages_->isTabVisible(index)) return;
  if (RefuseTabChange()) return;
  pages_->setCurrentIndex(index);
}

void MainWindow::StepTab(int step) {
  const int count = pages_->count();
  int index = pages_->currentIndex();
  // At most count tries; for example, with 8 tabs, index 0 and step -1, index 7 is skipped while
  // the Test tab is hidden, and 6 is shown.
  for (int tried = 0; tried < count; ++tried) {
    index = (index + step + count) % count;
    if (pages_->isTabVisible(index)) break;
  }
  ShowTab(index);
}

void MainWindow::OpenListMenu() {
  // Under the current line (the list's top when there is none), as the
  // mouse's right-click opens it there.
  const QModelIndex current = todo_view_->currentIndex();
  const QRect line = current.isValid() ? todo_view_->visualRect(current) : QRect();
  const QPoint at = line.isValid() ? line.bottomLeft() + QPoint(line.height(), 0) : QPoint(8, 8);
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, todo_view_->viewport()->mapToGlobal(at));
  // Sent as a keyboard context-menu event, so the view opens the same menu as a right-click.
  QCoreApplication::sendEvent(todo_view_, &menu);
}

bool MainWindow::DragEvent(QWidget* target, QEvent* event) {
  auto* drag = static_cast<QDropEvent*>(event);
  const QMimeData* mime = drag->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return false;
  QString last;
  for (const QUrl& url : mime->urls()) {
    // Only the last local file counts when several are dropped; URLs that are not local files are
    // skipped.
    if (url.isLocalFile()) last = url.toLocalFile();
  }
  // Anything but files (text, web links) is the control's own business.
  if (last.isEmpty()) return false;
  // Also accepted on drag enter and move, so the cursor shows that a drop is allowed; only the
  // drop itself acts.
  drag->acceptProposedAction();
  // The drop position is mapped into window coordinates so DropFiles can compare it with the tab
  // areas.
  if (event->type() == QEvent::Drop) DropFiles(last, target->mapTo(this, drag->position().toPoint()));
  return true;
}

void MainWindow::DropFiles(const QString& last_dropped, const QPoint& pos) {
  // While busy, the drop is accepted but ignored.
  if (s_.run.Busy) return;
  const QFileInfo item(last_dropped);
  // A dropped file stands for its folder and a dropped folder for itself; for example,
  // "/home/u/a/b.txt" gives "/home/u/a".
  const QString posix = QDir::cleanPath(item.isDir() ? item.absoluteFilePath() : item.absolutePath());
  const std::string folder = s_.drives.ToDriveForm(U(posix));
  // A folder that does not exist in drive form is ignored without a word.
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
      // Drops from the top of the target label down go to the target field, and anything higher
      // goes to the source.
      QLineEdit* field = pos.y() >= area(tab->target_label).top() ? tab->target : tab->source;
      field->setText(Q(folder));
      break;
    }
    case kBatchTab:
      // Only drops right of the editor's left edge count; the folder goes in at the cursor with a
      // trailing backslash.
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
  // The run is broken before the question, so it stops while the user decides.
  app::Break(s_);
  // OK exits with status 1; Cancel keeps the program running.
  if (app::QuestionBox(s_, kExceptionQuestion, app::Buttons::kOkCancel, app::Icon::kQuestion) == app::Answer::kOk) {
    // At once: no close question. A running operation stops at its next
    // test of the break flag, then the event loops end.
    QCoreApplication::exit(1);
  }
}

std::string MainWindow::ExploreFallback(bool right) const {
  // The Simple tabs give their trimmed field text and the Manual tab its folder list's directory;
  // other tabs give an empty string.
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
  // While busy, the user is asked and the window stays open.
  if (s_.run.Busy) {
    app::BusyQuestion(s_);
    event->ignore();
    return;
  }
  // No edited batch list is lost without a word (an unattended run closes
  // without asking: nobody is there to answer).
  if (!close_after_run_ && !batch_->MayClose()) {
    event->ignore();
    return;
  }
  host_.SetBusyCursor(false);
  // The break flag is set and busy is cleared, so any loop still polling them ends.
  s_.run.BreakFlag = true;
  s_.run.Busy = false;
  app::CloseWait(s_);
  event->accept();
}

// ---- What the tabs ask of the window.

void MainWindow::SetLeftFolder(const QString& folder) {
  manual_->left->SetFolder(folder);
  // The Test tab's field follows every folder set through here.
  test_->left_path->setText(folder);
}

void MainWindow::SetRightFolder(const QString& folder) {
  manual_->right->SetFolder(folder);
  test_->right_path->setText(folder);
}

void MainWindow::ShowTargetPreview() {
  // Only the Manual and Simple Backup tabs have a target preview; other tabs leave the panels
  // alone.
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
  // Panel 1 gets a leading space; with the source-path box checked, the target is extended by the
  // source path.
  host_.SetStatus(1, " " + (with_source_path ? sys::TargetWithSourcePath(source, target) : target));
}

void MainWindow::JobToControls() {
  // Pushes the job record and settings into the Manual, Options and Test tabs, the reverse of
  // ReadControls.
  manual_->JobToControls(s_.job);
  options_->Load(s_.job, settings_);
  test_->JobToControls(s_.job);
  manual_->show_hidden_dirs->setChecked(settings_.ShowHidSysDirs);
}

void MainWindow::ReadControls(int parts) {
  // parts is a bit mask of kJobControls, kOptionControls and kWindowControls; the Manual and Test
  // tabs both write job fields, the Test tab last.
  if (parts & kJobControls) {
    manual_->ControlsToJob(&s_.job);
    test_->ControlsToJob(&s_.job);
  }
  if (parts & kOptionControls) options_->Store(&s_.job, &settings_);
  if (parts & kWindowControls) {
    settings_.FormWidth = width();
    // Saved as the frame height, which ApplyStartup turns back into a window height.
    settings_.FormHeight = frameGeometry().height();
    settings_.FontName = U(todo_view_->font().family());
    settings_.FontSize = todo_view_->font().pointSize();
    settings_.LastDir = U(manual_->left->Folder());
  }
}

void MainWindow::ShowPowerChecks() {
  // Re-reads the power flags into the menu's check marks after other code changed them.
  sleep_action_->setChecked(batch_state_.power.mnSleepPCwhenDone1);
  shutdown_action_->setChecked(batch_state_.power.mnShutDownPC1);
}

void MainWindow::BreakButton1Click() { app::Break(s_); }

std::string MainWindow::BrowseDriveForm(const QString& title, const std::string& start) {
  // The start folder is taken only when it is local and exists.
  std::string start_posix;
  // A start folder is used only when it is in drive form on a ready drive (for example, "C:\data"
  // tests "C:\"), exists and maps to a POSIX path; otherwise the home folder is used.
  const bool local = start.size() >= 3 && start[1] == ':' && sys::DriveReady(s_.drives, start.substr(0, 3));
  if (!local || !sys::DirExistsLong(s_.fs, start) || !s_.drives.ToPosix(start, &start_posix)) {
    start_posix = U(QDir::homePath());
  }
  const QString chosen = browse_folder ? browse_folder(title, Q(start_posix)) : QString();
  if (chosen.isEmpty()) return {};
  // Cancel gives an empty string; a chosen folder is cleaned and turned into drive form.
  return s_.drives.ToDriveForm(U(QDir::cleanPath(chosen)));
}

void MainWindow::ApplyTabVisibility() {
  // HideSimpleBackup 1 hides the Simple tabs and 2 the Manual and Batch tabs; any other value
  // shows all four.
  const int modes = settings_.HideSimpleBackup;
  pages_->setTabVisible(kSimpleBackTab, modes != 1);
  pages_->setTabVisible(kSimpleSyncTab, modes != 1);
  pages_->setTabVisible(kManualTab, modes != 2);
  pages_->setTabVisible(kBatchTab, modes != 2);
  // Once shown, the Report tab stays visible, because its current visibility is part of the test.
  pages_->setTabVisible(kReportTab, s_.job.MakeReport || s_.job.Altlook > 1 || pages_->isTabVisible(kReportTab));
  // The Test tab shows only while Altlook is 999.
  pages_->setTabVisible(kTestTab, s_.job.Altlook == 999);
}

void MainWindow::ApplyListScrollers() {
  todo_view_->SetScrollExtent(settings_.ListScrollers ? 5760 : 0);
  for (FolderSide* side : {manual_->left, manual_->right}) {
    side->dir_list->setHorizontalScrollBarPolicy(settings_.ListScrollers ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
  }
}

void MainWindow::ApplyFont(const QFont& font) {
  todo_view_->setFont(font);
  batch_->editor->setFont(font);
  report_->list->setFont(font);
  QFont fields = font;
  // The filter fields take the new family at the window's point size, or at the new font's size
  // when the window's size is not positive.
  fields.setPointSize(this->font().pointSize() > 0 ? this->font().pointSize() : font.pointSize());
  for (QLineEdit* field : {manual_->include_files, manual_->exclude_files, manual_->include_dirs, manual_->exclude_dirs}) {
    field->setFont(fields);
  }
  todo_view_->SetScrollExtent(settings_.ListScrollers ? 5760 : 0);
}

void MainWindow::SyncReport() {
  report_->model()->Sync();
  // The Report tab's error mark follows the session's flag at each sync.
  report_->SetErrorMark(s_.report.error_mark);
}

// Only makes the tab visible; it does not switch to it.
void MainWindow::ShowReportTab() { pages_->setTabVisible(kReportTab, true); }

}  // namespace korvu::ui
