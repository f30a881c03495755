// The details view beside the to-do list box: the same lines and states as
// the list after clicks in either view, the filter bar and its counts, the
// summary of what Execute will do, and the view switch.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

#include "app/report.h"
#include "model/plan_summary.h"
#include "ui/details_model.h"
#include "ui/details_view.h"
#include "ui/todo_area.h"
#include "ui/todo_delegate.h"
#include "ui/todo_model.h"
#include "ui/todo_view.h"
#include "ui/ui_test_support.h"

namespace korvu::ui {
namespace {

// A mirror job's lines, with the sizes the preview would note.
struct Planned {
  const char* text;
  uint8_t state;
  // This value is -1 for lines that carry no copy size.
  int64_t bytes;
};
const Planned kLines[] = {
    {"# == Mirror - C:\\s\\*.*\t >  C:\\t  /ms ==", model::kDisabled, -1},  // 0
    {"=[C:\\s\t >> C:\\t", model::kEnabled, -1},                            // 1
    {"+-a.txt\t >> ", model::kEnabled, 1000},                               // 2
    {"+ b.txt\t >> b.txt", model::kEnabled, 2000},                          // 3
    {"+*c.txt\t >> c.txt", model::kEnabled, 500},                           // 4
    {"#-VVV WARNING: size difference, same date: C:\\s\\d.txt", model::kDisabled, -1},  // 5
    {"+^d.txt\t >> d.txt", model::kDisabled, 40},                           // 6
    {"*_## delete target file\t >> old.txt", model::kEnabled, -1},          // 7
    {"$_## delete target DIRECTORY\t >> C:\\t\\gone", model::kEnabled, -1},  // 8
};

// This reads the states straight from the session's to-do list, with no view involved.
std::vector<int> States(const model::TodoList& list) {
  std::vector<int> states;
  for (const model::TodoLine& line : list.lines()) states.push_back(line.State);
  return states;
}

// The states each view shows, row by row (the details view through its
// filter: list rows it hides are -1).
std::vector<int> ListStates(const TodoListView* list) {
  std::vector<int> states;
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    states.push_back(list->model()->index(row, 0).data(TodoListModel::kStateRole).toInt());
  }
  return states;
}

std::vector<int> DetailsStates(const DetailsView* details, int rows) {
  // Rows the filter hides stay -1, and each shown row is written at its source index, so SourceRow
  // must stay below rows.
  std::vector<int> states(static_cast<size_t>(rows), -1);
  const DetailsModel* m = details->details_model();
  for (int row = 0; row < m->rowCount(); ++row) {
    states[static_cast<size_t>(m->SourceRow(row))] = m->index(row, 0).data(TodoListModel::kStateRole).toInt();
  }
  return states;
}

}  // namespace

class DetailsViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ListStaysTheDefault();
  void ClicksInEitherViewShowTheSameStates();
  void FilteredViewClicksTheRightLine();
  void FilterCountsAndSummary();
  void ColumnsOfACopyLine();
  void SpaceBarAndContextMenuActOnTheLinesShown();

 private:
  void ClickDetailsIcon(int row);
  void ClickListIcon(int row);
  std::unique_ptr<testing::UiWindow> ui_;
  // These are non-owning pointers into the window held by ui_, and init sets them again for every
  // test.
  TodoArea* area_ = nullptr;
  TodoListView* list_ = nullptr;
  DetailsView* details_ = nullptr;
};

void DetailsViewTest::init() {
  ui_ = std::make_unique<testing::UiWindow>();
  for (const Planned& p : kLines) {
    // AddTodoLine returns the new line's index, after which the state and size are set on the
    // session directly.
    const size_t i = app::AddTodoLine(ui_->session, p.text);
    ui_->session.todo[i].State = p.state;
    ui_->session.todo.SetCopyBytes(i, p.bytes);
  }
  // RepaintList lets the views take up the lines that were added straight into the session.
  ui_->host.RepaintList();
  area_ = ui_->window->todo_area();
  list_ = area_->list_view();
  details_ = area_->details_view();
  // Recount fills in the filter captions and the summary that FilterCountsAndSummary checks.
  area_->Recount();
}

void DetailsViewTest::cleanup() { ui_.reset(); }

void DetailsViewTest::ClickDetailsIcon(int row) {
  // The click lands on the delegate's icon area inside the action cell, where a click changes the
  // line's state.
  const QRect cell = details_->visualRect(details_->model()->index(row, DetailsModel::kAction));
  QTest::mouseClick(details_->viewport(), Qt::LeftButton, Qt::NoModifier, DetailsDelegate::IconArea(cell).center());
}

void DetailsViewTest::ClickListIcon(int row) {
  const QRect rect = list_->visualRect(list_->model()->index(row, 0));
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, TodoDelegate::IconArea(rect).center());
}

void DetailsViewTest::ListStaysTheDefault() {
  QVERIFY(!area_->details_shown());
  QVERIFY(list_->isVisible());
  QVERIFY(!details_->isVisible());
  QTest::mouseClick(area_->view_button(true), Qt::LeftButton);
  QVERIFY(area_->details_shown());
  QVERIFY(details_->isVisible());
  // The filter bar is shown only together with the details view.
  QVERIFY(area_->filter_button(model::LineFilter::kCopies)->isVisible());
  QCOMPARE(details_->model()->rowCount(), static_cast<int>(std::size(kLines)));
  QTest::mouseClick(area_->view_button(false), Qt::LeftButton);
  QVERIFY(list_->isVisible());
  QVERIFY(!area_->filter_button(model::LineFilter::kCopies)->isVisible());
}

void DetailsViewTest::ClicksInEitherViewShowTheSameStates() {
  const int rows = static_cast<int>(std::size(kLines));
  struct Step {
    bool in_details;
    int row;
    std::vector<int> states;  // the list's states after the click
  } steps[] = {
      // A copy steps 1 -> 0 -> 2 -> 1 whichever view is clicked.
      {true, 3, {0, 1, 1, 0, 1, 0, 0, 1, 1}},
      {false, 3, {0, 1, 1, 2, 1, 0, 0, 1, 1}},
      {true, 3, {0, 1, 1, 1, 1, 0, 0, 1, 1}},
      // A new file cannot be copied back: 0 -> 1, never 2 (both views
      // correct it the same way).
      {false, 2, {0, 1, 0, 1, 1, 0, 0, 1, 1}},
      {true, 2, {0, 1, 1, 1, 1, 0, 0, 1, 1}},
      // A comment returns to 0.
      {true, 5, {0, 1, 1, 1, 1, 0, 0, 1, 1}},
      // A label carries its new state over to its folder.
      {true, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  QTest::mouseClick(area_->view_button(true), Qt::LeftButton);
  for (const Step& step : steps) {
    const QString where = QStringLiteral("%1 row %2").arg(step.in_details ? "details" : "list").arg(step.row);
    if (step.in_details) {
      // The view is switched before each click, so the click lands on a widget that is visible.
      area_->ShowDetails(true);
      ClickDetailsIcon(step.row);
    } else {
      area_->ShowDetails(false);
      ClickListIcon(step.row);
    }
    // The session, the list model and the details model must agree after every step.
    QVERIFY2(States(ui_->session.todo) == step.states, qPrintable(where));
    QVERIFY2(ListStates(list_) == step.states, qPrintable(where));
    QVERIFY2(DetailsStates(details_, rows) == step.states, qPrintable(where));
  }
}

void DetailsViewTest::FilteredViewClicksTheRightLine() {
  QTest::mouseClick(area_->view_button(true), Qt::LeftButton);
  QTest::mouseClick(area_->filter_button(model::LineFilter::kConflicts), Qt::LeftButton);
  const DetailsModel* m = details_->details_model();
  QCOMPARE(m->rowCount(), 2);  // "+*" and "+^"
  QCOMPARE(m->SourceRow(0), 4);
  QCOMPARE(m->SourceRow(1), 6);
  // Filtered row 1 maps to source row 6.
  ClickDetailsIcon(1);  // the disabled "+^" line: 0 -> 2
  QCOMPARE(static_cast<int>(ui_->session.todo[6].State), static_cast<int>(model::kReverse));
  QCOMPARE(list_->model()->index(6, 0).data(TodoListModel::kStateRole).toInt(), 2);
  // The list box's click shows in the filtered view.
  area_->ShowDetails(false);
  // The list click takes source row 4 from 1 to 0, and filtered row 0 shows the change.
  ClickListIcon(4);
  area_->ShowDetails(true);
  QCOMPARE(m->index(0, 0).data(TodoListModel::kStateRole).toInt(), 0);
  // The current line stays current across a filter change.
  details_->SelectSourceRow(6);
  QTest::mouseClick(area_->filter_button(model::LineFilter::kAll), Qt::LeftButton);
  // The current line is kept by its source row, so it is still row 6 after the filter changes.
  QCOMPARE(details_->CurrentSourceRow(), 6);
  QCOMPARE(m->rowCount(), static_cast<int>(std::size(kLines)));
}

void DetailsViewTest::FilterCountsAndSummary() {
  struct Case {
    model::LineFilter filter;
    const char* caption;
  } cases[] = {
      {model::LineFilter::kAll, "All (9)"},         {model::LineFilter::kCopies, "Copies (4)"},
      {model::LineFilter::kDeletions, "Deletions (2)"}, {model::LineFilter::kWarnings, "Warnings (1)"},
      {model::LineFilter::kConflicts, "Conflicts (2)"},
  };
  for (const Case& c : cases) QCOMPARE(area_->filter_button(c.filter)->text(), QString::fromUtf8(c.caption));
  QCOMPARE(area_->summary_label()->text(),
           QStringLiteral("Copy 3 files (3.4 kB)  \u00b7  delete 1 file, 1 folder  \u00b7  1 warning"));
  // Switching a copy off changes the summary a moment later.
  QTest::mouseClick(area_->view_button(true), Qt::LeftButton);
  ClickDetailsIcon(3);
  QTRY_COMPARE(area_->summary_label()->text(),
               QStringLiteral("Copy 2 files (1.5 kB)  \u00b7  delete 1 file, 1 folder  \u00b7  1 warning"));
}

void DetailsViewTest::ColumnsOfACopyLine() {
  testing::TempDir& dir = ui_->dir;
  // The left b.txt is 12 bytes and newer, and the right one is 4 bytes and older.
  dir.WriteFile("s/b.txt", "twelve bytes", 1700000000);
  dir.WriteFile("t/b.txt", "four", 1600000000);
  // The label line is pointed at the temporary folders, so the size and date columns read real
  // files.
  ui_->session.todo[1].Text = "=[" + dir.Drive("s") + "\t >> " + dir.Drive("t");
  ui_->host.RepaintList();
  const DetailsModel* m = details_->details_model();
  auto cell = [m](int row, int column) { return m->index(row, column).data().toString(); };
  QCOMPARE(cell(3, DetailsModel::kAction), QStringLiteral("Update"));
  QCOMPARE(cell(3, DetailsModel::kName), QStringLiteral("b.txt"));
  QCOMPARE(cell(3, DetailsModel::kLeftSize), QStringLiteral("12"));
  QCOMPARE(cell(3, DetailsModel::kRightSize), QStringLiteral("4"));
  QVERIFY(!cell(3, DetailsModel::kLeftDate).isEmpty());
  QVERIFY(cell(3, DetailsModel::kLeftDate) != cell(3, DetailsModel::kRightDate));
  QCOMPARE(cell(3, DetailsModel::kFolder), QString::fromStdString(dir.Drive("s")));
  // The direction follows the state.
  QCOMPARE(m->index(3, 0).data(DetailsModel::kGlyphRole).toInt(), static_cast<int>(ActionGlyph::kCopyRight));
  ui_->session.todo[3].State = model::kReverse;
  ui_->host.RepaintList();
  QCOMPARE(m->index(3, 0).data(DetailsModel::kGlyphRole).toInt(), static_cast<int>(ActionGlyph::kCopyLeft));
  // Missing files leave their cells empty; a warning is read in words.
  QCOMPARE(cell(2, DetailsModel::kRightSize), QString());
  QCOMPARE(cell(5, DetailsModel::kAction), QStringLiteral("Warning"));
  QCOMPARE(cell(7, DetailsModel::kAction), QStringLiteral("Delete"));
  QCOMPARE(cell(8, DetailsModel::kAction), QStringLiteral("Delete folder"));
}

void DetailsViewTest::SpaceBarAndContextMenuActOnTheLinesShown() {
  area_->ShowDetails(true);
  area_->SetFilter(model::LineFilter::kCopies);
  details_->setFocus();
  // Source row 4 is at 1, and Space turns it to 0.
  details_->SelectSourceRow(4);
  QTest::keyClick(details_, Qt::Key_Space);
  QCOMPARE(static_cast<int>(ui_->session.todo[4].State), 0);
  // The list box's "Mark Selected Lines as Disabled" acts on the lines
  // selected in the details view.
  details_->selectAll();
  // A keyboard context-menu event sent to the details viewport opens the list view's own menu.
  QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, QPoint(5, 5), details_->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(details_->viewport(), &menu_event);
  QMenu* menu = list_->context_menu();
  QTRY_VERIFY(menu->isVisible());
  // The menu is hidden and the action is then triggered directly by its object name.
  menu->hide();
  for (QAction* action : list_->mark_menu()->actions()) {
    if (action->objectName() == QStringLiteral("mnMarkSelDisabled1")) action->trigger();
  }
  // Rows 2, 3, 4 and 6 are now 0, while rows 1, 7 and 8, which the filter hid, stay at 1.
  QCOMPARE(States(ui_->session.todo), (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1, 1}));
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::DetailsViewTest)
#include "details_view_test.moc"
