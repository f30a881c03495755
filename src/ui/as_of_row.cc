/*
 * Lays out the "As of" row in a grid and keeps its fields in step with one another. Every field
 * except the checkbox starts disabled and follows the checkbox. A moment picked from the list is
 * written into the date field. Each change of the date re-proposes the Into folder from the
 * original and the moment, until the user has typed a folder of their own. ReadMoments fills the
 * list from the backup's history, and each item carries its moment in seconds as item data.
 */
#include "ui/as_of_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "preview/as_of.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

constexpr int kMomentsShown = 500;  // the newest; older ones can still be typed

QString MomentText(std::time_t at) {
  return QDateTime::fromSecsSinceEpoch(at).toString("yyyy-MM-dd HH:mm:ss");
}

}  // namespace

AsOfRow::AsOfRow(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  as_of = new QCheckBox("As of", this);
  as_of->setToolTip("Restore the backup as it was at this moment, from its kept old versions");
  when = new QDateTimeEdit(QDateTime::currentDateTime(), this);
  when->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
  when->setCalendarPopup(true);
  moments = new QComboBox(this);
  moments->setToolTip("Moments at which the backup changed");
  moments->setMinimumContentsLength(19);
  read_moments = new QToolButton(this);
  read_moments->setText("Changes");
  read_moments->setToolTip("Read the moments at which the backup (the target folder) changed");
  into_edit = new QLineEdit(this);
  into_edit->setToolTip("Folder to restore into; a new folder beside the original unless you name one");
  grid->addWidget(as_of, 0, 0);
  grid->addWidget(when, 0, 1);
  grid->addWidget(read_moments, 0, 2);
  grid->addWidget(moments, 1, 1, 1, 2);
  grid->addWidget(new QLabel("Into", this), 2, 0);
  grid->addWidget(into_edit, 2, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  connect(moments, &QComboBox::activated, this, &AsOfRow::MomentPicked);
  // textEdited fires only on user edits and not on setText, so the folders proposed by this code
  // never count as typed.
  connect(into_edit, &QLineEdit::textEdited, this, [this] { into_typed_ = true; });
  // This also runs when SetMoment sets the date, so picking a moment from the list updates the
  // proposed folder too.
  connect(when, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (!into_typed_ && !original_.empty()) into_edit->setText(Q(preview::DefaultAsOfFolder(original_, moment())));
  });
  // The checkbox starts unchecked, so these start disabled and then follow its toggled state.
  for (QWidget* w : {static_cast<QWidget*>(when), static_cast<QWidget*>(moments),
                     static_cast<QWidget*>(read_moments), static_cast<QWidget*>(into_edit)}) {
    w->setEnabled(false);
    connect(as_of, &QCheckBox::toggled, w, &QWidget::setEnabled);
  }
}

bool AsOfRow::active() const { return as_of->isChecked(); }

std::time_t AsOfRow::moment() const { return static_cast<std::time_t>(when->dateTime().toSecsSinceEpoch()); }

void AsOfRow::SetMoment(std::time_t at) { when->setDateTime(QDateTime::fromSecsSinceEpoch(at)); }

// Surrounding spaces are dropped, so a field holding only spaces gives an empty string.
std::string AsOfRow::into() const { return U(into_edit->text().trimmed()); }

void AsOfRow::ProposeInto(const std::string& original) {
  original_ = original;
  if (!into_typed_) into_edit->setText(Q(preview::DefaultAsOfFolder(original_, moment())));
}

void AsOfRow::ReadMoments(app::Session& s, const std::string& backup) {
  moments->clear();
  preview::BackupHistory history;
  if (!preview::ReadBackupHistory(s.fs, backup, &history)) {
    moments->addItem("(backup folder cannot be read)");
    return;
  }
  const std::vector<int64_t> changes = preview::ChangeMoments(history);
  int shown = 0;
  // Walks the change list from its end and stops after kMomentsShown items.
  for (auto it = changes.rbegin(); it != changes.rend() && shown < kMomentsShown; ++it, ++shown) {
    // Each change moment is divided by 1'000'000'000 to whole seconds, truncating:
    // 1'700'000'000'900'000'000 becomes 1'700'000'000.
    const std::time_t at = static_cast<std::time_t>(*it / 1'000'000'000);
    moments->addItem(MomentText(at), QVariant::fromValue<qlonglong>(at));
  }
  if (changes.empty()) moments->addItem("(no files in the backup)");
}

void AsOfRow::MomentPicked(int index) {
  const QVariant at = moments->itemData(index);
  // Placeholder items carry no data, so picking one leaves the date as it is.
  if (at.isValid()) SetMoment(static_cast<std::time_t>(at.toLongLong()));
}

}  // namespace korvu::ui
