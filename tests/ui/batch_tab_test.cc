// The Batch tab driven as a user drives it: a list loaded, edited, saved
// and run through its buttons and dialogs; the batch file menu (LIST jobs,
// Delete to the trash) opened by "▲" and by a right-click; the usage-log
// choice of the Options tab; "Add to New Batch" of the Manual tab.
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <stdlib.h>
#include <unistd.h>

#include "ui/batch_tab.h"
#include "ui/manual_tab.h"
#include "ui/options_tab.h"
#include "ui/ui_test_support.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

QStringList Texts(const model::TodoList& list) {
  QStringList lines;
  for (const model::TodoLine& line : list.lines()) lines << QString::fromStdString(line.Text);
  return lines;
}

QString Q8(const std::string& text) { return QString::fromStdString(text); }

void ClickTab(MainWindow* window, int index) {
  QTabBar* bar = window->page_control()->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

// Clicks a menu's item as the mouse does (press and release on it).
void ClickMenuItem(QMenu* menu, const char* name) {
  QAction* action = menu->findChild<QAction*>(name);
  QVERIFY2(action != nullptr, name);
  QTRY_VERIFY(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
}

QListWidgetItem* FileItem(BatchTab* tab, const QString& name) {
  const QList<QListWidgetItem*> found = tab->file_list->findItems(name, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.front();
}

}  // namespace

class BatchTabTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void LoadEditSaveAndRun();
  void FileMenuListsAndDeletes();
  void UsageLogChoiceListsAtOnce();
  void AddToNewBatch();
  void CloseAsksAboutUnsavedList();

 private:
  std::unique_ptr<testing::UiWindow> ui_;
};

void BatchTabTest::init() { ui_ = std::make_unique<testing::UiWindow>(); }

void BatchTabTest::cleanup() { ui_.reset(); }

void BatchTabTest::LoadEditSaveAndRun() {
  testing::TempDir& dir = ui_->dir;
  // The source file gets a fixed modification time of 1700000000 Unix seconds.
  dir.WriteFile("src/a.txt", "alpha", 1700000000);
  dir.MakeDir("trg");
  // The job line is the source folder's "*.*" wildcard, then " > ", the target folder, two spaces
  // and the "/u" option, with each folder in the drive form that the list and report use.
  const std::string job = dir.Drive("src") + "\\*.* > " + dir.Drive("trg") + "  /u";
  // The file holds the job line with a CRLF ending, yet the editor shows it without any trailing
  // line break.
  dir.WriteFile("data/daily.bal", job + "\r\n");
  MainWindow* window = ui_->window.get();
  BatchTab* tab = window->batch_tab();
  // The report is switched on, so the run fills session.report, which is checked at the end.
  window->options_tab()->make_report->setChecked(true);
  ClickTab(window, MainWindow::kBatchTab);
  QVERIFY(FileItem(tab, "daily.bal") != nullptr);

  // Load.. through the open dialog.
  {
    // The answerer replies to each box that opens while it is in scope, here giving the open
    // dialog the file path, and records every box in seen.
    testing::BoxAnswerer answerer({"file:" + Q8(dir.Posix("data/daily.bal"))});
    QTest::mouseClick(tab->load_button, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), size_t{1});
  }
  QCOMPARE(tab->editor->toPlainText(), Q8(job));
  QCOMPARE(window->windowTitle(), Q8(" Korvu - " + dir.Drive("data") + "\\daily.bal"));
  // A bold Save button marks unsaved edits, so a freshly loaded list is never bold.
  QVERIFY(!tab->save_button->font().bold());

  // Editing marks the list as modified.
  tab->editor->moveCursor(QTextCursor::End);
  // Return followed by the typed text appends a second, comment line to the list.
  QTest::keyClick(tab->editor, Qt::Key_Return);
  QTest::keyClicks(tab->editor, QStringLiteral("# copied"));
  QVERIFY(tab->save_button->font().bold());

  // Save.. through the save dialog, under a new name.
  {
    testing::BoxAnswerer answerer({"file:" + Q8(dir.Posix("data/saved.bal"))});
    QTest::mouseClick(tab->save_button, Qt::LeftButton);
    QString seen;
    // Every box that appeared is gathered into the failure message, so an extra question shows up
    // by title and text.
    for (const testing::SeenBox& box : answerer.seen) seen += box.title + ": " + box.text + "; ";
    QVERIFY2(answerer.seen.size() == 1, qPrintable(seen));
  }
  // Each saved line ends in CRLF, including the last, although the editor text has no final line
  // break.
  QCOMPARE(dir.ReadFile("data/saved.bal"), job + "\r\n# copied\r\n");
  QVERIFY(!tab->save_button->font().bold());
  QCOMPARE(window->windowTitle(), Q8(" Korvu - " + dir.Drive("data") + "\\saved.bal"));
  // After a save, the file list includes the new name and selects it.
  QVERIFY(FileItem(tab, "saved.bal") != nullptr && FileItem(tab, "saved.bal")->isSelected());

  // Batch Run: the editor shows the job line while it runs.
  QStringList shown;
  // This records each non-empty selection the editor shows, since the run highlights the line it
  // is working on.
  connect(tab->editor, &QPlainTextEdit::selectionChanged, this, [&] {
    const QString selected = tab->editor->textCursor().selectedText();
    if (!selected.isEmpty()) shown << selected;
  });
  QTest::mouseClick(tab->run_button, Qt::LeftButton);
  // This drops the lambda's connection, because it captures locals by reference that go out of
  // scope when the function returns.
  disconnect(tab->editor, nullptr, this, nullptr);
  // Only the job line was highlighted, and the "# copied" comment line never was.
  QCOMPARE(shown, QStringList{Q8(job)});
  QVERIFY(!tab->editor->textCursor().hasSelection());
  QCOMPARE(dir.ReadFile("trg/a.txt"), std::string("alpha"));
  // The run appends a completion marker as the last to-do line.
  QCOMPARE(ui_->session.todo.lines().back().Text, std::string("# == RUN done!"));
  // The report without its time stamps; lines that hold times or dates are
  // compared up to the "*".
  QStringList report;
  // The first 20 characters of each report line are cut off, and a line of 20 characters or fewer
  // becomes "", which matches the empty expected entry.
  for (const std::string& line : ui_->session.report.lines) report << Q8(line.size() > 20 ? line.substr(20) : "");
  const QStringList expected = {
      Q8("#-# Batch START run: " + dir.Drive("data") + "\\saved.bal"),
      Q8("# == Update (backup) - " + dir.Drive("src") + "\\*.*  >  " + dir.Drive("trg") + "  /u =="),
      "",
      Q8("[" + dir.Drive("src") + "  >  " + dir.Drive("trg") + "]"),
      "+-                a.txt *",
      Q8("  +copy OK: " + dir.Drive("src") + "\\a.txt > " + dir.Drive("trg") + "\\a.txt"),
      "#=# run 3 Ln, Copy: 1, kB: 0, Time: *",
      "#=# BATCH RUN done! Del. files: 0, dirs: 0,  Time: *",
  };
  // The sizes are compared first, so the loop below never indexes past the end of report.
  QCOMPARE(report.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    // An expected entry ending in "*" is matched as a prefix with the star removed; for example,
    // "#=# run 3 Ln, Copy: 1, kB: 0, Time: *" accepts any time value.
    const bool matches = expected[i].endsWith('*') ? report[i].startsWith(expected[i].chopped(1)) : report[i] == expected[i];
    QVERIFY2(matches, qPrintable(report[i]));
  }
}

void BatchTabTest::FileMenuListsAndDeletes() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("data/daily.bal", "# one\r\n");
  dir.WriteFile("data/weekly.bal", "# two\r\n");
  MainWindow* window = ui_->window.get();
  BatchTab* tab = window->batch_tab();
  ClickTab(window, MainWindow::kBatchTab);

  // "▲" opens the menu with its items in order.
  QTest::mouseClick(tab->menu_button, Qt::LeftButton);
  QTRY_VERIFY(tab->file_menu->isVisible());
  QStringList captions;
  // Separators are written as "-", so the comparison checks the order of the groups as well as the
  // captions.
  for (QAction* action : tab->file_menu->actions()) captions << (action->isSeparator() ? "-" : action->text());
  QCOMPARE(captions, (QStringList{"LIST jobs Usage details", "Set job due Interval ...", "RUN Overdue jobs ...", "-",
                                  "Delete Batch job file ...", "Explore Batch file directory", "Drives Properties",
                                  "-", "Settings copy to Manual on/off"}));
  // The item is found by its object name and clicked at its place on screen.
  ClickMenuItem(tab->file_menu, "mnUsageDetailsList1");
  QTRY_VERIFY(!tab->file_menu->isVisible());
  // With usage logging off, the listing starts with a warning, then a header, then one line per
  // .bal file, with the name right-aligned, the extension dropped and the date column empty.
  QCOMPARE(Texts(ui_->session.todo), (QStringList{"#--- WARNING - LOGGING BATCH USE IS NOT ENABLED ---",
                                                  "# ==    BATCH NAME   LAST USED DATE",
                                                  "#            daily   ", "#           weekly   "}));

  // A right-click on a file selects it and opens the same menu; Delete
  // moves that file to the trash after asking.
  QListWidgetItem* weekly = FileItem(tab, "weekly.bal");
  // visualItemRect is in viewport coordinates, so it is mapped into the window, where the click
  // below is delivered.
  const QPoint at = tab->file_list->viewport()->mapTo(window, tab->file_list->visualItemRect(weekly).center());
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
  QTRY_VERIFY(tab->file_menu->isVisible());
  {
    testing::BoxAnswerer answerer({"Yes"});
    ClickMenuItem(tab->file_menu, "mnDeleteBatchFile1");
    // QTRY waits for the confirmation box, which may open only after the menu has closed and
    // events have run.
    QTRY_COMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Confirm"));
    QCOMPARE(answerer.seen[0].text, Q8("Delete\n\n" + dir.Drive("data") + "\\weekly.bal"));
  }
  QVERIFY(!dir.Exists("data/weekly.bal"));
  QVERIFY(dir.Exists("data/daily.bal"));
  // The trashed file is expected under $XDG_DATA_HOME/Trash/files, the freedesktop trash layout.
  const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash/files/weekly.bal";
  QVERIFY2(access(trash.c_str(), F_OK) == 0, trash.c_str());
  QVERIFY(FileItem(tab, "weekly.bal") == nullptr);

  // "Set job due Interval ..." for the file right-clicked.
  const QRect daily = tab->file_list->visualItemRect(FileItem(tab, "daily.bal"));
  // Right-clicking daily.bal selects it, so the interval question names that file.
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                    tab->file_list->viewport()->mapTo(window, daily.center()));
  {
    // The "text:7" answer types 7 into the input box.
    testing::BoxAnswerer answerer({"text:7"});
    ClickMenuItem(tab->file_menu, "mnSetDueInterval1");
    QTRY_COMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answerer.seen[0].title, QStringLiteral("SET: daily.bal"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("Interval between backups in days (0=disable)"));
  }
  // The interval is stored in Korvu.ini in the data folder.
  QVERIFY(dir.ReadFile("data/Korvu.ini").find("WarnDaysAgo=7") != std::string::npos);

  // No menu while an operation runs.
  ui_->session.run.Busy = true;
  QTest::mouseClick(tab->menu_button, Qt::LeftButton);
  // The 20 ms wait lets a menu that would open through the event loop appear before visibility is
  // checked.
  QTest::qWait(20);
  QVERIFY(!tab->file_menu->isVisible());
  ui_->session.run.Busy = false;
}

// Picking a usage-log level lists the batch files at once, and because logging is now on, the
// warning line seen in the file menu test is missing.
void BatchTabTest::UsageLogChoiceListsAtOnce() {
  ui_->dir.WriteFile("data/daily.bal", "# one\r\n");
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kOptionsTab);
  QComboBox* level = window->options_tab()->usage_log;
  // Focus is needed so the Down key reaches the combo box and moves it from index 0 to index 1.
  level->setFocus();
  QTest::keyClick(level, Qt::Key_Down);
  QCOMPARE(level->currentIndex(), 1);
  QCOMPARE(Texts(ui_->session.todo), (QStringList{"# ==    BATCH NAME   LAST USED DATE", "#            daily   "}));
}

void BatchTabTest::AddToNewBatch() {
  testing::TempDir& dir = ui_->dir;
  dir.MakeDir("src");
  dir.MakeDir("trg");
  MainWindow* window = ui_->window.get();
  ClickTab(window, MainWindow::kManualTab);
  ManualTab* manual = window->manual_tab();
  manual->left->SetFolder(Q8(dir.Drive("src")));
  manual->right->SetFolder(Q8(dir.Drive("trg")));
  // The old text shows that "Add to New Batch" replaces the list instead of appending to it.
  window->batch_tab()->editor->setPlainText(QStringLiteral("# old list"));
  QCOMPARE(manual->add_to_batch_button->menu()->actions().size(), 2);
  // Triggering the action switches to the Batch tab and starts a new list with "# - new -" and a
  // job line that carries "/us".
  manual->add_to_new_batch_action->trigger();
  QCOMPARE(window->page_control()->currentIndex(), static_cast<int>(MainWindow::kBatchTab));
  const QString line = Q8(dir.Drive("src") + "\\*.*  >  " + dir.Drive("trg") + "  /us");
  QCOMPARE(window->batch_tab()->editor->toPlainText(), "# - new -\n" + line);
  // "Add to Batch" appends to the list as it stands.
  ClickTab(window, MainWindow::kManualTab);
  // Clicking the button itself at (10,10), rather than picking an item from its menu, appends the
  // same job line after a line break.
  QTest::mouseClick(manual->add_to_batch_button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QCOMPARE(window->batch_tab()->editor->toPlainText(), "# - new -\n" + line + "\n" + line);
}

void BatchTabTest::CloseAsksAboutUnsavedList() {
  // What the user types, the answers given to the question (and to the
  // save dialog after "Save"), and what must follow.
  struct Case {
    const char* name;
    bool edit;
    // These are consumed in order by the boxes that open during close, and "SAVED" stands for the
    // case's kept.bal path.
    QStringList answers;
    // This states whether the window is hidden after close().
    bool closed;
    // This states whether data/kept.bal exists afterwards.
    bool saved;
  };
  // The last case leaves no answer for the save dialog, which its name describes as cancelled.
  const Case cases[] = {
      {"unchanged list: no question", false, {}, true, false},
      {"Cancel keeps the window", true, {"Cancel"}, false, false},
      {"Discard closes", true, {"Discard"}, true, false},
      {"Save closes once saved", true, {"Save", "file:SAVED"}, true, true},
      {"Save, then the save dialog cancelled, keeps the window", true, {"Save"}, false, false},
  };
  for (const Case& c : cases) {
    qInfo("case: %s", c.name);
    // A fresh window and temporary folder are made for each case, and the assignment destroys the
    // previous case's fixture.
    ui_ = std::make_unique<testing::UiWindow>();
    testing::TempDir& dir = ui_->dir;
    dir.WriteFile("data/daily.bal", "# one\r\n");
    MainWindow* window = ui_->window.get();
    BatchTab* tab = window->batch_tab();
    ClickTab(window, MainWindow::kBatchTab);
    // Clicking daily.bal loads it into the editor.
    QTest::mouseClick(tab->file_list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tab->file_list->visualItemRect(FileItem(tab, "daily.bal")).center());
    QCOMPARE(tab->editor->toPlainText(), QStringLiteral("# one"));
    if (c.edit) {
      tab->editor->moveCursor(QTextCursor::End);
      QTest::keyClicks(tab->editor, QStringLiteral(" two"));
    }
    QStringList answers = c.answers;
    // The placeholder is replaced here because the temporary folder's path exists only once this
    // case's fixture has been built.
    answers.replaceInStrings(QStringLiteral("SAVED"), Q8(dir.Posix("data/kept.bal")));
    std::vector<testing::SeenBox> seen;
    {
      testing::BoxAnswerer answerer(answers);
      // The answerer's scope ends right after close(), so boxes that open later are not answered.
      window->close();
      seen = answerer.seen;
    }
    QCOMPARE(window->isVisible(), !c.closed);
    if (c.edit) {
      QVERIFY(!seen.empty());
      QCOMPARE(seen[0].title, QStringLiteral("Korvu question"));
      QCOMPARE(seen[0].text, QStringLiteral("The batch list has changes that are not saved.\n\n"
                                            "Save them before closing ?   "));
    } else {
      QVERIFY(seen.empty());
    }
    QCOMPARE(dir.Exists("data/kept.bal"), c.saved);
    if (c.saved) QCOMPARE(dir.ReadFile("data/kept.bal"), std::string("# one two\r\n"));
    // daily.bal is never overwritten, because saving goes to the name chosen in the dialog.
    QCOMPARE(dir.ReadFile("data/daily.bal"), std::string("# one\r\n"));
    // A list still open keeps what was typed.
    if (!c.closed) QCOMPARE(tab->editor->toPlainText(), QStringLiteral("# one two"));
  }
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::BatchTabTest)
#include "batch_tab_test.moc"
