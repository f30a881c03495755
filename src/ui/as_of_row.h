// The Restore mode's "As of" row: restore the backup as it was at a moment
// instead of its newest state. A date-and-time field, the moments at which
// the backup changed (read from the backup folder on request, so the user
// picks a real one), and the folder restored into (by default a new folder
// beside the original).
#pragma once

#include <QWidget>
#include <ctime>
#include <string>

#include "app/session.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QToolButton;

namespace korvu::ui {

class AsOfRow : public QWidget {
  Q_OBJECT

 public:
  explicit AsOfRow(QWidget* parent = nullptr);

  // Checked: the Restore preview restores as of the moment.
  bool active() const;
  std::time_t moment() const;
  void SetMoment(std::time_t at);
  // The folder restored into (drive form as typed).
  std::string into() const;
  // Proposes the folder beside `original` (the Restore mode's source)
  // until the user types one of their own.
  void ProposeInto(const std::string& original);
  // Reads the moments at which `backup` changed into the list, newest
  // first.
  void ReadMoments(app::Session& s, const std::string& backup);

  QCheckBox* as_of = nullptr;        // "As of"
  QDateTimeEdit* when = nullptr;
  QComboBox* moments = nullptr;      // the backup's changes
  QToolButton* read_moments = nullptr;
  QLineEdit* into_edit = nullptr;    // "Into"

 private:
  void MomentPicked(int index);
  std::string original_;
  bool into_typed_ = false;
};

}  // namespace korvu::ui
