// Folder fields of the window (the Simple tabs' source and target, the
// Manual tab's sides): what they hold and how they show it. The program runs
// every folder in drive form ("C:\home\ann\Documents"); a field also takes
// a POSIX path ("/home/ann/Documents", "~/Documents") and turns it into drive
// form through the drive map. It shows its folder in drive form, or in
// POSIX form with the option "Show Linux paths", and its tooltip shows the
// other form, so that both are one glance away.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "sys/drive_map.h"

class QLineEdit;

namespace korvu::ui {

// The folder a field's text names, in drive form (trimmed; a POSIX path
// mapped; any other text as it is).
std::string FieldFolder(const sys::DriveMap& drives, const QString& text);
// The text a field shows for a folder in drive form: its POSIX path when
// `posix` is set and the folder's drive is mapped, else the folder itself.
QString FolderText(const sys::DriveMap& drives, const std::string& drive_form, bool posix);
// The POSIX path of a folder or file in drive form; empty when its drive is
// not mapped.
QString PosixPath(const sys::DriveMap& drives, const std::string& drive_form);

// Keeps one QLineEdit as a folder field (the field owns it). Until Attach,
// the field's text is taken as it is.
class FolderField : public QObject {
  Q_OBJECT

 public:
  // `hint`: the field's own tooltip, which the other form follows.
  FolderField(QLineEdit* edit, QString hint);

  // The drive map, and the option that chooses the shown form (read each
  // time; it outlives the field). When the user leaves the field, a text
  // that names a folder is shown again in the chosen form.
  void Attach(const sys::DriveMap& drives, const bool* show_posix);

  // The field's folder in drive form.
  std::string Folder() const;
  // Shows a folder given in drive form.
  void Show(const std::string& drive_form);
  // Shows the typed folder in the chosen form (a text that is no folder
  // stays as typed).
  void Tidy();

  QLineEdit* edit() const { return edit_; }

 private:
  bool ShowsPosix() const { return show_posix_ != nullptr && *show_posix_; }
  void UpdateTip();

  QLineEdit* edit_;
  QString hint_;
  const sys::DriveMap* drives_ = nullptr;
  const bool* show_posix_ = nullptr;
};

}  // namespace korvu::ui
