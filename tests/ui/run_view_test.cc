// What an execution leaves to see: done, failed and skipped lines in their
// colours and icons in both views, "done with errors" in the status bar, the
// error of a failed line on a click; the progress bar counting bytes with
// rate and time left; the wait window as a window of the main window.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/report.h"
#include "model/run_results.h"
#include "ui/details_view.h"
#include "ui/manual_tab.h"
#include "ui/todo_area.h"
#include "ui/widgets.h"
#include "ui/todo_delegate.h"
#include "ui/todo_model.h"
#include "ui/todo_view.h"
#include "ui/ui_test_support.h"
#include "ui/wait_window.h"

namespace korvu::ui {
namespace {

int RowOf(const model::TodoList& list, std::string_view prefix) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Text.compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The colour drawn near the right end of a row of a view, just below its
// top edge (clear of the text).
QColor RowColour(QAbstractItemView* view, const QModelIndex& index) {
  const QRect rect = view->visualRect(index);
  const QImage image = view->viewport()->grab().toImage();
  return image.pixelColor(QPoint(rect.right() - 3, rect.top() + 1) * image.devicePixelRatio());
}

struct Progress {
  int value;
  int64_t copied;
  int64_t planned;
};

}  // namespace

class RunViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ResultColoursAfterAnExecuteWithOneFailure();
  void RefusedExecuteLeavesTheLastResults();
  void ProgressCountsBytesOfTheLinesSwitchedOn();
  void ProgressTextHasRateAndTimeLeft();
  void WaitWindowBelongsToTheMainWindow();

 private:
  void Preview();
  void Execute();
  std::unique_ptr<testing::UiWindow> ui_;
};

void RunViewTest::init() { ui_ = std::make_unique<testing::UiWindow>(); }

void RunViewTest::cleanup() { ui_.reset(); }

void RunViewTest::Preview() {
  ManualTab* manual = ui_->window->manual_tab();
  ui_->window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  for (QLineEdit* edit : {manual->left->edit, manual->right->edit}) edit->clear();
  QTest::keyClicks(manual->left->edit, QString::fromStdString(ui_->dir.Drive("src")));
  QTest::keyClicks(manual->right->edit, QString::fromStdString(ui_->dir.Drive("trg")));
  QTest::mouseClick(manual->preview_button, Qt::LeftButton);
}

void RunViewTest::Execute() { QTest::mouseClick(ui_->window->manual_tab()->execute_button, Qt::LeftButton); }

void RunViewTest::ResultColoursAfterAnExecuteWithOneFailure() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha", 1700000000);
  dir.WriteFile("src/b.txt", "beta", 1700000000);
  dir.WriteFile("src/c.txt", "gamma", 1700000000);
  dir.MakeDir("trg");
  Preview();
  model::TodoList& list = ui_->session.todo;
  const int a = RowOf(list, "+-a.txt");
  const int b = RowOf(list, "+-b.txt");
  const int c = RowOf(list, "+-c.txt");
  QVERIFY(a > 0 && b > 0 && c > 0);
  // A folder stands in b.txt's place before the copy (the preview saw no
  // target there, so only the copy finds it); c.txt is switched off (not
  // carried out: no result).
  dir.MakeDir("trg/b.txt");
  list[static_cast<size_t>(c)].State = model::kDisabled;
  ui_->host.RepaintList();
  {
    testing::BoxAnswerer answerer({"Ignore"});
    Execute();
    QCOMPARE(answerer.seen.size(), size_t{1});
  }
  TodoListModel* todo = ui_->window->todo_model();
  const model::RunResults& results = todo->results();
  QCOMPARE(results.At(static_cast<size_t>(a)), model::LineResult::kDone);
  QCOMPARE(results.At(static_cast<size_t>(b)), model::LineResult::kFailed);
  QCOMPARE(results.At(static_cast<size_t>(c)), model::LineResult::kNone);
  const QString error = todo->index(b).data(TodoListModel::kErrorRole).toString();
  QVERIFY2(error.contains(QStringLiteral("ERROR - File copy ")), qPrintable(error));
  QVERIFY(error.contains(QString::fromStdString(dir.Drive("trg\\b.txt"))));
  // The status bar shows it without the report's time stamp.
  const QString shown = error.mid(error.indexOf(QStringLiteral("ERROR")));

  // The status bar: "done with errors" in the error colour.
  QLabel* panel = ui_->window->status_panel(2);
  QVERIFY(panel->isVisible());
  QVERIFY2(panel->text().contains(QStringLiteral("done with errors")), qPrintable(panel->text()));
  QVERIFY(panel->text().contains(QStringLiteral("1 failed")));
  QVERIFY(panel->styleSheet().contains(ui_->host.PanelColourValue(app::PanelColour::kError).name()));

  // Both views draw the done line green and the failed line red.
  TodoArea* area = ui_->window->todo_area();
  QCOMPARE(RowColour(area->list_view(), todo->index(a)), todo_colours::kDone);
  QCOMPARE(RowColour(area->list_view(), todo->index(b)), todo_colours::kFailed);
  QCOMPARE(RowColour(area->list_view(), todo->index(c)), todo_colours::kDisabled);
  area->ShowDetails(true);
  DetailsView* details = area->details_view();
  const int name = 1;  // a column in view whatever the widths of the others
  QCOMPARE(RowColour(details, details->model()->index(a, name)), todo_colours::kDone);
  QCOMPARE(RowColour(details, details->model()->index(b, name)), todo_colours::kFailed);
  // Their icons differ too.
  const TodoDelegate* delegate = area->list_view()->delegate();
  const QImage done_icon = delegate->RowIcon(0, model::LineResult::kDone).toImage();
  QVERIFY(done_icon != delegate->RowIcon(0, model::LineResult::kFailed).toImage());
  QVERIFY(done_icon != delegate->RowIcon(0, model::LineResult::kSkipped).toImage());
  QVERIFY(done_icon != delegate->RowIcon(0, model::LineResult::kNone).toImage());

  // A click on the failed line shows its error in the status bar, in
  // either view.
  const QRect cell = details->visualRect(details->model()->index(b, DetailsModel::kName));
  QTest::mouseClick(details->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QCOMPARE(ui_->window->status_panel(1)->text(), shown);
  area->ShowDetails(false);
  const QRect row = area->list_view()->visualRect(todo->index(a));
  QTest::mouseClick(area->list_view()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
  QVERIFY(ui_->window->status_panel(1)->text() != shown);
  const QRect failed_row = area->list_view()->visualRect(todo->index(b));
  QTest::mouseClick(area->list_view()->viewport(), Qt::LeftButton, Qt::NoModifier, failed_row.center());
  QCOMPARE(ui_->window->status_panel(1)->text(), shown);
  // The summary follows the run: nothing is left to do but the warning.
  QTRY_COMPARE(area->summary_label()->text(), QStringLiteral("1 warning"));

  // A new preview starts without results.
  Preview();
  QVERIFY(todo->results().empty());
  QVERIFY(!panel->isVisible());
}

void RunViewTest::RefusedExecuteLeavesTheLastResults() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.txt", "alpha", 1700000000);
  dir.MakeDir("trg");
  Preview();
  Execute();
  TodoListModel* todo = ui_->window->todo_model();
  const int a = RowOf(ui_->session.todo, "+>a.txt");
  QCOMPARE(todo->results().At(static_cast<size_t>(a)), model::LineResult::kDone);
  QLabel* panel = ui_->window->status_panel(2);
  QCOMPARE(panel->text(), QStringLiteral(" done "));
  // An Execute asked for during a run only asks the busy question.
  ui_->session.run.Busy = true;
  {
    testing::BoxAnswerer answerer({"Yes"});
    Execute();
    QCOMPARE(answerer.seen.size(), size_t{1});
  }
  ui_->session.run.Busy = false;
  QCOMPARE(todo->results().At(static_cast<size_t>(a)), model::LineResult::kDone);
  QCOMPARE(panel->text(), QStringLiteral(" done "));
  // An empty list is refused: no "done" for it.
  ui_->window->ClearListButton1Click(true);
  {
    testing::BoxAnswerer answerer({"OK"});
    Execute();
  }
  QVERIFY(todo->results().empty());
  QVERIFY(panel->text().isEmpty());
}

void RunViewTest::ProgressCountsBytesOfTheLinesSwitchedOn() {
  testing::TempDir& dir = ui_->dir;
  dir.WriteFile("src/a.bin", std::string(10, 'a'), 1700000000);
  dir.WriteFile("src/b.bin", std::string(300'000, 'b'), 1700000000);
  dir.WriteFile("src/c.bin", std::string(600'000, 'c'), 1700000000);
  dir.WriteFile("src/d.bin", std::string(5'000'000, 'd'), 1700000000);
  dir.MakeDir("trg");
  Preview();
  // The largest file is switched off after the preview: the bar still
  // goes to its end, by the bytes of the files copied.
  model::TodoList& list = ui_->session.todo;
  list[static_cast<size_t>(RowOf(list, "+-d.bin"))].State = model::kDisabled;
  ui_->host.RepaintList();
  std::vector<Progress> seen;
  QProgressBar* bar = ui_->window->progress_bar();
  const app::RunState& run = ui_->session.run;
  QObject::connect(bar, &QProgressBar::valueChanged, bar,
                   [&](int value) { seen.push_back({value, run.CopiedBytes, run.PlannedBytes}); });
  Execute();
  QVERIFY(!seen.empty());
  for (const Progress& p : seen) {
    QCOMPARE(p.planned, int64_t{900'010});
    QCOMPARE(p.value, static_cast<int>(p.copied * 100 / p.planned));
  }
  QCOMPARE(seen.back().value, 100);
  QCOMPARE(bar->value(), 100);
}

void RunViewTest::ProgressTextHasRateAndTimeLeft() {
  struct Case {
    int percent;
    int64_t copied, planned, elapsed_ms;
    const char* text;
  } cases[] = {
      {0, 0, 3'000'000, 0, "0 %  \u2013  0 bytes of 2.9 MB"},
      {50, 1'572'864, 3'145'728, 2000, "50 %  \u2013  1.5 MB of 3.0 MB  \u2013  768.0 kB/s  \u2013  0:02 left"},
      {100, 3'145'728, 3'145'728, 4000, "100 %  \u2013  3.0 MB of 3.0 MB  \u2013  768.0 kB/s"},
      {7, 2048, 0, 1000, "7 %  \u2013  2.0 kB  \u2013  2.0 kB/s"},
      {10, 10 * 1048576LL, 100 * 1048576LL, 10'000, "10 %  \u2013  10.0 MB of 100.0 MB  \u2013  1.0 MB/s  \u2013  1:30 left"},
      {1, 1048576LL, 4000 * 1048576LL, 1000, "1 %  \u2013  1.0 MB of 3.9 GB  \u2013  1.0 MB/s  \u2013  1:06:39 left"},
  };
  for (const Case& c : cases) {
    QCOMPARE(ByteProgressText(c.percent, c.copied, c.planned, c.elapsed_ms), QString::fromUtf8(c.text));
  }
  // While an execution runs the bar shows that text; after it, its percent.
  model::TodoList& list = ui_->session.todo;
  list.Add("+-a\t >> ", model::kEnabled);
  list.SetCopyBytes(0, 1'000'000);
  list.Add("+-b\t >> ", model::kEnabled);
  list.SetCopyBytes(1, 2'000'000);
  list.Add("+-c\t >> ", model::kDisabled);
  list.SetCopyBytes(2, 5'000'000);
  ui_->host.RepaintList();
  app::RunState& run = ui_->session.run;
  ui_->host.ExecuteBegins();
  QCOMPARE(run.PlannedBytes, int64_t{3'000'000});
  run.RunStartTime = ui_->session.TickMs() - 1000;
  run.CopiedBytes = 1'500'000;
  ui_->host.SetProgress(50);
  QProgressBar* bar = ui_->window->progress_bar();
  QVERIFY2(bar->text().contains(QStringLiteral(" of 2.9 MB")), qPrintable(bar->text()));
  QVERIFY(bar->text().contains(QStringLiteral("/s")));
  QVERIFY(bar->text().contains(QStringLiteral(" left")));
  QVERIFY(bar->height() >= bar->fontMetrics().height());
  ui_->host.ExecuteEnded();
  QCOMPARE(bar->text(), QStringLiteral("50 %"));
}

void RunViewTest::WaitWindowBelongsToTheMainWindow() {
  const std::string line = "Working";
  ui_->host.SetWaitLines(nullptr, line);
  WaitWindow* wait = ui_->host.wait_window();
  QVERIFY(wait != nullptr && wait->isVisible());
  QCOMPARE(wait->parentWidget(), ui_->window.get());
  QVERIFY(wait->isWindow());
  QVERIFY(!(wait->windowFlags() & Qt::WindowStaysOnTopHint));
  QVERIFY(ui_->host.CloseWaitWindow());
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::RunViewTest)
#include "run_view_test.moc"
