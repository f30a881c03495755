// Small controls the window is built of: the three-state check box in the
// program's order (unchecked, checked, grayed), the tab area with its tall
// tabs and its busy guard, and text conversions.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <string>
#include <string_view>

namespace korvu::ui {

inline QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string U(const QString& text) { return text.toStdString(); }

// A status-bar panel: plain text that never widens the window (a long
// text is cut at the panel's edge).
class StatusPanel : public QLabel {
  Q_OBJECT

 public:
  explicit StatusPanel(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
};

// A check box whose clicks step unchecked -> checked -> grayed -> unchecked
// when three states are allowed. State(): 0 unchecked, 1 checked, 2 grayed.
class TriStateCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TriStateCheckBox(const QString& text, QWidget* parent = nullptr);
  int State() const;
  void SetState(int state);

 protected:
  void nextCheckState() override;
};

// The tab bar of the tab area: tabs 30 pixels high; a change of tab by the
// user can be refused (while an operation runs).
class PageTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit PageTabBar(QWidget* parent = nullptr);
  // Asked before the user changes the tab; true refuses the change.
  std::function<bool()> refuse_change;

 protected:
  QSize tabSizeHint(int index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Refused() const { return refuse_change && refuse_change(); }
};

class PageControl : public QTabWidget {
  Q_OBJECT

 public:
  static constexpr int kTabHeight = 30;
  explicit PageControl(QWidget* parent = nullptr);
  PageTabBar* page_tab_bar() const { return bar_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PageTabBar* bar_;
};

}  // namespace korvu::ui
