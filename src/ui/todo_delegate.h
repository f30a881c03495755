// Drawing of the to-do list: the state icon, the colours by state and by
// line kind, and the two columns split at the tab. The look is computed by
// LookOf (a plain function, tested on its own); the delegate fills, draws
// and never keeps anything per row.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <string_view>

#include "model/run_results.h"

namespace korvu::ui {

class TodoListModel;

// Fixed colours of the list (red, green, blue).
namespace todo_colours {
inline const QColor kDisabled{221, 221, 221};      // state 0 background, and the top line
inline const QColor kReverse{246, 166, 118};       // state 2 background
inline const QColor kNavy{0, 0, 128};              // "+-" text
inline const QColor kMaroon{128, 0, 0};            // "+*", "#-", "$", "*" text
inline const QColor kReverseHeader{187, 92, 0};    // "# ==" holding "<<<"
inline const QColor kHeader{64, 128, 128};         // other "# ==" lines
inline const QColor kWarning{221, 221, 119};       // "#-"
inline const QColor kNote{176, 224, 192};          // "#'"
inline const QColor kLabelCreate{197, 227, 236};   // "=[" labels
inline const QColor kLabel{227, 220, 197};         // other "=" labels
inline const QColor kComment{223, 221, 208};       // other "#" lines
inline const QColor kRightReverse{255, 255, 224};  // right column of ">>>" lines
inline const QColor kRight{233, 255, 255};         // right column of other lines
inline const QColor kDone{204, 238, 204};          // carried out in the last execution
inline const QColor kFailed{255, 190, 178};        // failed in the last execution
inline const QColor kFailedText{150, 0, 0};
inline const QColor kSkippedText{112, 112, 112};   // switched on but not carried out
}  // namespace todo_colours

// How one line is drawn.
struct LineLook {
  QColor background;
  QColor text;
  bool bold = false;
  bool italic = false;
  // The right column's background; invalid when it keeps `background`
  // (only lines whose background is the list's white get one).
  QColor right_background;
};

// The look of a line with `state` (0, 1, 2). `base` and `base_text` are the
// list's own colours (white and black), `highlight` and `highlight_text`
// those of a selected line.
LineLook LookOf(std::string_view text, int state, bool selected, const QColor& base, const QColor& base_text,
                const QColor& highlight, const QColor& highlight_text);

// The look of a line with a result of the last execution: done lines pale
// green, failed lines pale red with dark red bold text, skipped lines grey
// italic text. A selected line keeps the selection's colours.
void ApplyResult(model::LineResult result, bool selected, LineLook* look);

// The icon of a result (a green tick, a red cross, a grey skip arrow in a
// disc), `side` device-independent pixels square; null for kNone.
QPixmap ResultIcon(model::LineResult result, int side, qreal ratio);

class TodoDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Gap between the item's left edge and the icon, and between the icon and
  // the text.
  static constexpr int kOffset = 1;
  // Side of the state icons, in device-independent pixels.
  static constexpr int kIconSize = 13;

  explicit TodoDelegate(const TodoListModel* model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where the right column starts, counted from the text's start; 0 draws
  // every line in one run without its tab.
  void SetTabWidth(int pixels) { tab_width_ = pixels; }
  int tab_width() const { return tab_width_; }
  // Width every row reports (the list's horizontal scroll extent); 0 = the
  // view's width.
  void SetRowWidth(int pixels) { row_width_ = pixels; }
  // Row height for a font: the line height, at least the icon plus 2.
  static int RowHeight(const QFont& font);
  // The icon area of a row, for hit tests: from the item's left edge plus
  // kOffset, as wide as the row is high less 2.
  static QRect IconArea(const QRect& item);
  // The state icon (0 unchecked, 1 checked, 2 reverse); built once.
  const QPixmap& Icon(int state) const;
  // The icon a row shows: its result while it is switched off after an
  // execution, else its state.
  const QPixmap& RowIcon(int state, model::LineResult result) const;

 private:
  const TodoListModel* model_;
  int tab_width_ = 0;
  int row_width_ = 0;
  QPixmap icons_[3];
  QPixmap result_icons_[4];
};

}  // namespace korvu::ui
