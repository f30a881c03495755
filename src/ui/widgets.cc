/*
 * Implements the small window controls: a status label whose width hint is one pixel, a check box
 * that cycles unchecked, checked, grayed, and a tab widget that can refuse a change of tab.
 * PageControl installs its own PageTabBar in its constructor. The bar raises every tab to at least
 * kTabHeight and swallows clicks on other tabs, wheel turns and Left/Right keys while its
 * refuse_change callback returns true. PageControl asks the same callback for Ctrl+Tab,
 * Ctrl+Shift+Tab and Ctrl+PageUp/PageDown, which arrive at the tab widget rather than at the bar.
 */
#include "ui/widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace korvu::ui {

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The width of 1 with the label's own height lets the layout shrink the panel horizontally to
// nothing while it stays one text line tall.
QSize StatusPanel::sizeHint() const { return QSize(1, QLabel::sizeHint().height()); }

QSize StatusPanel::minimumSizeHint() const { return QSize(1, QLabel::minimumSizeHint().height()); }

TriStateCheckBox::TriStateCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setTristate(true);
}

// Maps Qt's states to the program's numbering, where grayed is 2 rather than the middle value. Any
// other state reads as 0.
int TriStateCheckBox::State() const {
  switch (checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

void TriStateCheckBox::SetState(int state) {
  // Any value other than 1 or 2, such as 3 or -1, gives unchecked.
  setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void TriStateCheckBox::nextCheckState() {
  if (!isTristate()) {
    QCheckBox::nextCheckState();
    return;
  }
  // Steps 0→1→2→0. For example, grayed (2) gives (2+1)%3 = 0, unchecked. Qt's own order would go
  // unchecked, grayed, checked.
  SetState((State() + 1) % 3);
}

PageTabBar::PageTabBar(QWidget* parent) : QTabBar(parent) {}

QSize PageTabBar::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  // Only raises short tabs to kTabHeight (30). A taller hint is kept as it is.
  if (size.height() < PageControl::kTabHeight) size.setHeight(PageControl::kTabHeight);
  return size;
}

void PageTabBar::mousePressEvent(QMouseEvent* event) {
  const int index = tabAt(event->position().toPoint());
  // Only a press on another tab is refused. A press on empty space (index -1) or on the current
  // tab still reaches QTabBar.
  if (index >= 0 && index != currentIndex() && Refused()) {
    event->accept();
    return;
  }
  QTabBar::mousePressEvent(event);
}

void PageTabBar::wheelEvent(QWheelEvent* event) {
  if (Refused()) {
    event->accept();
    return;
  }
  QTabBar::wheelEvent(event);
}

void PageTabBar::keyPressEvent(QKeyEvent* event) {
  // Only Left and Right are checked here. Every other key passes through even while refusal is on.
  if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && Refused()) {
    event->accept();
    return;
  }
  QTabBar::keyPressEvent(event);
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent), bar_(new PageTabBar(this)) {
  setTabBar(bar_);
}

void PageControl::keyPressEvent(QKeyEvent* event) {
  const bool switches = (event->modifiers() & Qt::ControlModifier) &&
                        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
                         event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown);
  // An empty refuse_change refuses nothing.
  if (switches && bar_->refuse_change && bar_->refuse_change()) {
    event->accept();
    return;
  }
  QTabWidget::keyPressEvent(event);
}

}  // namespace korvu::ui
