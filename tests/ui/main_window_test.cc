// The main window driven as a user drives it: a manual preview and execute
// on temporary folders through the Manual tab's buttons, the busy question
// when Preview is pressed during a run, and the tab guard.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QUrl>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTextCursor>
#include <functional>
#include <sys/stat.h>

#include "ui/batch_tab.h"
#include "ui/help_tab.h"
#include "ui/dir_list.h"
#include "ui/drive_combo.h"
#include "ui/manual_tab.h"
#include "ui/options_tab.h"
#include "ui/simple_tabs.h"
#include "ui/todo_view.h"
#include "support/scoped_env.h"
#include "ui/ui_test_support.h"
#include "ui/wait_window.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

using testing::Lines;

// Drops `paths` (POSIX, inside `dir`) on `target` at `pos` (the target's
// coordinates) as a file manager does: drag enter, then drop. True when the
// drop was acknowledged.
bool DropOn(QWidget* target, QPoint pos, const testing::TempDir& dir, const QStringList& paths) {
  // The MIME data sits on the stack and both events below point at it, so it must outlive both
  // sendEvent calls. Each relative path is turned into a file URL through the folder's POSIX form,
  // the shape a file manager's drag carries.
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(dir.Posix(path.toStdString())));
  mime.setUrls(urls);
  // The drag-enter goes first, as in a real drag: a widget that refuses it would never be offered
  // the drop, so the helper stops there and returns false without sending one.
  QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  // The drop event takes a QPointF where the enter event took a QPoint; both name the same spot in
  // the target's coordinates.
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// Reaches a tab by a mouse click on the centre of its caption on the tab bar, not by setting the
// index. TabGuardWhileBusy and KeysSwitchTabs depend on the switch going the way a user's click
// goes.
void ClickTab(MainWindow* window, int index) {
  QTabBar* bar = window->page_control()->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

}  // namespace

// Qt Test fixture: each private slot is one test, and init and cleanup run around every one of
// them, so each test starts on a fresh UiWindow with an empty to-do list, clear run flags and its
// own temporary folder.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ManualPreviewAndExecute();
  void PreviewDuringRunAsksBusyQuestion();
  void TabGuardWhileBusy();
  void ClearButtonDuringRunKeepsList();
  void TabsAndCaptions();
  void EscPausesARun();
  void SimpleBackupPreviewAndExecute();
  void DropFoldersAndFiles();
  void CtrlZeroReachesTheErrorHandler();
  void CtrlF4TakesAPicture();
  void ManualTabShowsFoldersMadeMeanwhile();
  void DrivesPropertiesShowsItsReport();
  void ChangedInputsMarkTheListOutOfDate();
  void ExecuteAsksAboutAnOutOfDateList();
  void BatchListEditedAfterPreviewB();
  void KeysSwitchTabs();
  void TabOrderFoldersFiltersButtons();
  void ListKeysOpenMenuAndDescribeLines();
  void ProjectPagesOpenOrAreHidden();
  void EveryCommandIsWired();
  void RestoredWindowFitsItsScreen();
  void SimpleTabFieldsChangedAfterPreview();

 private:
  // Owns the window under test together with its session, temporary folder, drive table and host.
  // cleanup resets it so nothing a test set (Busy, Altlook, settings) reaches the next test.
  std::unique_ptr<testing::UiWindow> ui_;
};

void MainWindowTest::init() { ui_ = std::make_unique<testing::UiWindow>(); }

void MainWindowTest::cleanup() { ui_.reset(); }

// Types the drive forms key by key into emptied fields, previews, then executes. The plan holds
// the header, a "=[" line per folder pair with the folder's files after it, and the sub folder
// also gets a "[-" line before its file; six lines in all.
void MainWindowTest::ManualPreviewAndExecute() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha", 1700000000);
  dir.WriteFile("src/sub/b.txt", "beta", 1700000000);
  dir.MakeDir("trg");
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kManualTab);
  ManualTab* manual = window->manual_tab();
  // The fields are cleared first because keyClicks appends to whatever text the window already put
  // there.
  for (QLineEdit* edit : {manual->left->edit, manual->right->edit}) edit->clear();
  QTest::keyClicks(manual->left->edit, QString::fromStdString(dir.Drive("src")));
  QTest::keyClicks(manual->right->edit, QString::fromStdString(dir.Drive("trg")));

  QTest::mouseClick(manual->preview_button, Qt::LeftButton);
  const std::string src = dir.Drive("src");
  const std::string trg = dir.Drive("trg");
  const QStringList planned = {
      QString::fromStdString("0 # == Update (backup) - " + src + "\\*.*\t >  " + trg + "  /us =="),
      QString::fromStdString("1 =[" + src + "\t >> " + trg),
      QStringLiteral("1 +-a.txt\t >> "),
      QString::fromStdString("1 =[" + src + "\\sub\t >> " + trg + "\\sub"),
      QString::fromStdString("1 [-" + src + "\\sub\t >> " + trg + "\\sub"),
      QStringLiteral("1 +-b.txt\t >> "),
  };
  QCOMPARE(Lines(ui_->session.todo), planned);
  // After the preview the view has one row per list line, the second status panel reports the
  // finished list, the panel colour is the preview colour and the progress bar stands at 100.
  QCOMPARE(window->todo_view()->model()->rowCount(), 6);
  QVERIFY(window->status_panel(1)->text().startsWith(QStringLiteral("# LIST done!")));
  QCOMPARE(ui_->host.panel_colour(), app::PanelColour::kPreview);
  QCOMPARE(window->progress_bar()->value(), 100);

  // Execute runs the list that was just previewed: both files arrive with their contents, and the
  // list grows by the run's lines, ending in the done line, with the view's row count following
  // it.
  QTest::mouseClick(manual->execute_button, Qt::LeftButton);
  QCOMPARE(dir.ReadFile("trg/a.txt"), std::string("alpha"));
  QCOMPARE(dir.ReadFile("trg/sub/b.txt"), std::string("beta"));
  QCOMPARE(ui_->session.todo.lines().back().Text, std::string("# == EXEC done!"));
  QCOMPARE(window->todo_view()->model()->rowCount(), static_cast<int>(ui_->session.todo.size()));
  QCOMPARE(ui_->host.panel_colour(), app::PanelColour::kDone);
  // Once the run is over the Busy flag is clear and the break button is hidden again.
  QVERIFY(!ui_->session.run.Busy);
  QVERIFY(window->break_button()->isHidden());
}

// Busy is set by hand, so the window believes a run is going on without one being started. The
// single enabled line is painted into the view first; its count staying at one shows that no
// preview replaced the list.
void MainWindowTest::PreviewDuringRunAsksBusyQuestion() {
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kManualTab);
  ui_->session.todo.Add("+-kept.txt\t >> ", model::kEnabled);
  ui_->host.RepaintList();
  app::RunState& run = ui_->session.run;
  // Yes: the run goes on; the preview does not start.
  run.Busy = true;
  {
    // Answers the message boxes shown inside these braces with the given button texts, in order,
    // and records each box's title and text in seen.
    testing::BoxAnswerer answerer({"Yes"});
    QTest::mouseClick(window->manual_tab()->preview_button, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Korvu question"));
    QVERIFY(answerer.seen[0].text.startsWith(QStringLiteral("Korvu is busy !")));
  }
  QVERIFY(run.Busy);
  QVERIFY(!run.BreakFlag);
  QCOMPARE(ui_->session.todo.size(), size_t{1});
  // No: the run is stopped, and the preview does not start either.
  {
    testing::BoxAnswerer answerer({"No"});
    QTest::mouseClick(window->manual_tab()->preview_button, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), size_t{1});
  }
  // No stops the run: Busy is cleared, the break flag is raised and the copy status is set to -1,
  // yet the list is still not replaced by a preview.
  QVERIFY(!run.Busy);
  QVERIFY(run.BreakFlag);
  QCOMPARE(run.CopyStatus, -1);
  QCOMPARE(ui_->session.todo.size(), size_t{1});
}

// While Busy, a click on the Options caption leaves the Manual tab current and shows the wait
// window with the busy note and its title. Only after Busy is cleared does the same click switch
// the tab.
void MainWindowTest::TabGuardWhileBusy() {
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kManualTab);
  ui_->session.run.Busy = true;
  ClickTab(window, MainWindow::kOptionsTab);
  QCOMPARE(window->page_control()->currentIndex(), static_cast<int>(MainWindow::kManualTab));
  WaitWindow* wait = ui_->host.wait_window();
  QVERIFY(wait != nullptr && wait->isVisible());
  QCOMPARE(wait->main_line(), QString::fromUtf8(MainWindow::kBusyNote));
  QCOMPARE(wait->windowTitle(), QStringLiteral(" Please WAIT ... "));
  // Spins the event loop until the wait window has closed on its own, failing if it is still there
  // after 5000 ms.
  QTRY_VERIFY_WITH_TIMEOUT(ui_->host.wait_window() == nullptr, 5000);
  ui_->session.run.Busy = false;
  ClickTab(window, MainWindow::kOptionsTab);
  QCOMPARE(window->page_control()->currentIndex(), static_cast<int>(MainWindow::kOptionsTab));
}

// Clear while a run is under way empties the report and lowers the break flag, but the to-do list
// keeps its line and the first status panel shows the cleared note. A second click once Busy is
// false empties both the list and its view.
void MainWindowTest::ClearButtonDuringRunKeepsList() {
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kManualTab);
  ui_->session.todo.Add("+-a.txt\t >> ", model::kEnabled);
  ui_->session.report.lines.push_back("line");
  ui_->session.run.Busy = true;
  ui_->session.run.BreakFlag = true;
  QTest::mouseClick(window->manual_tab()->clear_button, Qt::LeftButton);
  QCOMPARE(ui_->session.todo.size(), size_t{1});
  QVERIFY(ui_->session.report.lines.empty());
  QVERIFY(!ui_->session.run.BreakFlag);
  QCOMPARE(window->status_panel(0)->text(), QString::fromUtf8(MainWindow::kClearedStatus));
  ui_->session.run.Busy = false;
  QTest::mouseClick(window->manual_tab()->clear_button, Qt::LeftButton);
  QVERIFY(ui_->session.todo.empty());
  QCOMPARE(window->todo_view()->model()->rowCount(), 0);
}

// The captions are compared with their trailing spaces, eight tabs in this order. The first status
// panel takes 21/40 of the window's width with integer division: an 800-pixel window gives 800 *
// 21 / 40 = 420.
void MainWindowTest::TabsAndCaptions() {
  MainWindow* window = ui_->window.get();
  QStringList captions;
  for (int i = 0; i < window->page_control()->count(); ++i) captions << window->page_control()->tabText(i);
  QCOMPARE(captions, (QStringList{"Simple back ", "Simple sync ", "Manual  ", "Batch   ", "Options ", "Report ",
                                  "Help  ", "Test "}));
  // First run (no settings file): the Simple backup tab; Report and Test hidden.
  QCOMPARE(window->page_control()->currentIndex(), static_cast<int>(MainWindow::kSimpleBackTab));
  QVERIFY(!window->page_control()->isTabVisible(MainWindow::kReportTab));
  QVERIFY(!window->page_control()->isTabVisible(MainWindow::kTestTab));
  QCOMPARE(window->TabAreaHeight(), MainWindow::kTabAreaHeight);
  QCOMPARE(window->status_panel(0)->width(), window->width() * 21 / 40);
  // The mode group: captions, direction text, description in the status bar.
  ClickTab(window, MainWindow::kManualTab);
  // In the mode group, id 1 is Mirror and id 3 the two-way mode. The click lands 8 pixels in from
  // the button's left edge, halfway down, where its indicator and caption begin.
  QAbstractButton* mirror = window->manual_tab()->mode_buttons->button(1);
  QCOMPARE(mirror->text(), QStringLiteral("Mirror"));
  QTest::mouseClick(mirror, Qt::LeftButton, Qt::NoModifier, QPoint(8, mirror->height() / 2));
  // Choosing Mirror writes 'm' into the job's mode, sets the direction text and puts the mode's
  // description in the first status panel.
  QCOMPARE(ui_->session.job.Mode, 'm');
  QCOMPARE(window->manual_tab()->direction->text(), QStringLiteral("Source > Target"));
  QCOMPARE(window->status_panel(0)->text(),
           QStringLiteral("Mirror Src to Target (= Refresh+ New+ Erase surplus Target files)"));
  // The button with id 3 turns on Bidirectional and shows both sides as sources in the direction
  // text.
  QAbstractButton* sync = window->manual_tab()->mode_buttons->button(3);
  QTest::mouseClick(sync, Qt::LeftButton, Qt::NoModifier, QPoint(8, sync->height() / 2));
  QVERIFY(ui_->session.job.Bidirectional);
  QCOMPARE(window->manual_tab()->direction->text(), QStringLiteral("Src. 1 <> Src. 2"));
  // Making the report shows the Report tab.
  ClickTab(window, MainWindow::kOptionsTab);
  // Ticking the report box sets MakeReport in the job and makes the Report tab visible, hidden
  // until now on a first run.
  QCheckBox* make_report = window->options_tab()->make_report;
  QTest::mouseClick(make_report, Qt::LeftButton, Qt::NoModifier, QPoint(8, make_report->height() / 2));
  QVERIFY(ui_->session.job.MakeReport);
  QVERIFY(window->page_control()->isTabVisible(MainWindow::kReportTab));
}

// Esc on the to-do view: with no run going no box appears at all. With Busy set it shows the pause
// question; Yes resumes with the break flag still down and the window not minimized, No breaks
// with copy status -1 and the error colour.
void MainWindowTest::EscPausesARun() {
  MainWindow* window = ui_->window.get();
  app::RunState& run = ui_->session.run;
  // Without a run and without a power action, Esc does nothing.
  {
    testing::BoxAnswerer answerer;
    QTest::keyClick(window->todo_view(), Qt::Key_Escape);
    QVERIFY(answerer.seen.empty());
  }
  run.Busy = true;
  {
    testing::BoxAnswerer answerer({"Yes"});
    QTest::keyClick(window->todo_view(), Qt::Key_Escape);
    QCOMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answerer.seen[0].text, QStringLiteral("Korvu is paused. \n\nClick Yes to Resume operation, No to Break.     "));
  }
  QVERIFY(!run.BreakFlag);
  QVERIFY(!window->isMinimized());
  {
    testing::BoxAnswerer answerer({"No"});
    QTest::keyClick(window->todo_view(), Qt::Key_Escape);
    QCOMPARE(answerer.seen.size(), size_t{1});
  }
  QVERIFY(run.BreakFlag);
  QCOMPARE(run.CopyStatus, -1);
  QCOMPARE(ui_->host.panel_colour(), app::PanelColour::kError);
  run.Busy = false;
}

// The Simple backup tab runs the same backup as the Manual tab through a one-line batch list.
// Execute stays disabled until a preview has been made; with the source path option off, the plan
// copies straight into bak, as the expected lines show.
void MainWindowTest::SimpleBackupPreviewAndExecute() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha", 1700000000);
  dir.WriteFile("src/sub/b.txt", "beta", 1700000000);
  dir.MakeDir("bak");
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kSimpleBackTab);
  SimpleTab* simple = window->simple_backup_tab();
  simple->source->setText(QString::fromStdString(dir.Drive("src")));
  simple->target->setText(QString::fromStdString(dir.Drive("bak")));
  simple->include_source_path->setChecked(false);
  QVERIFY(!simple->execute->isEnabled());
  QTest::mouseClick(simple->first_preview, Qt::LeftButton);
  QVERIFY(simple->execute->isEnabled());
  // After the first preview the second status panel gives the hint on using the list.
  QVERIFY(window->status_panel(1)->text().startsWith(QStringLiteral("You may Click/ Right-click To-do list ")));
  QVERIFY(!ui_->session.todo.empty());
  const std::string src = dir.Drive("src");
  const std::string bak = dir.Drive("bak");
  // The job went through a one-line batch list headed by the tab's caption.
  const QStringList planned = {
      QStringLiteral("0 #'Simple back"),
      QString::fromStdString("0 # == Update (backup) - " + src + "\\*.*\t >  " + bak + "  /us =="),
      QString::fromStdString("1 =[" + src + "\t >> " + bak),
      QStringLiteral("1 +-a.txt\t >> "),
      QString::fromStdString("1 =[" + src + "\\sub\t >> " + bak + "\\sub"),
      QString::fromStdString("1 [-" + src + "\\sub\t >> " + bak + "\\sub"),
      QStringLiteral("1 +-b.txt\t >> "),
  };
  QCOMPARE(Lines(ui_->session.todo), planned);
  QTest::mouseClick(simple->execute, Qt::LeftButton);
  QCOMPARE(dir.ReadFile("bak/a.txt"), std::string("alpha"));
  QCOMPARE(dir.ReadFile("bak/sub/b.txt"), std::string("beta"));
}

// Drops on each place that takes folders. Several files bring in the folder of the last one, a
// folder brings in itself, the batch editor gets the folder with a trailing backslash, and the
// batch file list takes the drop while changing none of the fields.
void MainWindowTest::DropFoldersAndFiles() {
  testing::TempDir& dir = ui_->dir;
  for (const char* file : {"drop/files/1.txt", "drop/files/2.txt", "drop/files/3.txt"}) dir.WriteFile(file, "x");
  dir.MakeDir("drop/folder");
  MainWindow* window = ui_->window.get();
  ManualTab* manual = window->manual_tab();
  SimpleTab* simple = window->simple_backup_tab();
  BatchTab* batch = window->batch_tab();
  const QString files = QString::fromStdString(dir.Drive("drop\\files"));
  const QString folder = QString::fromStdString(dir.Drive("drop\\folder"));
  const QStringList three = {"drop/files/1.txt", "drop/files/2.txt", "drop/files/3.txt"};
  const QStringList one = {"drop/folder"};
  struct Case {
    const char* name;
    int tab;
    QWidget* target;
    QStringList dropped;
    QWidget* changed;      // the field that takes the folder; null = none
    QString expected;
  } cases[] = {
      // Several files: the folder of the last one.
      {"manual right list", MainWindow::kManualTab, manual->right->dir_list->viewport(), three, manual->right->edit, files},
      {"manual left list", MainWindow::kManualTab, manual->left->dir_list->viewport(), one, manual->left->edit, folder},
      {"simple source", MainWindow::kSimpleBackTab, simple->source, one, simple->source, folder},
      {"simple target", MainWindow::kSimpleBackTab, simple->target, three, simple->target, files},
      {"batch editor", MainWindow::kBatchTab, batch->editor->viewport(), one, batch->editor, folder + "\\"},
      {"batch file list", MainWindow::kBatchTab, batch->file_list->viewport(), one, nullptr, {}},
  };
  // Every case first empties all four fields and the editor, so only the field the case names may
  // hold text afterwards; each of the others must still be empty.
  for (const Case& c : cases) {
    window->page_control()->setCurrentIndex(c.tab);
    for (QLineEdit* edit : {manual->left->edit, manual->right->edit, simple->source, simple->target}) edit->clear();
    batch->editor->clear();
    // DropOn must report the drop as taken in every case, the batch file list included.
    QVERIFY2(DropOn(c.target, c.target->rect().center(), dir, c.dropped), c.name);
    for (QLineEdit* edit : {manual->left->edit, manual->right->edit, simple->source, simple->target}) {
      const QString wanted = edit == c.changed ? c.expected : QString();
      QVERIFY2(edit->text() == wanted, qPrintable(QString("%1: %2 holds '%3'").arg(c.name, edit->objectName(), edit->text())));
    }
    const QString wanted = batch->editor == c.changed ? c.expected : QString();
    QVERIFY2(batch->editor->toPlainText() == wanted, qPrintable(QString("%1: editor holds '%2'").arg(c.name, batch->editor->toPlainText())));
  }
  // Nothing happens while an operation runs (the drop is still taken).
  window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  manual->left->edit->clear();
  // While Busy the drop is still taken (DropOn returns true), but the left field stays empty.
  ui_->session.run.Busy = true;
  QVERIFY(DropOn(manual->left->dir_list->viewport(), QPoint(5, 5), dir, one));
  QCOMPARE(manual->left->edit->text(), QString());
  ui_->session.run.Busy = false;
}

// Ctrl+0 on the to-do view. With Altlook 0 no box shows; qWait lets any queued handling run before
// that is checked. With Altlook 2 during a run, an error box is followed by a close question;
// Cancel keeps the window, stops the run and leaves the list unchanged.
void MainWindowTest::CtrlZeroReachesTheErrorHandler() {
  MainWindow* window = ui_->window.get();
  ui_->session.todo.Add("# kept", model::kDisabled);
  ui_->host.RepaintList();
  // Altlook 0: nothing.
  {
    testing::BoxAnswerer answerer;
    QTest::keyClick(window->todo_view(), Qt::Key_0, Qt::ControlModifier);
    QTest::qWait(30);
    QVERIFY(answerer.seen.empty());
  }
  // Altlook 2: the list refuses the index; the handler shows the error,
  // breaks the running operation and asks whether to close; Cancel goes on.
  ui_->session.job.Altlook = 2;
  ui_->session.run.Busy = true;
  {
    testing::BoxAnswerer answerer({"OK", "Cancel"});
    QTest::keyClick(window->todo_view(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(answerer.seen.size(), size_t{2});
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Korvu"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("List index out of bounds (10000)"));
    QCOMPARE(answerer.seen[1].title, QStringLiteral("Korvu question"));
    QCOMPARE(answerer.seen[1].text,
             QStringLiteral("Exceptional Error Happened.  \n\nOperation stopped. Close Korvu now ?   "));
  }
  // The handler cleared Busy and raised the break flag even though Cancel kept the program open.
  QVERIFY(!ui_->session.run.Busy);
  QVERIFY(ui_->session.run.BreakFlag);
  QVERIFY(window->isVisible());
  QCOMPARE(Lines(ui_->session.todo), QStringList{"0 # kept"});
}

// The clipboard is emptied first, so the image checked afterwards can only have come from Ctrl+F4.
// With Altlook 2 the key also fills the Help tab's version label.
void MainWindowTest::CtrlF4TakesAPicture() {
  MainWindow* window = ui_->window.get();
  QGuiApplication::clipboard()->clear();
  ui_->session.job.Altlook = 2;
  QTest::keyClick(window->todo_view(), Qt::Key_F4, Qt::ControlModifier);
  QCOMPARE(window->help_tab()->version_label->text(), QStringLiteral("ver. 2.90.0.a"));
  QVERIFY(!QGuiApplication::clipboard()->image().isNull());
}

// Folders made on disk while another tab was shown appear in the Manual
// tab's lists as soon as the tab is entered again.
void MainWindowTest::ManualTabShowsFoldersMadeMeanwhile() {
  // Both sides are pointed at their folders, the Options tab is shown while a folder with a space
  // in its name is made under each, and every item path of each list is read after Manual is
  // entered again.
  testing::TempDir& dir = ui_->dir;
  dir.MakeDir("src");
  dir.MakeDir("trg");
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kManualTab);
  window->SetLeftFolder(QString::fromStdString(dir.Drive("src")));
  window->SetRightFolder(QString::fromStdString(dir.Drive("trg")));
  ClickTab(window, MainWindow::kOptionsTab);
  dir.MakeDir("src/fresh left");
  dir.MakeDir("trg/fresh right");
  ClickTab(window, MainWindow::kManualTab);
  const std::pair<FolderSide*, std::string> sides[] = {{window->manual_tab()->left, dir.Drive("src\\fresh left")},
                                                       {window->manual_tab()->right, dir.Drive("trg\\fresh right")}};
  for (const auto& [side, made] : sides) {
    QStringList paths;
    for (int i = 0; i < side->dir_list->count(); ++i) paths << QString::fromStdString(side->dir_list->GetItemPath(i));
    QVERIFY2(paths.contains(QString::fromStdString(made)), qPrintable(paths.join(QStringLiteral(" | "))));
  }
}

// "Drives Properties" clears as the clear command does, then the to-do
// list shows the report's lines.
void MainWindowTest::DrivesPropertiesShowsItsReport() {
  // Drive D is mapped to a temporary folder as a fixed drive labelled DATA, so the report must
  // carry exactly one "# D:" line. The same checks run for both menu items found by object name.
  testing::TempDir& dir = ui_->dir;
  dir.MakeDir("data");
  ui_->drives.Set('D', dir.Posix("data"), "DATA", sys::kDriveFixed);
  MainWindow* window = ui_->window.get();
  // The action menu's item and the batch file menu's item alike.
  for (const char* item : {"mnDrivesProperties1", "mnDrivesProperties2"}) {
    qInfo("item: %s", item);
    ClickTab(window, MainWindow::kManualTab);
    // Each pass first leaves traces of an earlier run (an old line, the error colour, 40%
    // progress, a raised break flag) that the command must clear.
    ui_->session.todo.Add("+-old.txt\t >> ", model::kEnabled);
    ui_->host.RepaintList();
    ui_->host.SetPanelColour(app::PanelColour::kError);
    ui_->host.SetProgress(40);
    ui_->session.run.BreakFlag = true;

    QAction* drives = window->findChild<QAction*>(QString::fromLatin1(item));
    QVERIFY(drives != nullptr);
    drives->trigger();

    // The old line is gone: the list now starts with the report's header, the view shows the same
    // lines as the list, the colour is the running one, progress is back at 0 and the break flag
    // is down.
    QVERIFY(ui_->session.todo.size() >= 2);
    QCOMPARE(ui_->session.todo[0].Text, std::string("# == READY DRIVES"));
    QAbstractItemModel* model = window->todo_view()->model();
    QCOMPARE(model->rowCount(), static_cast<int>(ui_->session.todo.size()));
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) shown << model->index(row, 0).data().toString();
    QCOMPARE(shown.first(), QStringLiteral("# == READY DRIVES"));
    QVERIFY2(shown.filter(QStringLiteral("# D:")).size() == 1, qPrintable(shown.join(QStringLiteral(" | "))));
    QCOMPARE(ui_->host.panel_colour(), app::PanelColour::kRunning);
    QCOMPARE(window->progress_bar()->value(), 0);
    QVERIFY(!ui_->session.run.BreakFlag);
  }
}

namespace {

QString Q8(const std::string& text) { return QString::fromStdString(text); }

// A list is marked out of date by the kOutOfDateCaption text appended to the window title, so this
// checks the title's end.
bool MarkedOutOfDate(MainWindow* window) {
  return window->windowTitle().endsWith(QString::fromUtf8(MainWindow::kOutOfDateCaption));
}

// A Manual preview of src into trg.
void ManualPreview(testing::UiWindow* ui) {
  // Callers make src and trg before calling; both folders are set through the window, then Preview
  // is clicked.
  MainWindow* window = ui->window.get();
  ClickTab(window, MainWindow::kManualTab);
  window->SetLeftFolder(Q8(ui->dir.Drive("src")));
  window->SetRightFolder(Q8(ui->dir.Drive("trg")));
  QTest::mouseClick(window->manual_tab()->preview_button, Qt::LeftButton);
}

}  // namespace

// Each case changes one input after a preview, then puts it back. The mark appears with the change
// and goes again with the undo, title restored exactly, so it follows the inputs compared with
// those of the preview, not a flag that sticks once set.
void MainWindowTest::ChangedInputsMarkTheListOutOfDate() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha");
  dir.WriteFile("other/c.txt", "gamma");
  dir.MakeDir("trg");
  MainWindow* window = ui_->window.get();
  ManualTab* manual = window->manual_tab();
  ManualPreview(ui_.get());
  QVERIFY(!MarkedOutOfDate(window));
  const QString caption = window->windowTitle();

  // Each change marks the list; putting the control back takes the mark
  // away.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<void()> undo;
    QString what;
  };
  // Both folder cases report "folders", the mode buttons "mode", and the file mask and subfolder
  // box "filters"; the status text is kOutOfDateStatus with %1 replaced by that word, and
  // PlanChanges returns the same word.
  const Case cases[] = {
      {"source", [&] { window->SetLeftFolder(Q8(dir.Drive("other"))); },
       [&] { window->SetLeftFolder(Q8(dir.Drive("src"))); }, "folders"},
      {"target", [&] { window->SetRightFolder(Q8(dir.Drive("other"))); },
       [&] { window->SetRightFolder(Q8(dir.Drive("trg"))); }, "folders"},
      {"mode", [&] { manual->mode_buttons->button(1)->click(); }, [&] { manual->mode_buttons->button(0)->click(); },
       "mode"},
      {"file mask", [&] { manual->include_files->setText(QStringLiteral("*.txt")); },
       [&] { manual->include_files->setText(QStringLiteral("*.*")); }, "filters"},
      {"subfolders", [&] { manual->include_subdirs->click(); }, [&] { manual->include_subdirs->click(); }, "filters"},
  };
  for (const Case& c : cases) {
    qInfo("case: %s", c.name);
    c.change();
    QVERIFY(MarkedOutOfDate(window));
    QCOMPARE(window->windowTitle(), caption + QString::fromUtf8(MainWindow::kOutOfDateCaption));
    QCOMPARE(window->status_panel(1)->text(), QString::fromUtf8(MainWindow::kOutOfDateStatus).arg(c.what));
    QCOMPARE(Q8(window->PlanChanges()), c.what);
    c.undo();
    QVERIFY(!MarkedOutOfDate(window));
    QCOMPARE(window->windowTitle(), caption);
    QVERIFY(!window->status_panel(1)->text().startsWith(QStringLiteral("To-do list out of date")));
  }

  // An emptied list is out of date no more.
  window->SetLeftFolder(Q8(dir.Drive("other")));
  QVERIFY(MarkedOutOfDate(window));
  // Clearing the list takes the mark away even though the folders still differ, and PlanChanges
  // then returns an empty string.
  QTest::mouseClick(manual->clear_button, Qt::LeftButton);
  QVERIFY(!MarkedOutOfDate(window));
  QCOMPARE(window->PlanChanges(), std::string());
}

// Execute on a list marked out of date asks first. Cancel runs nothing and keeps the mark; Yes
// previews again from the folders now shown without copying; No runs the old list as it stands.
void MainWindowTest::ExecuteAsksAboutAnOutOfDateList() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha");
  dir.WriteFile("other/c.txt", "gamma");
  dir.MakeDir("trg");
  MainWindow* window = ui_->window.get();
  ManualTab* manual = window->manual_tab();
  ManualPreview(ui_.get());
  window->SetLeftFolder(Q8(dir.Drive("other")));
  const QString question = QStringLiteral(
      "The folders changed since the preview: the to-do list is out of date.\n\n"
      "Preview again first ?\n\n(No = Execute the list as it is)   ");

  // Cancel: nothing runs, the list stays marked.
  {
    testing::BoxAnswerer answerer({"Cancel"});
    QTest::mouseClick(manual->execute_button, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Korvu question"));
    QCOMPARE(answerer.seen[0].text, question);
  }
  QVERIFY(!dir.Exists("trg/a.txt"));
  QVERIFY(MarkedOutOfDate(window));

  // Yes: the list is made again from the folders shown, and waits to be
  // looked at.
  {
    testing::BoxAnswerer answerer({"Yes"});
    QTest::mouseClick(manual->execute_button, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), size_t{1});
  }
  // After Yes the list is rebuilt from other, so c.txt is listed but not yet copied and the mark
  // is gone.
  QVERIFY(Lines(ui_->session.todo).contains(QStringLiteral("1 +-c.txt\t >> ")));
  QVERIFY(!dir.Exists("trg/c.txt"));
  QVERIFY(!MarkedOutOfDate(window));

  // The list is current now: Execute runs at once.
  {
    testing::BoxAnswerer answerer;
    QTest::mouseClick(manual->execute_button, Qt::LeftButton);
    QVERIFY(answerer.seen.empty());
  }
  QCOMPARE(dir.ReadFile("trg/c.txt"), std::string("gamma"));
  QVERIFY(!dir.Exists("trg/a.txt"));

  // No: the list is executed as it is, made from the old folders.
  ManualPreview(ui_.get());
  window->SetLeftFolder(Q8(dir.Drive("other")));
  {
    testing::BoxAnswerer answerer({"No"});
    QTest::mouseClick(manual->execute_button, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), size_t{1});
  }
  // No copied a.txt from the old src list, and running the list removed the mark.
  QCOMPARE(dir.ReadFile("trg/a.txt"), std::string("alpha"));
  QVERIFY(!MarkedOutOfDate(window));
}

// A batch line previewed, then edited: the mark appears with "batch list" as the change, Execute
// asks with its own batch wording, and No still runs the previewed line.
void MainWindowTest::BatchListEditedAfterPreviewB() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha");
  dir.MakeDir("trg");
  MainWindow* window = ui_->window.get();
  BatchTab* batch = window->batch_tab();
  ClickTab(window, MainWindow::kBatchTab);
  batch->editor->setPlainText(Q8(dir.Drive("src") + "\\*.* > " + dir.Drive("trg") + "  /u"));
  QTest::mouseClick(batch->preview_button, Qt::LeftButton);
  QVERIFY(!ui_->session.todo.lines().empty());
  QVERIFY(!MarkedOutOfDate(window));
  // The cursor goes to the end so the typed "s" extends the /u switch; typing through keyClicks
  // fires the editor's change handling as a user's edit does.
  batch->editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(batch->editor, QStringLiteral("s"));
  QVERIFY(MarkedOutOfDate(window));
  QCOMPARE(window->PlanChanges(), std::string("batch list"));
  {
    testing::BoxAnswerer answerer({"No"});
    QTest::mouseClick(batch->execute_button, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), size_t{1});
    QVERIFY(answerer.seen[0].text.startsWith(QStringLiteral("The batch list changed since the preview")));
  }
  QCOMPARE(dir.ReadFile("trg/a.txt"), std::string("alpha"));
  QVERIFY(!MarkedOutOfDate(window));
}

// Ctrl+PageDown and Ctrl+PageUp step through visible tabs only and wrap: from Help the next
// visible one is Simple back, Report and Test being hidden. Alt with a digit picks a tab by its
// place, and Alt+6, the hidden Report tab, leaves the tab as it is.
void MainWindowTest::KeysSwitchTabs() {
  MainWindow* window = ui_->window.get();
  PageControl* pages = window->page_control();
  ClickTab(window, MainWindow::kManualTab);
  QVERIFY(!pages->isTabVisible(MainWindow::kReportTab));
  // From the Manual tab, one key after the other; the hidden Report and
  // Test tabs are passed over.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int tab;
  };
  const Step steps[] = {
      {Qt::Key_PageDown, Qt::ControlModifier, MainWindow::kBatchTab},
      {Qt::Key_PageDown, Qt::ControlModifier, MainWindow::kOptionsTab},
      {Qt::Key_PageDown, Qt::ControlModifier, MainWindow::kHelpTab},
      {Qt::Key_PageDown, Qt::ControlModifier, MainWindow::kSimpleBackTab},
      {Qt::Key_PageUp, Qt::ControlModifier, MainWindow::kHelpTab},
      {Qt::Key_PageUp, Qt::ControlModifier, MainWindow::kOptionsTab},
      {Qt::Key_1, Qt::AltModifier, MainWindow::kSimpleBackTab},
      {Qt::Key_3, Qt::AltModifier, MainWindow::kManualTab},
      {Qt::Key_6, Qt::AltModifier, MainWindow::kManualTab},  // the Report tab is hidden
      {Qt::Key_7, Qt::AltModifier, MainWindow::kHelpTab},
      {Qt::Key_2, Qt::AltModifier, MainWindow::kSimpleSyncTab},
      {Qt::Key_4, Qt::AltModifier, MainWindow::kBatchTab},
      {Qt::Key_5, Qt::AltModifier, MainWindow::kOptionsTab},
  };
  int n = 0;
  for (const Step& step : steps) {
    qInfo("step %d", ++n);
    // Whatever control has the focus: the keys are the window's.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && focus->window() == window ? focus : window, step.key, step.modifiers);
    QCOMPARE(pages->currentIndex(), step.tab);
  }
  // A field keeps the keys it has no use for from the tabs no more.
  ClickTab(window, MainWindow::kManualTab);
  // Ctrl+PageDown pressed in the file mask field still switches to the next tab.
  QTest::keyClick(window->manual_tab()->include_files, Qt::Key_PageDown, Qt::ControlModifier);
  QCOMPARE(pages->currentIndex(), static_cast<int>(MainWindow::kBatchTab));
  ClickTab(window, MainWindow::kManualTab);

  // While an operation runs the tab stays, as it does for a click.
  ui_->session.run.Busy = true;
  // While Busy both kinds of key leave the Manual tab current, and the wait window they bring up
  // must close by itself within 5000 ms.
  QTest::keyClick(window, Qt::Key_PageDown, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_1, Qt::AltModifier);
  QCOMPARE(pages->currentIndex(), static_cast<int>(MainWindow::kManualTab));
  QTRY_VERIFY_WITH_TIMEOUT(ui_->host.wait_window() == nullptr, 5000);
  ui_->session.run.Busy = false;
}

// Walks the focus chain from the left field until it meets a widget already seen or null. Only the
// relative order is checked: other widgets may stand between the expected ones, but a missing one
// fails, since indexOf gives -1, which is never above last.
void MainWindowTest::TabOrderFoldersFiltersButtons() {
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kManualTab);
  ManualTab* manual = window->manual_tab();
  // The Tab key's order from the source field on.
  QList<QWidget*> chain;
  for (QWidget* w = manual->left->edit; w != nullptr && !chain.contains(w); w = w->nextInFocusChain()) chain << w;
  const QList<QWidget*> expected = {manual->left->edit,      manual->left->browse,     manual->left->drive_box,
                                    manual->left->dir_list,  manual->right->edit,      manual->right->browse,
                                    manual->right->drive_box, manual->right->dir_list, manual->mode_buttons->button(0),
                                    manual->include_files,   manual->preview_button,   manual->execute_button};
  int last = -1;
  for (QWidget* w : expected) {
    const int at = chain.indexOf(w);
    QVERIFY2(at > last, qPrintable(w->objectName() + QStringLiteral(" at %1 after %2").arg(at).arg(last)));
    last = at;
  }
}

// A preview of two files yields four rows. A click on the third row records what both status
// panels show; the panels are then emptied, so matching them after two Down keys from row 0 proves
// the keys wrote the same description again.
void MainWindowTest::ListKeysOpenMenuAndDescribeLines() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha");
  dir.WriteFile("src/b.txt", "beta");
  dir.MakeDir("trg");
  MainWindow* window = ui_->window.get();
  ManualPreview(ui_.get());
  TodoListView* list = window->todo_view();
  QCOMPARE(list->model()->rowCount(), 4);

  // What a click on the third line shows.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(list->model()->index(2, 0)).center() + QPoint(40, 0));
  const QString clicked0 = window->status_panel(0)->text();
  const QString clicked1 = window->status_panel(1)->text();
  QVERIFY(!clicked1.isEmpty());

  // The same line reached with the arrow keys shows the same.
  list->setCurrentIndex(list->model()->index(0, 0));
  window->status_panel(0)->clear();
  window->status_panel(1)->clear();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentIndex().row(), 2);
  QCOMPARE(window->status_panel(0)->text(), clicked0);
  QCOMPARE(window->status_panel(1)->text(), clicked1);

  // Shift+F10 and the menu key open the list's menu.
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
    qInfo("key %d", static_cast<int>(key));
    QVERIFY(!list->context_menu()->isVisible());
    QTest::keyClick(list, key, modifiers);
    QTRY_VERIFY(list->context_menu()->isVisible());
    list->context_menu()->hide();
  }
}

// shown() gathers five visibility flags: the two menu actions, the "now" link, the contact label
// and the update box. With no links all five are hidden; with three links the first four show,
// while the update box stays hidden.
void MainWindowTest::ProjectPagesOpenOrAreHidden() {
  testing::TempDir& dir = ui_->dir;
  MainWindow* window = ui_->window.get();
  HelpTab* help = window->help_tab();
  OptionsTab* options = window->options_tab();
  QAction* update = window->findChild<QAction*>(QStringLiteral("mnCheckUpdate1"));
  QAction* homepage = window->findChild<QAction*>(QStringLiteral("mnHomepage1"));
  QVERIFY(update != nullptr && homepage != nullptr);
  // The "Check for new version" box had no checker to start: never shown.
  const auto shown = [&] {
    return QList<bool>{update->isVisible(), homepage->isVisible(), !options->check_now->isHidden(),
                       !help->contact_label->isHidden(), !options->check_update->isHidden()};
  };

  // Without addresses nothing that would open them shows.
  window->ApplyProjectLinks({});
  QCOMPARE(shown(), (QList<bool>{false, false, false, false, false}));

  // With them, each command opens its page in the browser (xdg-open).
  dir.WriteFile("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
  QVERIFY(chmod(dir.Posix("bin/xdg-open").c_str(), 0755) == 0);
  testing::ScopedEnv path("PATH", dir.Posix("bin") + ":" + getenv("PATH"));
  window->ApplyProjectLinks({QStringLiteral("https://korvu.example/"), QStringLiteral("https://korvu.example/releases"),
                             QStringLiteral("https://korvu.example/issues")});
  QCOMPARE(shown(), (QList<bool>{true, true, true, true, false}));
  struct Command {
    const char* name;
    std::function<void()> run;
    std::string opened;
  };
  const Command commands[] = {
      {"Check for Update", [&] { update->trigger(); }, "https://korvu.example/releases"},
      {"now", [&] { emit options->check_now->linkActivated(QStringLiteral("now")); }, "https://korvu.example/releases"},
      {"Go to Homepage(s)", [&] { homepage->trigger(); }, "https://korvu.example/"},
      {"program name", [&] { QTest::mouseClick(help->name_label, Qt::LeftButton); }, "https://korvu.example/"},
      {"contact", [&] { emit help->contact_label->linkActivated(QStringLiteral("https://korvu.example/issues")); },
       "https://korvu.example/issues"},
  };
  // Each command adds its address to expected, and QTRY_COMPARE polls until the file holds them
  // all, since the script runs as its own process. Update and "now" open the second address,
  // Homepage and the program name the first, contact the third.
  std::string expected;
  for (const Command& c : commands) {
    qInfo("command: %s", c.name);
    c.run();
    expected += c.opened + "\n";
    QTRY_COMPARE(Q8(dir.Exists("bin/opened") ? dir.ReadFile("bin/opened") : std::string()), Q8(expected));
  }
}

namespace {

// QObject keeps its connection query protected; the audit below reads it.
class ConnectionProbe : public QObject {
 public:
  // isSignalConnected is protected in QObject; casting to this subclass, which adds no data, gives
  // access to it. A signature the object lacks gives index -1 and so false.
  static bool Connected(const QObject* object, const char* signature) {
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfSignal(signature);
    return index >= 0 && static_cast<const ConnectionProbe*>(object)->isSignalConnected(meta->method(index));
  }
};

}  // namespace

// The bare QLabel first proves the probe answers false for a signal nothing is connected to. Every
// child of the window, and the window itself, is then examined, and the names of commands with no
// handler are gathered for the failure message.
void MainWindowTest::EveryCommandIsWired() {
  // With the project's pages known, every button, menu item and link of
  // the window (shown or not) does something when used.
  MainWindow* window = ui_->window.get();
  window->ApplyProjectLinks({QStringLiteral("https://korvu.example/"), QStringLiteral("https://korvu.example/releases"),
                             QStringLiteral("https://korvu.example/issues")});
  QLabel unwired(QStringLiteral("<a href=\"x\">x</a>"));
  QVERIFY(!ConnectionProbe::Connected(&unwired, "linkActivated(QString)"));
  QStringList idle;
  int checked = 0;
  QList<QObject*> all = window->findChildren<QObject*>();
  all << window;
  for (QObject* object : all) {
    const QString name = object->objectName() + " (" + object->metaObject()->className() + ")";
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
      // Check boxes and radio buttons are read when a command runs.
      if (button->isCheckable() || button->group() != nullptr) continue;
      // The inner buttons of Qt's own widgets (scroll arrows, tab bar
      // scrollers) are Qt's.
      if (object->objectName().startsWith(QStringLiteral("qt_")) || object->objectName().isEmpty()) continue;
      // A tool button with a menu or a default action acts through those, so it needs no clicked
      // handler of its own.
      auto* tool = qobject_cast<QToolButton*>(object);
      if (tool != nullptr && (tool->menu() != nullptr || tool->defaultAction() != nullptr)) continue;
      ++checked;
      if (!ConnectionProbe::Connected(button, "clicked(bool)") && !ConnectionProbe::Connected(button, "pressed()")) {
        idle << name;
      }
    } else if (auto* action = qobject_cast<QAction*>(object)) {
      // Separators, submenu holders and unnamed actions are skipped; an action passes when
      // triggered or toggled is connected.
      if (action->isSeparator() || action->menu() != nullptr || action->objectName().isEmpty()) continue;
      ++checked;
      if (!ConnectionProbe::Connected(action, "triggered(bool)") && !ConnectionProbe::Connected(action, "toggled(bool)")) {
        idle << name;
      }
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
      if (!label->text().contains(QStringLiteral("<a "))) continue;
      ++checked;
      // A label with a link passes when Qt opens its links itself or when linkActivated is
      // connected.
      if (!label->openExternalLinks() && !ConnectionProbe::Connected(label, "linkActivated(QString)")) idle << name;
    }
  }
  qInfo("%d commands looked at", checked);
  // Requiring more than 40 commands keeps the audit from passing because it found almost nothing
  // to check.
  QVERIFY(checked > 40);
  QVERIFY2(idle.isEmpty(), qPrintable(idle.join(QStringLiteral(", "))));
}

// Each case resizes and moves the window, calls FitToScreen(false), and requires the whole frame
// inside the available area. For a 1920x1040 area the cases ask for 3840x2080 at its top-left,
// 960x520 placed 300 left of and 200 above that corner, and 960x520 starting at its bottom-right
// pixel.
void MainWindowTest::RestoredWindowFitsItsScreen() {
  // A size saved on a larger screen (or at a smaller scale), a place off
  // the screen's edge: the window is cut to the screen and moved onto it.
  MainWindow* window = ui_->window.get();
  const QRect area = window->screen()->availableGeometry();
  struct Case {
    const char* name;
    QSize size;
    QPoint pos;
  };
  const Case cases[] = {
      {"larger than the screen", area.size() * 2, area.topLeft()},
      {"off to the top left", area.size() / 2, area.topLeft() - QPoint(300, 200)},
      {"off to the bottom right", area.size() / 2, area.bottomRight()},
  };
  for (const Case& c : cases) {
    qInfo("case: %s", c.name);
    window->resize(c.size);
    window->move(c.pos);
    window->FitToScreen(false);
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())));
  }
}

// "Backup Preview" made the list, so the Simple tab tracks its fields as the Manual tab does: a
// source change gives "folders", a subfolder click "filters", and putting each back removes the
// mark. Yes rebuilds the list in backup mode from other; a second Execute then runs without
// asking.
void MainWindowTest::SimpleTabFieldsChangedAfterPreview() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha");
  dir.WriteFile("other/c.txt", "gamma");
  dir.MakeDir("bak");
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kSimpleBackTab);
  SimpleTab* simple = window->simple_backup_tab();
  simple->source->setText(Q8(dir.Drive("src")));
  simple->target->setText(Q8(dir.Drive("bak")));
  simple->include_source_path->setChecked(false);
  // "Backup Preview" made the list: a preview again makes a backup.
  QTest::mouseClick(simple->first_preview, Qt::LeftButton);
  QVERIFY(!MarkedOutOfDate(window));
  simple->source->setText(Q8(dir.Drive("other")));
  QVERIFY(MarkedOutOfDate(window));
  QCOMPARE(window->PlanChanges(), std::string("folders"));
  simple->source->setText(Q8(dir.Drive("src")));
  QVERIFY(!MarkedOutOfDate(window));
  simple->include_subdirs->click();
  QCOMPARE(window->PlanChanges(), std::string("filters"));
  simple->include_subdirs->click();

  // Yes: the list is made again from the fields, in the same mode.
  simple->source->setText(Q8(dir.Drive("other")));
  {
    testing::BoxAnswerer answerer({"Yes"});
    QTest::mouseClick(simple->execute, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), size_t{1});
  }
  QVERIFY(Lines(ui_->session.todo).contains(QStringLiteral("1 +-c.txt\t >> ")));
  QVERIFY(Lines(ui_->session.todo).contains(
      Q8("0 # == Update (backup) - " + dir.Drive("other") + "\\*.*\t >  " + dir.Drive("bak") + "  /us ==")));
  QVERIFY(!MarkedOutOfDate(window));
  // Yes only rebuilt the list: c.txt is not copied until Execute is clicked again.
  QVERIFY(!dir.Exists("bak/c.txt"));
  {
    testing::BoxAnswerer answerer;
    QTest::mouseClick(simple->execute, Qt::LeftButton);
    QVERIFY(answerer.seen.empty());
  }
  QCOMPARE(dir.ReadFile("bak/c.txt"), std::string("gamma"));
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::MainWindowTest)
#include "main_window_test.moc"
