// The Manual tab's drive boxes and folder lists over a drive map whose
// letters point at temporary folders: the drives with their labels, the
// folders of a chosen drive, walking into a folder, the folder field and
// the list following each other, hidden folders, and a drive that is not
// ready.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "ui/dir_list.h"
#include "ui/drive_combo.h"
#include "ui/manual_tab.h"
#include "ui/widgets.h"
#include "ui/ui_test_support.h"

namespace korvu::ui {
namespace {

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// Chooses a drive as the user does (the item activated).
void ChooseDrive(DriveCombo* box, char letter) {
  const auto& letters = box->letters();
  const auto found = std::find(letters.begin(), letters.end(), letter);
  QVERIFY(found != letters.end());
  const int index = static_cast<int>(found - letters.begin());
  box->setCurrentIndex(index);
  emit box->activated(index);
}

int Row(const QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text() == text) return i;
  }
  return -1;
}

}  // namespace

class DirControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void DriveBoxListsDrivesWithLabels();
  void ChoosingADriveShowsItsFolders();
  void DoubleClickEntersAFolder();
  void FieldAndListFollowEachOther();
  void HiddenFoldersOnRequest();
  void DriveNotReadyIsRefused();

 private:
  std::unique_ptr<testing::UiWindow> ui_;
  FolderSide* left_ = nullptr;
  FolderSide* right_ = nullptr;
};

void DirControlsTest::init() {
  ui_ = std::make_unique<testing::UiWindow>();
  testing::TempDir& dir = ui_->dir;
  dir.MakeDir("e/alpha/inner");
  dir.MakeDir("e/beta");
  dir.MakeDir("e/.hidden");
  dir.WriteFile("e/file.txt", "not a folder");
  dir.MakeDir("f/gamma");
  // The test's mount table is empty, so the types are given.
  ui_->drives.Set('C', "/", "", sys::kDriveFixed);
  ui_->drives.Set('E', dir.Posix("e"), "alpha disk", sys::kDriveFixed);
  ui_->drives.Set('F', dir.Posix("f"), "BETA", sys::kDriveRemovable);
  // A network drive whose server is gone: still listed, never ready.
  ui_->drives.Set('N', dir.Posix("gone"), "NAS", sys::kDriveRemote);
  ui_->window->page_control()->setCurrentIndex(MainWindow::kManualTab);
  ManualTab* manual = ui_->window->manual_tab();
  left_ = manual->left;
  right_ = manual->right;
  left_->drive_box->UpdateDrives();
  right_->drive_box->UpdateDrives();
  manual->show_hidden_dirs->setChecked(false);
}

void DirControlsTest::cleanup() { ui_.reset(); }

void DirControlsTest::DriveBoxListsDrivesWithLabels() {
  QCOMPARE(Items(left_->drive_box),
           QStringList({"Local Disk (C:)", "ALPHA DISK (E:)", "BETA (F:)", "NAS (N:)"}));
  QCOMPARE(left_->drive_box->letters(), std::vector<char>({'C', 'E', 'F', 'N'}));
  // Opening the list rebuilds it from the map.
  ui_->drives.Remove('F');
  left_->drive_box->showPopup();
  left_->drive_box->hidePopup();
  QCOMPARE(Items(left_->drive_box), QStringList({"Local Disk (C:)", "ALPHA DISK (E:)", "NAS (N:)"}));
  // Setting the drive: either case; a letter without a drive changes nothing.
  left_->drive_box->SetDrive('e');
  QCOMPARE(left_->drive_box->Drive(), 'E');
  QCOMPARE(left_->drive_box->currentText(), QStringLiteral("ALPHA DISK (E:)"));
  left_->drive_box->SetDrive('Q');
  QCOMPARE(left_->drive_box->Drive(), 'E');
  QCOMPARE(left_->drive_box->currentIndex(), 1);
}

void DirControlsTest::ChoosingADriveShowsItsFolders() {
  ChooseDrive(left_->drive_box, 'E');
  QCOMPARE(left_->dir_list->Directory(), std::string("E:\\"));
  QCOMPARE(Items(left_->dir_list), QStringList({"E:\\", "alpha", "beta"}));
  QCOMPARE(left_->dir_list->currentRow(), 0);
  QCOMPARE(left_->edit->text(), QStringLiteral("E:\\"));
  // The other side is untouched.
  QVERIFY(right_->dir_list->Directory() != "E:\\");
  ChooseDrive(right_->drive_box, 'F');
  QCOMPARE(Items(right_->dir_list), QStringList({"F:\\", "gamma"}));
  QCOMPARE(right_->edit->text(), QStringLiteral("F:\\"));
}

void DirControlsTest::DoubleClickEntersAFolder() {
  ChooseDrive(left_->drive_box, 'E');
  DirList* list = left_->dir_list;
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                     list->visualItemRect(list->item(Row(list, "alpha"))).center());
  QCOMPARE(QString::fromStdString(list->Directory()), QStringLiteral("E:\\alpha"));
  QCOMPARE(Items(list), QStringList({"E:\\", "alpha", "inner"}));
  QCOMPARE(list->currentRow(), 1);
  QCOMPARE(left_->edit->text(), QStringLiteral("E:\\alpha"));
  QCOMPARE(list->GetItemPath(2), std::string("E:\\alpha\\inner"));
  // A single click opens too, here the root on the path.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
  QCOMPARE(left_->edit->text(), QStringLiteral("E:\\"));
  // Enter opens the selected folder.
  list->setCurrentRow(Row(list, "beta"));
  QTest::keyClick(list, Qt::Key_Return);
  QCOMPARE(left_->edit->text(), QStringLiteral("E:\\beta"));
  QCOMPARE(ui_->window->status_panel(0)->text(), QStringLiteral("E:\\beta"));
}

void DirControlsTest::FieldAndListFollowEachOther() {
  // Typed and confirmed with Enter: the list and the drive box follow; the
  // field keeps what was typed.
  right_->edit->clear();
  QTest::keyClicks(right_->edit, QStringLiteral("F:\\gamma\\"));
  QTest::keyClick(right_->edit, Qt::Key_Return);
  QCOMPARE(right_->dir_list->Directory(), std::string("F:\\gamma"));
  QCOMPARE(right_->drive_box->Drive(), 'F');
  QCOMPARE(right_->edit->text(), QStringLiteral("F:\\gamma\\"));
  // A folder that does not exist moves nothing.
  right_->edit->clear();
  QTest::keyClicks(right_->edit, QStringLiteral("F:\\missing"));
  QTest::keyClick(right_->edit, Qt::Key_Return);
  QCOMPARE(right_->dir_list->Directory(), std::string("F:\\gamma"));
  QCOMPARE(right_->edit->text(), QStringLiteral("F:\\missing"));
  // Once a run has made it, the list goes there; new folders show.
  ui_->dir.MakeDir("f/missing");
  ui_->dir.MakeDir("f/gamma/made");
  right_->RefreshLists();
  QCOMPARE(right_->dir_list->Directory(), std::string("F:\\missing"));
  right_->SetFolder(QStringLiteral("F:\\gamma"));
  ui_->dir.MakeDir("f/gamma/later");
  right_->RefreshLists();
  QCOMPARE(Items(right_->dir_list), QStringList({"F:\\", "gamma", "later", "made"}));
  // The window's own folder changes (here "<>") move the lists too.
  left_->SetFolder(QStringLiteral("E:\\beta"));
  right_->SetFolder(QStringLiteral("F:\\gamma"));
  QTest::mouseClick(ui_->window->manual_tab()->swap_button, Qt::LeftButton);
  QCOMPARE(left_->dir_list->Directory(), std::string("F:\\gamma"));
  QCOMPARE(left_->drive_box->Drive(), 'F');
  QCOMPARE(right_->dir_list->Directory(), std::string("E:\\beta"));
  QCOMPARE(right_->drive_box->Drive(), 'E');
}

void DirControlsTest::HiddenFoldersOnRequest() {
  QCheckBox* show = ui_->window->manual_tab()->show_hidden_dirs;
  left_->SetFolder(QStringLiteral("E:\\"));
  QCOMPARE(Items(left_->dir_list), QStringList({"E:\\", "alpha", "beta"}));
  show->setChecked(true);
  QCOMPARE(Items(left_->dir_list), QStringList({"E:\\", ".hidden", "alpha", "beta"}));
  QCOMPARE(left_->dir_list->item(1)->data(Qt::UserRole + 1).toInt(), static_cast<int>(DirList::kSpecial));
  QCOMPARE(left_->dir_list->item(2)->data(Qt::UserRole + 1).toInt(), static_cast<int>(DirList::kClosed));
  // Inside a hidden folder, switching them off goes back to the drive root.
  left_->SetFolder(QStringLiteral("E:\\.hidden"));
  QCOMPARE(left_->dir_list->Directory(), std::string("E:\\.hidden"));
  show->setChecked(false);
  QCOMPARE(left_->dir_list->Directory(), std::string("E:\\"));
  QCOMPARE(left_->edit->text(), QStringLiteral("E:\\"));
  QCOMPARE(Items(left_->dir_list), QStringList({"E:\\", "alpha", "beta"}));
}

void DirControlsTest::DriveNotReadyIsRefused() {
  left_->SetFolder(QStringLiteral("E:\\alpha"));
  testing::BoxAnswerer answerer({"OK"});
  ChooseDrive(left_->drive_box, 'N');
  QCOMPARE(answerer.seen.size(), size_t{1});
  QCOMPARE(answerer.seen[0].title, QStringLiteral("Korvu error"));
  QCOMPARE(answerer.seen[0].text.trimmed(), QStringLiteral("N:\\  drive not ready !"));
  // Back to the root of the program's drive.
  QCOMPARE(left_->dir_list->Directory(), std::string("C:\\"));
  QCOMPARE(left_->drive_box->Drive(), 'C');
  QCOMPARE(left_->edit->text(), QStringLiteral("C:\\"));
  // Setting the list to the dead drive is refused quietly.
  QVERIFY(!left_->dir_list->SetDirectory("N:\\"));
  QCOMPARE(left_->dir_list->Directory(), std::string("C:\\"));
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::DirControlsTest)
#include "dir_controls_test.moc"
