/*
 * Connects a folder text field to folder paths in drive form. Attach supplies a DriveMap and a
 * flag; until then the field deals in trimmed raw text. Typed text goes through
 * app::TypedFolderToDriveForm, and Show or Tidy display a folder as a POSIX path when the flag
 * asks for it and the drive map can convert it, else in drive form. UpdateTip runs on every edit
 * and adds the form not shown to the hint.
 */
#include "ui/folder_field.h"

#include <QLineEdit>

#include "app/startup.h"
#include "sys/text.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

// A text that names a folder: drive form ("X:...", "\\server...") or POSIX.
bool NamesFolder(const std::string& text) {
  // Starts with two backslashes, or has a colon as its second character.
  return (text.size() >= 2 && text[1] == ':') || text.rfind("\\\\", 0) == 0 || app::IsPosixFolderText(text);
}

}  // namespace

std::string FieldFolder(const sys::DriveMap& drives, const QString& text) {
  return app::TypedFolderToDriveForm(drives, U(text));
}

QString PosixPath(const sys::DriveMap& drives, const std::string& drive_form) {
  std::string posix;
  // An empty result means the folder has no POSIX form and the caller falls back to drive form.
  if (drive_form.empty() || !drives.ToPosix(drive_form, &posix) || posix.empty()) return {};
  return Q(posix);
}

QString FolderText(const sys::DriveMap& drives, const std::string& drive_form, bool posix) {
  if (posix) {
    const QString path = PosixPath(drives, drive_form);
    if (!path.isEmpty()) return path;
  }
  return Q(drive_form);
}

FolderField::FolderField(QLineEdit* edit, QString hint) : QObject(edit), edit_(edit), hint_(std::move(hint)) {
  connect(edit_, &QLineEdit::textChanged, this, &FolderField::UpdateTip);
  UpdateTip();
}

void FolderField::Attach(const sys::DriveMap& drives, const bool* show_posix) {
  drives_ = &drives;
  show_posix_ = show_posix;
  // UniqueConnection keeps a second Attach from connecting Tidy twice.
  connect(edit_, &QLineEdit::editingFinished, this, &FolderField::Tidy, Qt::UniqueConnection);
  UpdateTip();
}

std::string FolderField::Folder() const {
  if (drives_ == nullptr) return sys::Trim(U(edit_->text()));
  return FieldFolder(*drives_, edit_->text());
}

void FolderField::Show(const std::string& drive_form) {
  edit_->setText(drives_ == nullptr ? Q(drive_form) : FolderText(*drives_, drive_form, ShowsPosix()));
  // A long folder shows from its start on.
  edit_->setCursorPosition(0);
}

void FolderField::Tidy() {
  // Only texts that name a folder are rewritten; anything else the user typed is left alone.
  if (drives_ == nullptr || !NamesFolder(sys::Trim(U(edit_->text())))) return;
  const QString shown = FolderText(*drives_, Folder(), ShowsPosix());
  if (shown != edit_->text()) edit_->setText(shown);
}

void FolderField::UpdateTip() {
  QString other;
  if (drives_ != nullptr) {
    const std::string folder = Folder();
    const QString posix = PosixPath(*drives_, folder);
    // The form the field does not show.
    other = posix.isEmpty() || edit_->text().trimmed() == posix ? Q(folder) : posix;
    if (other == edit_->text().trimmed() || !NamesFolder(folder)) other.clear();
  }
  if (other.isEmpty()) {
    edit_->setToolTip(hint_);
  } else {
    edit_->setToolTip(hint_.isEmpty() ? other : hint_ + QStringLiteral("\n") + other);
  }
}

}  // namespace korvu::ui
