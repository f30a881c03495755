/*
 * Fills a non-editable combo box with the drives of a DriveMap and keeps letters_ parallel to the
 * items, item i standing for letters_[i]. UpdateDrives rebuilds both with signals blocked, then
 * restores the previous drive by letter or, failing that, by its old position. SetDrive moves the
 * selection silently. Chosen, connected to activated, records the choice and emits DriveChosen.
 * Every popup runs UpdateDrives first, so the list is fresh when opened.
 */
#include "ui/drive_combo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalBlocker>
#include <QStyle>

#include "ui/widgets.h"

namespace korvu::ui {
namespace {

QIcon DriveIcon(const QStyle* style, int type) {
  switch (type) {
    case sys::kDriveRemovable:
      return style->standardIcon(QStyle::SP_DriveFDIcon);
    case sys::kDriveRemote:
      return style->standardIcon(QStyle::SP_DriveNetIcon);
    case sys::kDriveCdRom:
      return style->standardIcon(QStyle::SP_DriveCDIcon);
    default:
      return style->standardIcon(QStyle::SP_DriveHDIcon);
  }
}

const char* TypeName(int type) {
  switch (type) {
    case sys::kDriveRemovable:
      return "Removable Disk";
    case sys::kDriveRemote:
      return "Network Drive";
    case sys::kDriveCdRom:
      return "CD Drive";
    case sys::kDriveRamDisk:
      return "RAM Disk";
    default:
      return "Local Disk";
  }
}

}  // namespace

DriveCombo::DriveCombo(const sys::DriveMap& drives, QWidget* parent) : QComboBox(parent), drives_(drives) {
  setEditable(false);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(8);
  setIconSize(QSize(16, 16));
  view()->setMinimumWidth(kDropDownWidth);
  connect(this, &QComboBox::activated, this, &DriveCombo::Chosen);
  UpdateDrives();
}

QString DriveCombo::DisplayName(const sys::DriveMap& drives, char letter, int type) {
  const std::string label = drives.VolumeLabel(letter);
  // A volume without a label is named by its drive type.
  const QString name = label.empty() ? QString::fromLatin1(TypeName(type)) : Q(label);
  return name + QStringLiteral(" (") + QChar::fromLatin1(letter) + QStringLiteral(":)");
}

void DriveCombo::UpdateDrives() {
  // Remembers the item position, used below when the old letter is gone.
  if (currentIndex() >= 0) drive_item_index_ = currentIndex();
  const char keep = drive_;
  // Blocking signals keeps clear, addItem and setCurrentIndex from firing activated or
  // index-change signals during the rebuild.
  QSignalBlocker block(this);
  clear();
  letters_.clear();
  for (const sys::Drive& drive : drives_.drives()) {
    const int type = drives_.TypeCode(drive.letter);
    if (type == sys::kDriveUnknown || type == sys::kDriveNoRoot) continue;
    addItem(DriveIcon(style(), type), DisplayName(drives_, drive.letter, type));
    letters_.push_back(drive.letter);
  }
  // drive_ is zeroed so SetDrive searches the new items instead of taking its same-letter
  // shortcut.
  drive_ = 0;
  if (keep != 0) SetDrive(keep);
  // When the old letter has vanished, the letter now at the old position is taken; if E: was item
  // 2 and is gone, the next drive moves into slot 2.
  if (drive_ == 0 && drive_item_index_ >= 0 && drive_item_index_ < static_cast<int>(letters_.size())) {
    SetDrive(letters_[drive_item_index_]);
  }
  // With no drive found the box shows no selection.
  if (drive_ == 0) setCurrentIndex(-1);
}

void DriveCombo::SetDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  QSignalBlocker block(this);
  // Choosing the current drive again only reselects its remembered item, or item 0 when that
  // position is no longer valid.
  if (letter == drive_ && drive_ != 0) {
    setCurrentIndex(drive_item_index_ >= 0 && drive_item_index_ < count() ? drive_item_index_ : 0);
    return;
  }
  for (size_t i = 0; i < letters_.size(); ++i) {
    if (letters_[i] != letter) continue;
    drive_item_index_ = static_cast<int>(i);
    drive_ = letter;
    setCurrentIndex(drive_item_index_);
    return;
  }
}

void DriveCombo::showPopup() {
  UpdateDrives();
  QComboBox::showPopup();
}

void DriveCombo::Chosen(int index) {
  // A negative index, as activated can give with no item, is ignored.
  if (index < 0 || index >= static_cast<int>(letters_.size())) return;
  drive_item_index_ = index;
  SetDrive(letters_[index]);
  emit DriveChosen(letters_[index]);
}

}  // namespace korvu::ui
