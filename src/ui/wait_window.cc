/*
 * Builds a disabled, non-focusable tool window as a child of the main window, holding two
 * plain-text labels in fixed colours. The constructor styles both labels and places the window by
 * its owner; PlaceByOwner can be called again later to follow the owner. resizeEvent gives the
 * small line one font height at the bottom and the rest, less a 4-pixel top margin, to the main
 * line.
 */
#include "ui/wait_window.h"

#include <QLabel>

namespace korvu::ui {

WaitWindow::WaitWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowDoesNotAcceptFocus),
      owner_(owner),
      main_label_(new QLabel(this)),
      small_label_(new QLabel(this)) {
  setObjectName("WaitWindow");
  setWindowTitle(QString::fromUtf8(kCaption));
  // Showing it does not activate it, so the keyboard focus stays with the owner.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // Disabled: clicks and keys never land here.
  setEnabled(false);
  setAutoFillBackground(true);
  // The colours hold in every state, the disabled one included.
  QPalette background = palette();
  // Setting the Disabled group as well keeps the pale background even though the widget is
  // disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    background.setColor(group, QPalette::Window, QColor(255, 255, 238));
  }
  setPalette(background);
  // The small line takes the owner's font; the main line gets its own 16-pixel Arial below.
  if (owner != nullptr) setFont(owner->font());

  main_label_->setObjectName("WaitMainLine");
  // Plain text, so markup in a line is shown as it is written.
  main_label_->setTextFormat(Qt::PlainText);
  main_label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  main_label_->setWordWrap(true);
  QFont large(QStringLiteral("Arial"));
  large.setPixelSize(16);
  main_label_->setFont(large);
  main_label_->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));

  small_label_->setObjectName("WaitSmallLine");
  small_label_->setTextFormat(Qt::PlainText);
  small_label_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  small_label_->setStyleSheet(QStringLiteral("color: rgb(102, 102, 102);"));

  PlaceByOwner();
}

void WaitWindow::PlaceByOwner() {
  if (owner_ == nullptr) {
    resize(500, kClientHeight);
    return;
  }
  const QRect frame = owner_->frameGeometry();
  const int width = frame.width() - kWidthLess;
  // For example, a 600-pixel-wide owner frame gives a width of 555; the width never goes below
  // 100.
  resize(width > 100 ? width : 100, kClientHeight);
  move(frame.left() + kLeftOffset, frame.top() + kTopOffset);
}

void WaitWindow::SetLines(const QString* small_line, const QString& main_line) {
  // Only the main line is always replaced.
  if (small_line != nullptr) small_label_->setText(*small_line);
  main_label_->setText(main_line);
}

QString WaitWindow::main_line() const { return main_label_->text(); }
QString WaitWindow::small_line() const { return small_label_->text(); }

void WaitWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int small_height = small_label_->fontMetrics().height();
  // For example, a height of 56 with a 16-pixel small font puts the main line at y 4 with height
  // 36, and the small line at y 40.
  main_label_->setGeometry(0, 4, width(), height() - 4 - small_height);
  small_label_->setGeometry(2, height() - small_height, width() - 4, small_height);
}

}  // namespace korvu::ui
