// Pictures of every tab of the window, for a look by eye: korvu-ui-shots
// FOLDER writes FOLDER/tab_NAME.png for each tab, and out_of_date.png: a
// Manual preview whose source was changed afterwards. The window runs over
// temporary folders, offscreen unless QT_QPA_PLATFORM says otherwise.
// Built on request: cmake --build BUILD --target korvu-ui-shots.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/manual_tab.h"
#include "ui/widgets.h"
#include "ui/ui_test_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvu-ui-shots FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  korvu::testing::IsolateUiEnvironment();
  korvu::ui::Application application(argc, argv);
  korvu::testing::UiWindow ui;
  using korvu::ui::MainWindow;
  MainWindow* window = ui.window.get();
  window->page_control()->setTabVisible(MainWindow::kReportTab, true);
  window->page_control()->setTabVisible(MainWindow::kTestTab, true);
  const char* names[] = {"simple_back", "simple_sync", "manual", "batch", "options", "report", "help", "test"};
  window->status_panel(0)->setText(QStringLiteral("panel 0"));
  int failed = 0;
  for (int i = 0; i < 8; ++i) {
    window->page_control()->setCurrentIndex(i);
    window->break_button()->setVisible(i == MainWindow::kManualTab);
    QTest::qWait(50);
    const QString path = folder + "/tab_" + names[i] + ".png";
    if (!window->grab().save(path)) {
      std::fprintf(stderr, "korvu-ui-shots: cannot write %s\n", path.toLocal8Bit().constData());
      ++failed;
    }
  }
  // A list made from another source than the one shown now.
  ui.dir.WriteFile("work/Documents/letter.odt", "letter");
  ui.dir.WriteFile("work/Pictures/cat.png", "cat");
  ui.dir.MakeDir("work/Backup");
  window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  window->break_button()->hide();
  window->SetLeftFolder(QString::fromStdString(ui.dir.Drive("work/Documents")));
  window->SetRightFolder(QString::fromStdString(ui.dir.Drive("work/Backup")));
  window->manual_tab()->preview_button->click();
  window->SetLeftFolder(QString::fromStdString(ui.dir.Drive("work/Pictures")));
  QTest::qWait(50);
  const QString path = folder + "/out_of_date.png";
  if (!window->grab().save(path)) {
    std::fprintf(stderr, "korvu-ui-shots: cannot write %s\n", path.toLocal8Bit().constData());
    ++failed;
  }
  std::printf("caption: %s\n", window->windowTitle().toLocal8Bit().constData());
  return failed == 0 ? 0 : 1;
}
