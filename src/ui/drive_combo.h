// The drive box above each directory list of the Manual tab: a drop-down
// list (no typing) of the mapped drives, each with a drive picture and its
// display name ("LABEL (E:)"), that reports the chosen drive letter.
#pragma once

#include <QComboBox>
#include <QString>
#include <vector>

#include "sys/drive_map.h"

namespace korvu::ui {

class DriveCombo : public QComboBox {
  Q_OBJECT

 public:
  // Width of the opened list.
  static constexpr int kDropDownWidth = 175;

  explicit DriveCombo(const sys::DriveMap& drives, QWidget* parent = nullptr);

  // Rebuilds the items from the drive map: every letter whose drive type is
  // neither unknown (0) nor "no root" (1). Readiness is not tested here, so
  // a dead network drive is listed too. The drive chosen before stays
  // chosen when it is still there.
  void UpdateDrives();

  // The current drive letter (upper case), 0 when none.
  char Drive() const { return drive_; }
  // Selects the drive of a letter (either case); a letter without an item
  // changes nothing. Raises no signal.
  void SetDrive(char letter);

  // The letters of the items, in item order.
  const std::vector<char>& letters() const { return letters_; }

  // The display name of a drive: "LABEL (E:)", or the type's name when the
  // volume has no label ("Local Disk (C:)").
  static QString DisplayName(const sys::DriveMap& drives, char letter, int type);

  // Opening the list refreshes the drives first.
  void showPopup() override;

 signals:
  // The user chose a drive (also when it is the current one).
  void DriveChosen(char letter);

 private:
  void Chosen(int index);

  const sys::DriveMap& drives_;
  std::vector<char> letters_;
  int drive_item_index_ = -1;
  char drive_ = 0;
};

}  // namespace korvu::ui
