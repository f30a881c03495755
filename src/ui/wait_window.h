// The wait window: a small pale-yellow window over the main window with two
// lines (a large main line and a small grey line under it). It never takes
// the focus or input, so Esc keeps reaching the main window while it shows.
// It is a tool window of the main window: it stays over the main window
// only, never over other programs' windows, and goes when it is minimised.
#pragma once

#include <QWidget>

class QLabel;

namespace korvu::ui {

class WaitWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = " Please WAIT ... ";
  static constexpr int kClientHeight = 56;
  static constexpr int kLeftOffset = 30;     // from the main window's left edge
  static constexpr int kTopOffset = 360;     // from the main window's top edge
  static constexpr int kWidthLess = 45;      // narrower than the main window by this

  // `owner` is the main window: the wait window's parent, and what its
  // placement is taken from.
  explicit WaitWindow(QWidget* owner);

  // A null `small_line` keeps the small line.
  void SetLines(const QString* small_line, const QString& main_line);
  QString main_line() const;
  QString small_line() const;
  // Places the window by its owner: 30 pixels right of its left edge, 360
  // below its top, as wide as the owner less 45 pixels.
  void PlaceByOwner();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* owner_;
  QLabel* main_label_;
  QLabel* small_label_;
};

}  // namespace korvu::ui
