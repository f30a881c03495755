// The to-do list box in the window: clicks on the state icons, the space
// bar, the status-bar description, the marking commands of the context menu
// and the find command (Ctrl+F).
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/report.h"
#include "model/marking.h"
#include "ui/todo_delegate.h"
#include "ui/todo_model.h"
#include "ui/todo_view.h"
#include "ui/ui_test_support.h"

namespace korvu::ui {
namespace {

// A previewed job: header, a folder label with two copy lines and a new
// folder, a second label, and warnings.
const char* const kLines[] = {
    "# == Update (backup) - C:\\s\\*.*\t >  C:\\t  /us ==",  // 0
    "=[C:\\s\t >> C:\\t",                                   // 1
    "+-a.txt\t >> ",                                        // 2
    "+ b.txt\t >> b.txt",                                   // 3
    "#-WARNING: something",                                 // 4
    "=[C:\\s\\sub\t >> C:\\t\\sub",                          // 5
    "+-c.txt\t >> ",                                        // 6
    "#-WARNING: another",                                   // 7
};

// One state per line, in list order, as an int so it compares with the literal vectors below.
std::vector<int> States(const model::TodoList& list) {
  std::vector<int> states;
  for (const model::TodoLine& line : list.lines()) states.push_back(line.State);
  return states;
}

}  // namespace

class TodoViewTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs init before each test function, so every test starts from a fresh window and the
  // same eight lines.
  void init();
  void cleanup();
  void IconClickCyclesState();
  void ClickBesideIconOnlySelects();
  void CommentLineReturnsToDisabled();
  void SpaceBarCyclesState();
  void FolderMarkingFromContextMenu();
  void JobMarkingFromContextMenu();
  void JobMarkingByRightClick();
  void FindWithCtrlF();

 private:
  void ClickIcon(int row);
  std::unique_ptr<testing::UiWindow> ui_;
  TodoListView* view_ = nullptr;
};

void TodoViewTest::init() {
  ui_ = std::make_unique<testing::UiWindow>();
  for (const char* line : kLines) {
    // Only label and copy lines are set to enabled; the header and the warnings keep the state
    // AddTodoLine gave them.
    const size_t i = app::AddTodoLine(ui_->session, line);
    const char kind = line[0];
    if (kind == '=' || kind == '+') ui_->session.todo[i].State = model::kEnabled;
  }
  // RepaintList passes the lines to the view; the row count confirms all eight reached the model.
  ui_->host.RepaintList();
  view_ = ui_->window->todo_view();
  QCOMPARE(view_->model()->rowCount(), 8);
}

// Runs after each test function, destroying the window before the next init builds another.
void TodoViewTest::cleanup() { ui_.reset(); }

// The point is kOffset plus 4 pixels from the row's left edge, vertically centred: on the state
// icon, which the delegate draws from kOffset.
void TodoViewTest::ClickIcon(int row) {
  const QRect rect = view_->visualRect(view_->model()->index(row, 0));
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(rect.left() + TodoDelegate::kOffset + 4, rect.center().y()));
}

void TodoViewTest::IconClickCyclesState() {
  // A copy line steps 1 -> 0 -> 2 -> 1; the release describes it.
  model::TodoList& list = ui_->session.todo;
  ClickIcon(3);
  QCOMPARE(static_cast<int>(list[3].State), 0);
  ClickIcon(3);
  QCOMPARE(static_cast<int>(list[3].State), 2);
  ClickIcon(3);
  QCOMPARE(static_cast<int>(list[3].State), 1);
  // The status number is one-based (row 3 shows "4:"); the source folder comes from the label at
  // row 1, and the second panel joins the label's target with the line's target name.
  QCOMPARE(ui_->window->status_panel(0)->text(), QStringLiteral("4: Copy file (refresh existing) from C:\\s\\"));
  QCOMPARE(ui_->window->status_panel(1)->text(), QStringLiteral(">> C:\\t\\b.txt"));
  // A new file has nothing to copy back: 2 becomes 1 on release.
  ClickIcon(2);
  // The new file first goes 1 -> 0 like the copy line above.
  QCOMPARE(static_cast<int>(list[2].State), 0);
  ClickIcon(2);
  QCOMPARE(static_cast<int>(list[2].State), 1);
  QCOMPARE(ui_->window->status_panel(0)->text(), QStringLiteral("3: Copy file (new) from C:\\s\\"));
}

// 120 pixels from the left edge lies past the icon: the state stays 1 while the row becomes
// current.
void TodoViewTest::ClickBesideIconOnlySelects() {
  const QRect rect = view_->visualRect(view_->model()->index(3, 0));
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left() + 120, rect.center().y()));
  QCOMPARE(static_cast<int>(ui_->session.todo[3].State), 1);
  QCOMPARE(view_->CurrentRow(), 3);
}

// A warning line ends in state 0 after an icon click; its second status panel is empty, as it has
// no target path.
void TodoViewTest::CommentLineReturnsToDisabled() {
  ClickIcon(4);
  QCOMPARE(static_cast<int>(ui_->session.todo[4].State), 0);
  QCOMPARE(ui_->window->status_panel(0)->text(),
           QString::fromStdString("5: " + model::LineDescription(kLines[4])));
  QCOMPARE(ui_->window->status_panel(1)->text(), QString());
}

// The space bar on the selected row steps the same cycle as an icon click: 1 -> 0 -> 2.
void TodoViewTest::SpaceBarCyclesState() {
  view_->setFocus();
  view_->SelectRow(3);
  QTest::keyClick(view_, Qt::Key_Space);
  QCOMPARE(static_cast<int>(ui_->session.todo[3].State), 0);
  QTest::keyClick(view_, Qt::Key_Space);
  QCOMPARE(static_cast<int>(ui_->session.todo[3].State), 2);
  QCOMPARE(ui_->window->status_panel(0)->text(), QStringLiteral("4: Copy file (refresh existing) from C:\\s\\"));
}

// Traced from the expected vector: the label itself takes 2, the existing file at row 3 takes 2,
// the new file at row 2 goes to 0, and rows from the next label on keep their states.
void TodoViewTest::FolderMarkingFromContextMenu() {
  // The label's folder ends at the next label: lines 2 and 3 only.
  view_->SelectRow(1);
  // The marking actions are looked up by object name in the mark menu.
  QAction* reverse = view_->mark_menu()->findChild<QAction*>("mnDirReverse1");
  QVERIFY(reverse != nullptr);
  QCOMPARE(reverse->text(), QStringLiteral("=   Mark All in Directory for Reverse Copy"));
  reverse->trigger();
  QCOMPARE(States(ui_->session.todo), (std::vector<int>{0, 2, 0, 2, 0, 1, 1, 0}));
  QAction* disabled = view_->mark_menu()->findChild<QAction*>("mnDirDisabled1");
  // Disabling the same folder sets rows 1 to 3 to 0 and again leaves the second label's rows at 1.
  disabled->trigger();
  QCOMPARE(States(ui_->session.todo), (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 0}));
  // On a line that is not a label nothing happens.
  view_->SelectRow(6);
  view_->mark_menu()->findChild<QAction*>("mnDirDisabled1")->trigger();
  QCOMPARE(States(ui_->session.todo), (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 0}));
}

// From the header, disabling the job sets all eight rows to 0; enabling sets the labels and copy
// lines to 1 while the header and both warnings stay 0.
void TodoViewTest::JobMarkingFromContextMenu() {
  view_->SelectRow(0);
  view_->mark_menu()->findChild<QAction*>("mnJobDisabled1")->trigger();
  QCOMPARE(States(ui_->session.todo), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
  view_->mark_menu()->findChild<QAction*>("mnJobEnabled1")->trigger();
  QCOMPARE(States(ui_->session.todo), (std::vector<int>{0, 1, 1, 1, 0, 1, 1, 0}));
  // The menu holds the ten marking commands with their captions.
  QStringList captions;
  // Separators are skipped; the captions are compared in menu order.
  for (QAction* action : view_->mark_menu()->actions()) {
    if (!action->isSeparator()) captions << action->text();
  }
  QCOMPARE(captions, (QStringList{
                         "<< Mark Selected Lines for Reverse Copy",
                         ">> Mark Selected Lines as Enabled",
                         "      Mark Selected Lines as Disabled",
                         "=   Mark All in Directory for Reverse Copy",
                         "=   Mark All in Directory as Enabled",
                         "=   Mark All in Directory as Disabled",
                         "# =Mark All in Batch line job as Enabled",
                         "# =Mark All in Batch line job as Disabled",
                         "     Mark Enabled All Lines of type as one selected",
                         "     Mark Disabled All Lines of type as one selected",
                     }));
  QCOMPARE(view_->mark_menu()->title(), QStringLiteral("  Mark Line(s)"));
}

void TodoViewTest::JobMarkingByRightClick() {
  // A right-click on the job's header makes it the current line and opens
  // the menu; "  Mark Line(s)" opens its submenu; the job command acts on
  // that job.
  MainWindow* window = ui_->window.get();
  // Row 6 is made current first, so the check on row 0 shows the right-click moved the current
  // line.
  view_->SelectRow(6);
  const QRect row = view_->visualRect(view_->model()->index(0, 0));
  // The click goes to the window's handle at the row centre mapped into window coordinates.
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                    view_->viewport()->mapTo(window, row.center()));
  QMenu* menu = view_->context_menu();
  // QTRY_VERIFY retries until its timeout, since the popup does not become visible at once.
  QTRY_VERIFY(menu->isVisible());
  QCOMPARE(view_->CurrentRow(), 0);
  // The submenu's entry in the context menu, clicked below to open the submenu.
  QAction* mark = view_->mark_menu()->menuAction();
  QCOMPARE(mark->text(), QStringLiteral("  Mark Line(s)"));
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(mark).center());
  QTRY_VERIFY(view_->mark_menu()->isVisible());
  QAction* disable = view_->mark_menu()->findChild<QAction*>("mnJobDisabled1");
  QTest::mouseClick(view_->mark_menu(), Qt::LeftButton, Qt::NoModifier,
                    view_->mark_menu()->actionGeometry(disable).center());
  // Choosing the command closes the context menu too.
  QTRY_VERIFY(!menu->isVisible());
  QCOMPARE(States(ui_->session.todo), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
  // Busy: no menu.
  ui_->session.run.Busy = true;
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                    view_->viewport()->mapTo(window, row.center()));
  QTest::qWait(20);
  QVERIFY(!menu->isVisible());
  ui_->session.run.Busy = false;
}

void TodoViewTest::FindWithCtrlF() {
  view_->setFocus();
  QTest::keyClick(view_, Qt::Key_F, Qt::ControlModifier);
  QDialog* dialog = view_->find_dialog();
  // Ctrl+F opens the find dialog, filled with "#-", which matches the two warning lines.
  QVERIFY(dialog != nullptr && dialog->isVisible());
  auto* edit = dialog->findChild<QLineEdit*>("FindEdit1");
  auto* next = dialog->findChild<QPushButton*>("FindNextButton1");
  QCOMPARE(edit->text(), QStringLiteral("#-"));
  QTest::mouseClick(next, Qt::LeftButton);
  QCOMPARE(view_->CurrentRow(), 4);
  QTest::mouseClick(next, Qt::LeftButton);
  QCOMPARE(view_->CurrentRow(), 7);
  {
    // Scoped so the answerer's polling timer stops once the "No more found" box has been answered
    // with OK.
    testing::BoxAnswerer answerer({"OK"});
    QTest::mouseClick(next, Qt::LeftButton);
    // Exactly one box opened for the third search.
    QCOMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Korvu information"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("No more found !     "));
  }
  // After "No more found" the search starts at the top again; a new text
  // starts at the top too, without regard to case.
  QTest::mouseClick(next, Qt::LeftButton);
  QCOMPARE(view_->CurrentRow(), 4);
  // "C.TXT" matches "+-c.txt" at row 6 regardless of case, and the found row becomes the only
  // selection.
  edit->setText(QStringLiteral("C.TXT"));
  QTest::mouseClick(next, Qt::LeftButton);
  QCOMPARE(view_->CurrentRow(), 6);
  QCOMPARE(view_->SelectedRows(), (std::vector<size_t>{6}));
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::TodoViewTest)
#include "todo_view_test.moc"
