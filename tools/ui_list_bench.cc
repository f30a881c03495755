// Times of the to-do list box and the details view over a long list:
// korvu-ui-list-bench LINES [LINES...] prints, for each count, the time to
// show the list after a preview (rows told to the views, counts and summary,
// first paint), to scroll a page 200 times and to the end, and to switch the
// details view's filter. The lines name real files, so the details view's
// sizes and dates are read from disk. Offscreen unless QT_QPA_PLATFORM says
// otherwise. Built on request: cmake --build BUILD --target korvu-ui-list-bench.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/todo_list.h"
#include "ui/application.h"
#include "ui/details_view.h"
#include "ui/main_window.h"
#include "ui/todo_area.h"
#include "ui/todo_model.h"
#include "ui/todo_view.h"
#include "ui/ui_test_support.h"

namespace {

using korvu::model::LineFilter;

// A mirror preview's pattern: per folder a label, 16 copies of three kinds,
// a deletion and a warning every other folder.
void FillList(korvu::testing::UiWindow& ui, size_t lines) {
  korvu::model::TodoList& list = ui.session.todo;
  const std::string src = ui.dir.Drive("s");
  const std::string trg = ui.dir.Drive("t");
  static const char* const kCodes[] = {"+-", "+ ", "+*"};
  size_t folder = 0;
  while (list.size() < lines) {
    list.Add("=[" + src + "\t >> " + trg, korvu::model::kEnabled);
    for (int f = 0; f < 16 && list.size() < lines; ++f) {
      const std::string name = "f" + std::to_string(f) + ".txt";
      const std::string code = kCodes[f % 3];
      const size_t i = list.Add(code + name + "\t >> " + (code == "+-" ? "" : name), korvu::model::kEnabled);
      list.SetCopyBytes(i, 1000 + f);
    }
    if (folder % 2 == 0 && list.size() < lines) list.Add("*_## delete target file\t >> old.txt", korvu::model::kEnabled);
    if (folder % 2 == 1 && list.size() < lines) list.Add("#-VVV WARNING: size difference, same date: x");
    ++folder;
  }
}

double Ms(QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Page-downs, each painted, then the jump to the end.
void Scroll(QAbstractItemView* view, double* page_ms, double* end_ms) {
  QCoreApplication::processEvents();
  QScrollBar* bar = view->verticalScrollBar();
  bar->setValue(0);
  view->viewport()->repaint();
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < 200; ++i) {
    bar->setValue(bar->value() + bar->pageStep());
    view->viewport()->repaint();
  }
  *page_ms = Ms(t) / 200;
  t.restart();
  bar->setValue(bar->maximum());
  view->viewport()->repaint();
  *end_ms = Ms(t);
}

void Measure(size_t lines) {
  korvu::testing::UiWindow ui;
  for (int f = 0; f < 16; ++f) {
    const std::string name = "f" + std::to_string(f) + ".txt";
    ui.dir.WriteFile("s/" + name, std::string(100 + f, 'x'), 1700000000);
    ui.dir.WriteFile("t/" + name, std::string(90, 'y'), 1600000000);
  }
  korvu::ui::TodoArea* area = ui.window->todo_area();
  korvu::ui::TodoListView* list = area->list_view();
  korvu::ui::DetailsView* details = area->details_view();
  // The list box alone, as before the details view: a model and a view of
  // their own over the same lines, as large as the window's list.
  korvu::ui::TodoListModel bare_model(ui.session.todo);
  korvu::ui::TodoListView bare(ui.session, &bare_model);
  bare.setFont(list->font());
  bare.resize(list->size());
  bare.show();
  if (!QTest::qWaitForWindowExposed(&bare)) std::fprintf(stderr, "the list was not exposed\n");
  FillList(ui, lines);

  QElapsedTimer t;
  t.start();
  bare_model.SyncFromList();
  QCoreApplication::processEvents();  // the view's delayed layout
  bare.viewport()->repaint();
  const double bare_show = Ms(t);
  double bare_page = 0, bare_end = 0;
  Scroll(&bare, &bare_page, &bare_end);
  bare.hide();

  // After a preview: the views hear of the rows, the counts and summary
  // are made, the shown view paints.
  t.restart();
  ui.host.RepaintList();
  QCoreApplication::processEvents();
  const double rows_told = Ms(t);
  t.restart();
  area->Recount();
  const double counted = Ms(t);
  t.restart();
  list->viewport()->repaint();
  const double list_paint = Ms(t);
  t.restart();
  area->ShowDetails(true);
  QCoreApplication::processEvents();
  details->viewport()->repaint();
  const double details_switch = Ms(t);

  double list_page = 0, list_end = 0, details_page = 0, details_end = 0;
  area->ShowDetails(false);
  Scroll(list, &list_page, &list_end);
  area->ShowDetails(true);
  Scroll(details, &details_page, &details_end);

  double filter_ms[korvu::model::kLineFilterCount] = {};
  for (int f : {1, 2, 3, 4, 0}) {
    t.restart();
    area->SetFilter(static_cast<LineFilter>(f));
    QCoreApplication::processEvents();
    details->viewport()->repaint();
    filter_ms[f] = Ms(t);
  }
  // A click's recount: one state changed, counts and summary made again.
  t.restart();
  area->Recount();
  const double recount = Ms(t);

  std::printf("%zu lines\n", lines);
  std::printf("  list box alone: rows told + painted %.1f ms; a page %.2f ms; to the end %.1f ms\n", bare_show,
              bare_page, bare_end);
  std::printf("  after preview: rows told to both views %.1f ms, counts + summary %.1f ms, list painted %.1f ms; "
              "switch to details + paint %.1f ms\n",
              rows_told, counted, list_paint, details_switch);
  std::printf("  scroll a page (painted): list %.2f ms, details %.2f ms; to the end: list %.1f ms, details %.1f ms\n",
              list_page, details_page, list_end, details_end);
  std::printf("  filter + paint: copies %.1f, deletions %.1f, warnings %.1f, conflicts %.1f, all %.1f ms\n",
              filter_ms[1], filter_ms[2], filter_ms[3], filter_ms[4], filter_ms[0]);
  std::printf("  counts + summary once (after a click): %.1f ms\n", recount);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvu-ui-list-bench LINES [LINES...]\n");
    return 2;
  }
  korvu::testing::IsolateUiEnvironment();
  korvu::ui::Application application(argc, argv);
  for (int i = 1; i < argc; ++i) Measure(static_cast<size_t>(std::strtoull(argv[i], nullptr, 10)));
  return 0;
}
