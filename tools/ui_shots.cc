// Pictures of the window, for a look by eye: korvu-ui-shots FOLDER writes
// FOLDER/tab_NAME.png for each tab, then two scenes on temporary folders:
// FOLDER/details.png (the details view after a mirror preview) and
// FOLDER/run_error.png (the list after an execution with one failed copy;
// run_error_details.png the same in the details view). Under an X server
// (DISPLAY set) each scene is also taken from the screen with ImageMagick's
// `import -window root` as FOLDER/NAME-screen.png. Last, out_of_date.png: a
// Manual preview whose source was changed afterwards. The window runs
// offscreen unless QT_QPA_PLATFORM says otherwise. Built on request:
// cmake --build BUILD --target korvu-ui-shots.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/application.h"
#include "ui/details_view.h"
#include "ui/main_window.h"
#include "ui/manual_tab.h"
#include "ui/todo_area.h"
#include "ui/todo_view.h"
#include "ui/widgets.h"
#include "ui/ui_test_support.h"

namespace {

using korvu::ui::MainWindow;

int Save(MainWindow* window, const QString& folder, const QString& name) {
  QTest::qWait(400);
  const QString path = folder + "/" + name + ".png";
  int failed = 0;
  if (!window->grab().save(path)) {
    std::fprintf(stderr, "korvu-ui-shots: cannot write %s\n", path.toLocal8Bit().constData());
    ++failed;
  }
  if (std::getenv("DISPLAY") != nullptr && qgetenv("QT_QPA_PLATFORM") != "offscreen") {
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), folder + "/" + name + "-screen.png"});
  }
  return failed;
}

int TabShots(MainWindow* window, const QString& folder) {
  window->page_control()->setTabVisible(MainWindow::kReportTab, true);
  window->page_control()->setTabVisible(MainWindow::kTestTab, true);
  const char* names[] = {"simple_back", "simple_sync", "manual", "batch", "options", "report", "help", "test"};
  window->status_panel(0)->setText(QStringLiteral("panel 0"));
  int failed = 0;
  for (int i = 0; i < 8; ++i) {
    window->page_control()->setCurrentIndex(i);
    window->break_button()->setVisible(i == MainWindow::kManualTab);
    failed += Save(window, folder, QStringLiteral("tab_") + names[i]);
  }
  window->break_button()->hide();
  window->page_control()->setTabVisible(MainWindow::kReportTab, false);
  window->page_control()->setTabVisible(MainWindow::kTestTab, false);
  return failed;
}

// A home folder's documents against last month's backup.
void MakeTrees(korvu::testing::TempDir& dir) {
  const int64_t now = 1765800000;
  const int64_t month = 30 * 86400;
  struct File {
    const char* name;
    size_t size;
    int64_t source_age, target_age;  // -1: no such file on that side
  } files[] = {
      {"Documents/budget-2026.ods", 48'211, 2 * 86400, month},
      {"Documents/letter to Ann.odt", 23'904, 5 * 86400, -1},
      {"Documents/notes.txt", 1'532, month, month},
      {"Documents/taxes/receipts.pdf", 1'204'331, 9 * 86400, -1},
      {"Documents/taxes/summary.ods", 18'220, 3 * 86400, 1 * 86400},
      {"Pictures/2026/IMG_0412.jpg", 3'411'877, 12 * 86400, -1},
      {"Pictures/2026/IMG_0413.jpg", 3'097'310, 12 * 86400, -1},
      {"Pictures/2026/IMG_0414.jpg", 2'845'002, 12 * 86400, -1},
      {"Music/playlist.m3u", 912, 20 * 86400, month},
      {"Projects/site/index.html", 7'310, 86400, month},
      {"Projects/site/style.css", 2'155, 86400, -1},
  };
  for (const File& f : files) {
    dir.WriteFile(std::string("home/") + f.name, std::string(f.size, 'x'), now - f.source_age);
    if (f.target_age >= 0) dir.WriteFile(std::string("backup/") + f.name, std::string(f.size / 2 + 10, 'y'), now - f.target_age);
  }
  dir.WriteFile("backup/Documents/old draft.odt", std::string(9'000, 'z'), now - 2 * month);
  dir.WriteFile("backup/Old stuff/readme.txt", std::string(300, 'z'), now - 3 * month);
}

void MirrorPreview(korvu::testing::UiWindow& ui) {
  korvu::ui::ManualTab* manual = ui.window->manual_tab();
  ui.window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  manual->left->edit->setText(QString::fromStdString(ui.dir.Drive("home")));
  manual->right->edit->setText(QString::fromStdString(ui.dir.Drive("backup")));
  manual->SetModeIndex(1);  // mirror
  korvu::testing::BoxAnswerer answerer({"Yes", "Yes"});
  QTest::mouseClick(manual->preview_button, Qt::LeftButton);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvu-ui-shots FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  korvu::testing::IsolateUiEnvironment();
  korvu::ui::Application application(argc, argv);
  korvu::testing::UiWindow ui;
  MainWindow* window = ui.window.get();
  window->move(0, 0);
  int failed = TabShots(window, folder);

  MakeTrees(ui.dir);
  MirrorPreview(ui);
  korvu::ui::TodoArea* area = window->todo_area();
  area->ShowDetails(true);
  failed += Save(window, folder, QStringLiteral("details"));

  // One source file goes away before Execute: its copy fails.
  std::remove(ui.dir.Posix("home/Pictures/2026/IMG_0413.jpg").c_str());
  {
    korvu::testing::BoxAnswerer answerer({"Ignore"});
    QTest::mouseClick(window->manual_tab()->execute_button, Qt::LeftButton);
  }
  window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  // The failed line in the middle of the view, clicked: its error shows.
  int failed_row = 0;
  for (size_t i = 0; i < ui.session.todo.size(); ++i) {
    if (ui.session.todo[i].Text.rfind("+-IMG_0413.jpg", 0) == 0) failed_row = static_cast<int>(i);
  }
  area->ShowDetails(false);
  korvu::ui::TodoListView* list = area->list_view();
  const QModelIndex line = list->model()->index(failed_row, 0);
  list->scrollTo(line, QAbstractItemView::PositionAtCenter);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(line).center());
  list->clearSelection();  // its colours show unselected
  failed += Save(window, folder, QStringLiteral("run_error"));
  area->ShowDetails(true);
  korvu::ui::DetailsView* details = area->details_view();
  details->scrollTo(details->model()->index(failed_row, 0), QAbstractItemView::PositionAtCenter);
  failed += Save(window, folder, QStringLiteral("run_error_details"));

  // A list made from another source than the one shown now.
  ui.dir.WriteFile("work/Documents/letter.odt", "letter");
  ui.dir.WriteFile("work/Pictures/cat.png", "cat");
  ui.dir.MakeDir("work/Backup");
  area->ShowDetails(false);
  window->break_button()->hide();
  window->SetLeftFolder(QString::fromStdString(ui.dir.Drive("work/Documents")));
  window->SetRightFolder(QString::fromStdString(ui.dir.Drive("work/Backup")));
  window->manual_tab()->preview_button->click();
  window->SetLeftFolder(QString::fromStdString(ui.dir.Drive("work/Pictures")));
  QTest::qWait(50);
  failed += Save(window, folder, QStringLiteral("out_of_date"));
  std::printf("caption: %s\n", window->windowTitle().toLocal8Bit().constData());
  return failed == 0 ? 0 : 1;
}
