// Folders the Linux way in every field that takes one: a POSIX path and a
// path beginning "~" in the Simple tabs' fields, the Manual tab's sides and
// a batch editor line, run in drive form; the POSIX form one glance away
// (tooltips, status bar) or shown with "Show Linux paths"; the Simple
// tab's choice of hidden entries.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "ui/batch_tab.h"
#include "ui/dir_list.h"
#include "ui/folder_field.h"
#include "ui/line_paths.h"
#include "ui/manual_tab.h"
#include "ui/options_tab.h"
#include "ui/simple_tabs.h"
#include "ui/todo_view.h"
#include "ui/ui_test_support.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

using testing::Lines;

// Types `text` into a field as a user does and leaves it with Enter.
void Type(QLineEdit* field, const QString& text) {
  field->clear();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

// The home folder of the test (a temporary folder) and a folder in it.
std::string HomePosix(const char* rel) { return U(QDir::homePath()) + "/" + rel; }

}  // namespace

class FolderPathsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void SimpleFieldsTakePosixAndHomePaths();
  void ManualSidesTakePosixAndHomePaths();
  void BatchEditorLineTakesPosixAndHomePaths();
  void ShowLinuxPathsShowsFieldsInPosixForm();
  void LinesShowTheirPosixPaths();
  void SimpleTabOffersHiddenEntries();

 private:
  // A source tree in the test folder and a target folder in the home
  // folder: the drive forms of both.
  void MakeFolders();
  std::string src_;
  std::string bak_;
  std::unique_ptr<testing::UiWindow> ui_;
};

void FolderPathsTest::init() { ui_ = std::make_unique<testing::UiWindow>(); }

void FolderPathsTest::cleanup() {
  ui_.reset();
  QDir(QString::fromStdString(HomePosix("bak"))).removeRecursively();
}

void FolderPathsTest::MakeFolders() {
  ui_->dir.WriteFile("src/a.txt", "alpha", 1700000000);
  QVERIFY(QDir().mkpath(QString::fromStdString(HomePosix("bak"))));
  src_ = ui_->drives.ToDriveForm(ui_->dir.Posix("src"));
  bak_ = ui_->drives.ToDriveForm(HomePosix("bak"));
}

void FolderPathsTest::SimpleFieldsTakePosixAndHomePaths() {
  MakeFolders();
  MainWindow* window = ui_->window.get();
  window->page_control()->setCurrentIndex(MainWindow::kSimpleBackTab);
  SimpleTab* simple = window->simple_backup_tab();
  simple->include_source_path->setChecked(false);
  struct Case {
    QString source;
    QString target;
  } cases[] = {
      {QString::fromStdString(ui_->dir.Posix("src")), QStringLiteral("~/bak")},
      {QString::fromStdString(ui_->dir.Posix("src") + "/"), QString::fromStdString(HomePosix("bak"))},
  };
  for (const Case& c : cases) {
    simple->source->setText(c.source);
    simple->target->setText(c.target);
    QTest::mouseClick(simple->first_preview, Qt::LeftButton);
    const QStringList planned = {
        QStringLiteral("0 #'Simple back"),
        QString::fromStdString("0 # == Update (backup) - " + src_ + "\\*.*\t >  " + bak_ + "  /us =="),
        QString::fromStdString("1 =[" + src_ + "\t >> " + bak_),
        QStringLiteral("1 +-a.txt\t >> "),
    };
    QCOMPARE(Lines(ui_->session.todo), planned);
    // The fields show the folders in drive form, the POSIX path in their
    // tooltips.
    QCOMPARE(U(simple->source->text()), src_);
    QCOMPARE(U(simple->target->text()), bak_);
    QVERIFY2(simple->target->toolTip().contains(QString::fromStdString(HomePosix("bak"))),
             qPrintable(simple->target->toolTip()));
  }
  // A text that is no folder is still refused.
  simple->source->setText(QStringLiteral("tmp/x"));
  testing::BoxAnswerer boxes({QStringLiteral("OK")});
  QTest::mouseClick(simple->first_preview, Qt::LeftButton);
  QCOMPARE(boxes.seen.size(), size_t{1});
  QVERIFY(boxes.seen[0].text.startsWith(QStringLiteral("Wrong source or target directories !")));
}

void FolderPathsTest::ManualSidesTakePosixAndHomePaths() {
  MakeFolders();
  MainWindow* window = ui_->window.get();
  window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  ManualTab* manual = window->manual_tab();
  Type(manual->left->edit, QString::fromStdString(ui_->dir.Posix("src")));
  Type(manual->right->edit, QStringLiteral("~/bak"));
  // The fields turned the folders into drive form and the lists followed.
  QCOMPARE(U(manual->left->edit->text()), src_);
  QCOMPARE(U(manual->right->edit->text()), bak_);
  QCOMPARE(manual->left->dir_list->Directory(), src_);
  QCOMPARE(manual->right->dir_list->Directory(), bak_);
  QVERIFY(manual->left->edit->toolTip().contains(QString::fromStdString(ui_->dir.Posix("src"))));
  QVERIFY(manual->left->edit->toolTip().contains(QString::fromUtf8(ManualTab::kBrowseLeftHint)));

  // Typed and not yet left: the preview takes the folders in drive form.
  manual->left->edit->setText(QString::fromStdString(ui_->dir.Posix("src")));
  manual->right->edit->setText(QStringLiteral("~/bak/"));
  QTest::mouseClick(manual->preview_button, Qt::LeftButton);
  const QStringList lines = Lines(ui_->session.todo);
  QVERIFY2(lines.filter(QStringLiteral("ERROR")).isEmpty(), qPrintable(lines.join(QStringLiteral(" | "))));
  QVERIFY2(lines.contains(QString::fromStdString("1 =[" + src_ + "\t >> " + bak_)),
           qPrintable(lines.join(QStringLiteral(" | "))));
  QVERIFY(lines.contains(QStringLiteral("1 +-a.txt\t >> ")));
}

void FolderPathsTest::BatchEditorLineTakesPosixAndHomePaths() {
  MakeFolders();
  MainWindow* window = ui_->window.get();
  window->page_control()->setCurrentIndex(MainWindow::kBatchTab);
  BatchTab* batch = window->batch_tab();
  batch->editor->setPlainText(QString::fromStdString(ui_->dir.Posix("src") + "/*.* > ~/bak /u"));
  testing::BoxAnswerer boxes;
  QTest::mouseClick(batch->preview_button, Qt::LeftButton);
  QVERIFY2(boxes.seen.empty(), boxes.seen.empty() ? "" : qPrintable(boxes.seen[0].text));
  const QStringList lines = Lines(ui_->session.todo);
  QVERIFY2(lines.contains(QString::fromStdString("1 =[" + src_ + "\t >> " + bak_)),
           qPrintable(lines.join(QStringLiteral(" | "))));
  QVERIFY(lines.contains(QStringLiteral("1 +-a.txt\t >> ")));
}

void FolderPathsTest::ShowLinuxPathsShowsFieldsInPosixForm() {
  MakeFolders();
  MainWindow* window = ui_->window.get();
  // As read from the settings file: the record, then the controls.
  window->settings().ShowLinuxPaths = true;
  window->JobToControls();
  window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  ManualTab* manual = window->manual_tab();
  window->SetLeftFolder(QString::fromStdString(src_));
  QCOMPARE(U(manual->left->edit->text()), ui_->dir.Posix("src"));
  QCOMPARE(U(manual->left->Folder()), src_);
  // Typed in drive form, shown in POSIX form; the tooltip gives the drive
  // form.
  Type(manual->right->edit, QString::fromStdString(bak_));
  QCOMPARE(U(manual->right->edit->text()), HomePosix("bak"));
  QVERIFY(manual->right->edit->toolTip().contains(QString::fromStdString(bak_)));
  QCOMPARE(manual->right->dir_list->Directory(), bak_);
  // What runs is in drive form.
  QTest::mouseClick(manual->preview_button, Qt::LeftButton);
  QVERIFY(Lines(ui_->session.todo).contains(QString::fromStdString("1 =[" + src_ + "\t >> " + bak_)));

  SimpleTab* simple = window->simple_backup_tab();
  simple->source_field->Show(src_);
  QCOMPARE(U(simple->source->text()), ui_->dir.Posix("src"));
  QCOMPARE(simple->source_field->Folder(), src_);

  // The option's box on the Options tab turns every field back to drive
  // form at once.
  window->page_control()->setCurrentIndex(MainWindow::kOptionsTab);
  OptionsTab* options = window->options_tab();
  QVERIFY(options->show_linux_paths->isChecked());
  QTest::mouseClick(options->show_linux_paths, Qt::LeftButton);
  QVERIFY(!window->settings().ShowLinuxPaths);
  QCOMPARE(U(manual->left->edit->text()), src_);
  QCOMPARE(U(manual->right->edit->text()), bak_);
  QCOMPARE(U(simple->source->text()), src_);
}

void FolderPathsTest::LinesShowTheirPosixPaths() {
  MakeFolders();
  MainWindow* window = ui_->window.get();
  window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  ManualTab* manual = window->manual_tab();
  window->SetLeftFolder(QString::fromStdString(src_));
  window->SetRightFolder(QString::fromStdString(bak_));
  QTest::mouseClick(manual->preview_button, Qt::LeftButton);
  const model::TodoList& list = ui_->session.todo;
  int copy_row = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Text == "+-a.txt\t >> ") copy_row = static_cast<int>(i);
  }
  QVERIFY(copy_row > 0);
  const QString paths = QString::fromStdString(ui_->dir.Posix("src/a.txt") + "  >>  " + HomePosix("bak/a.txt"));
  QCOMPARE(LinePosixPaths(list, copy_row, ui_->drives), paths);
  QCOMPARE(LinePosixPaths(list, 0, ui_->drives), QString());  // the job header

  // A click on the line: the status bar's description keeps its text and
  // gives the POSIX paths as its tooltip; with "Show Linux paths" its text
  // ends with them.
  TodoListView* view = window->todo_view();
  const QRect rect = view->visualRect(view->model()->index(copy_row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  const QString description = window->status_panel(1)->text();
  QVERIFY2(!description.contains(QStringLiteral("[Linux: ")), qPrintable(description));
  QCOMPARE(window->status_panel(1)->toolTip(), paths);
  window->settings().ShowLinuxPaths = true;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  QCOMPARE(window->status_panel(1)->text(), description + QStringLiteral("   [Linux: ") + paths + QStringLiteral("]"));
  QCOMPARE(StatusWithPosixPaths(">> x   [Linux: /a]", QStringLiteral("/b")), std::string(">> x   [Linux: /b]"));
  QCOMPARE(StatusWithPosixPaths(">> x   [Linux: /a]", QString()), std::string(">> x"));
}

void FolderPathsTest::SimpleTabOffersHiddenEntries() {
  MakeFolders();
  ui_->dir.WriteFile("src/.config/c.conf", "c", 1700000000);
  MainWindow* window = ui_->window.get();
  window->page_control()->setCurrentIndex(MainWindow::kSimpleBackTab);
  SimpleTab* simple = window->simple_backup_tab();
  simple->include_source_path->setChecked(false);
  simple->source_field->Show(src_);
  simple->target_field->Show(bak_);
  QVERIFY(!simple->include_hidden->isChecked());
  QTest::mouseClick(simple->first_preview, Qt::LeftButton);
  QStringList lines = Lines(ui_->session.todo);
  const QStringList notes = lines.filter(QStringLiteral("#-NOTE"));
  QCOMPARE(notes.size(), 1);
  QVERIFY2(notes[0].startsWith(QStringLiteral("0 #-NOTE: 1 hidden entry (names beginning with \".\") not listed")),
           qPrintable(notes[0]));

  simple->include_hidden->setChecked(true);
  QTest::mouseClick(simple->first_preview, Qt::LeftButton);
  lines = Lines(ui_->session.todo);
  QVERIFY(lines.contains(QString::fromStdString("0 # == Update (backup) - " + src_ + "\\*.*\t >  " + bak_ + "  /usj ==")));
  QVERIFY(lines.contains(QString::fromStdString("1 =[" + src_ + "\\.config\t >> " + bak_ + "\\.config")));
  QVERIFY(lines.filter(QStringLiteral("#-NOTE")).isEmpty());
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::FolderPathsTest)
#include "folder_paths_test.moc"
