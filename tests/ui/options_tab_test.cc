// The Options tab's "Exact file times" check box: it sets ExactFileTimes
// of the job the window runs, and shows the setting it was loaded with.
#include <QCheckBox>
#include <QTabBar>
#include <QTest>

#include "ui/options_tab.h"
#include "ui/ui_test_support.h"
#include "ui/widgets.h"

namespace korvu::ui {

// Each test gets a fresh window: init builds it before every slot and cleanup destroys it after,
// so clicks in one test never carry into the next.
class OptionsTabTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { ui_ = std::make_unique<testing::UiWindow>(); }
  void cleanup() { ui_.reset(); }
  void ExactFileTimesFollowsItsCheckBox();

 private:
  std::unique_ptr<testing::UiWindow> ui_;
};

void OptionsTabTest::ExactFileTimesFollowsItsCheckBox() {
  MainWindow* window = ui_->window.get();
  QTabBar* bar = window->page_control()->tabBar();
  // The tab is opened by a real mouse click at the centre of its tab rectangle, as a user would
  // open it.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(MainWindow::kOptionsTab).center());
  auto* box = window->findChild<QCheckBox*>(QStringLiteral("ExactFileTimesCBox1"));
  QVERIFY(box != nullptr);
  QCOMPARE(box->text(), QStringLiteral("Exact file times"));
  QVERIFY(!box->isChecked());
  QVERIFY(!ui_->session.job.ExactFileTimes);
  // The click lands two pixels from the box's left edge at half its height, so it hits the box
  // itself.
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(2, box->height() / 2));
  QVERIFY(box->isChecked());
  QVERIFY(ui_->session.job.ExactFileTimes);
  // A second click must clear the flag again, so the box writes both states to the job, not only
  // true.
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(2, box->height() / 2));
  QVERIFY(!ui_->session.job.ExactFileTimes);

  // A separate job with the flag set, passed to Load, must tick the box.
  model::JobSettings job;
  job.ExactFileTimes = true;
  window->options_tab()->Load(job, app::Settings());
  QVERIFY(box->isChecked());
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::OptionsTabTest)
#include "options_tab_test.moc"
