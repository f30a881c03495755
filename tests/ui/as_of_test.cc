// The Restore mode's "As of" row: the moments at which the backup changed
// are read from it, one is picked, and the preview restores the backup as
// it was then into a new folder beside the original.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "ui/as_of_row.h"
#include "ui/manual_tab.h"
#include "ui/ui_test_support.h"
#include "ui/widgets.h"

namespace korvu::ui {

class AsOfRowTest : public QObject {
  Q_OBJECT

 private slots:
  void OnlyTheRestoreModeShowsIt();
  void PickedMomentIsRestored();
};

void AsOfRowTest::OnlyTheRestoreModeShowsIt() {
  testing::UiWindow ui;
  ui.window->show();
  ManualTab* manual = ui.window->manual_tab();
  ui.window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  for (int index = 0; index < 7; ++index) {
    manual->mode_buttons->button(index)->click();
    QCOMPARE(manual->as_of_row->isVisible(), index == 6);
  }
}

// A backup with an old version of a.txt (kept beside it, dated by its own
// time) and b.txt deleted in a later run (moved into a dated folder).
void AsOfRowTest::PickedMomentIsRestored() {
  testing::UiWindow ui;
  const std::time_t old_time = 1'700'000'000;  // a.txt's first version and b.txt
  const std::time_t new_time = old_time + 86'400;
  const std::tm run = [] {
    std::tm t{};
    const std::time_t at = 1'700'000'000 + 2 * 86'400;
    localtime_r(&at, &t);
    return t;
  }();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d_%H-%M-%S]", &run);
  std::tm first{};
  localtime_r(&old_time, &first);
  char kept[64];
  std::strftime(kept, sizeof kept, "bak/a@bak@%Y-%m-%d_%H-%M-%S.txt", &first);
  ui.dir.WriteFile(kept, "old a", old_time);
  ui.dir.WriteFile("bak/a.txt", "new a", new_time);
  ui.dir.WriteFile(std::string("bak/@bak@/") + stamp + "/b.txt", "b", old_time);
  ui.dir.MakeDir("live");

  ManualTab* manual = ui.window->manual_tab();
  ui.window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  ui.window->SetLeftFolder(Q(ui.dir.Drive("live")));
  ui.window->SetRightFolder(Q(ui.dir.Drive("bak")));
  manual->mode_buttons->button(6)->click();
  manual->as_of_row->as_of->setChecked(true);
  QVERIFY(manual->as_of_row->into_edit->text().startsWith(Q(ui.dir.Drive("live") + " as of ")));
  QTest::mouseClick(manual->as_of_row->read_moments, Qt::LeftButton);
  // Newest first: the run that moved b.txt, a.txt's new version, the first.
  QCOMPARE(manual->as_of_row->moments->count(), 3);
  manual->as_of_row->moments->setCurrentIndex(1);
  emit manual->as_of_row->moments->activated(1);
  QCOMPARE(manual->as_of_row->moment(), new_time);

  const std::string into = ui.dir.Drive("restored");
  // A folder of the user's own, typed as a Linux path.
  manual->as_of_row->into_edit->selectAll();
  QTest::keyClicks(manual->as_of_row->into_edit, Q(ui.dir.Posix("restored")));
  QTest::mouseClick(manual->preview_button, Qt::LeftButton);
  QStringList copies;
  for (const model::TodoLine& line : ui.session.todo.lines()) {
    if (line.Text.rfind("+", 0) == 0) copies << Q(line.Text);
  }
  QCOMPARE(copies, (QStringList{QStringLiteral("+=a.txt\t >> a.txt"),
                                Q("+=" + ui.dir.Drive("bak") + "\\@bak@\\" + stamp + "\\b.txt\t >> b.txt")}));
  QVERIFY2(ui.session.todo[0].Text.find(" >> " + into + " ==") != std::string::npos, ui.session.todo[0].Text.c_str());
  QVERIFY(!ui.session.run.Busy);
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::AsOfRowTest)
#include "as_of_test.moc"
