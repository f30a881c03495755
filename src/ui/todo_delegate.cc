/*
 * Paints each to-do row: LookOf picks the colours and weight from the row's state and leading
 * characters, and ApplyResult adjusts them for the last execution's result. Then come the state or
 * result icon, the text split at its first tab into two columns, a grey top rule and a dotted
 * focus frame. The icons are drawn once in the constructor at the application's device pixel ratio
 * and reused for every row. On each paint, the line and its result are fetched from the model by
 * row index. The tab width and row width are set from outside and read on each paint and size
 * hint.
 */
#include "ui/todo_delegate.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "ui/todo_model.h"

namespace korvu::ui {
namespace {

// An empty prefix always matches.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// One state icon: a small box, empty (0), ticked (1) or with a left arrow
// (2, copy the other way).
QPixmap MakeIcon(int state, qreal ratio) {
  // Sized in device pixels and tagged with the ratio, so it paints at kIconSize logical pixels;
  // ratio 2 gives 26×26. The 0.5 offset puts the 1-pixel pen on pixel centres.
  const int side = TodoDelegate::kIconSize;
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(0.5, 0.5, side - 1, side - 1);
  p.setPen(QPen(QColor(96, 96, 96), 1));
  // A state other than 1 or 2 draws only the box.
  p.setBrush(state == 0 ? QColor(250, 250, 250) : QColor(255, 255, 255));
  p.drawRect(box);
  if (state == 1) {
    QPainterPath tick;
    tick.moveTo(2.8, 6.6);
    tick.lineTo(5.3, 9.3);
    tick.lineTo(10.2, 3.2);
    p.setPen(QPen(QColor(0, 120, 0), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else if (state == 2) {
    QPainterPath arrow;
    arrow.moveTo(2.5, 6.5);
    arrow.lineTo(7.0, 2.5);
    arrow.lineTo(7.0, 5.0);
    arrow.lineTo(10.5, 5.0);
    arrow.lineTo(10.5, 8.0);
    arrow.lineTo(7.0, 8.0);
    arrow.lineTo(7.0, 10.5);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 40, 0));
    p.drawPath(arrow);
  }
  return pixmap;
}

}  // namespace

// kNone returns before the last line, so right_background is kept; every other result clears it,
// giving the whole row one background. Selected rows keep the selection colours but still get bold
// or italic.
void ApplyResult(model::LineResult result, bool selected, LineLook* look) {
  using model::LineResult;
  switch (result) {
    case LineResult::kDone:
      if (!selected) look->background = todo_colours::kDone;
      break;
    case LineResult::kFailed:
      if (!selected) {
        look->background = todo_colours::kFailed;
        look->text = todo_colours::kFailedText;
      }
      look->bold = true;
      break;
    case LineResult::kSkipped:
      if (!selected) look->text = todo_colours::kSkippedText;
      look->italic = true;
      break;
    case LineResult::kNone:
      return;
  }
  look->right_background = QColor();
}

QPixmap ResultIcon(model::LineResult result, int side, qreal ratio) {
  using model::LineResult;
  if (result == LineResult::kNone) return {};
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor disc = result == LineResult::kDone     ? QColor(0, 140, 0)
                      : result == LineResult::kFailed ? QColor(200, 0, 0)
                                                      : QColor(128, 128, 128);
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
  p.setPen(QPen(Qt::white, side / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Marks scale with side: side 13 gives u = 1 and a pen of about 1.86.
  const double u = side / 13.0;  // the drawing is made on a 13-unit grid
  QPainterPath mark;
  if (result == LineResult::kDone) {
    mark.moveTo(3.5 * u, 6.8 * u);
    mark.lineTo(5.6 * u, 9.0 * u);
    mark.lineTo(9.6 * u, 4.2 * u);
  } else if (result == LineResult::kFailed) {
    mark.moveTo(4.2 * u, 4.2 * u);
    mark.lineTo(8.8 * u, 8.8 * u);
    mark.moveTo(8.8 * u, 4.2 * u);
    mark.lineTo(4.2 * u, 8.8 * u);
  } else {
    mark.moveTo(3.6 * u, 4.0 * u);
    mark.lineTo(6.1 * u, 6.5 * u);
    mark.lineTo(3.6 * u, 9.0 * u);
    mark.moveTo(6.9 * u, 4.0 * u);
    mark.lineTo(9.4 * u, 6.5 * u);
    mark.lineTo(6.9 * u, 9.0 * u);
  }
  p.drawPath(mark);
  return pixmap;
}

LineLook LookOf(std::string_view text, int state, bool selected, const QColor& base, const QColor& base_text,
                const QColor& highlight, const QColor& highlight_text) {
  using namespace todo_colours;
  LineLook look;
  // Background by state; a selected line keeps the selection's colours.
  if (selected) {
    look.background = highlight;
    look.text = highlight_text;
  } else {
    look.background = state == 0 ? kDisabled : state == 2 ? kReverse : base;
    look.text = base_text;
  }
  // Look by kind: the first rule that applies.
  if (StartsWith(text, "+-")) {
    if (!selected) look.text = kNavy;
  } else if (StartsWith(text, "+*")) {
    if (!selected) look.text = kMaroon;
  } else if (StartsWith(text, "# ==")) {
    if (!selected) {
      look.background = Contains(text, "<<<") ? kReverseHeader : kHeader;
      look.text = Qt::white;
    }
    look.bold = true;
  } else if (StartsWith(text, "#-")) {
    if (!selected) {
      look.background = kWarning;
      look.text = kMaroon;
    }
  } else if (StartsWith(text, "#'")) {
    if (!selected) look.background = kNote;
  } else if (StartsWith(text, "=") && !selected) {
    look.background = text.size() > 1 && text[1] == '[' ? kLabelCreate : kLabel;
    look.text = Qt::black;
  } else if (StartsWith(text, "#") && !selected) {
    look.background = kComment;
    look.text = Qt::black;
  } else if (StartsWith(text, "[")) {
    look.bold = true;
  } else if (StartsWith(text, "$")) {
    look.text = kMaroon;
    look.bold = true;
  } else if (StartsWith(text, "*")) {
    look.text = kMaroon;
  }
  // The right column gets its own background on white lines only.
  if (look.background == QColor(Qt::white)) look.right_background = Contains(text, ">>>") ? kRightReverse : kRight;
  return look;
}

TodoDelegate::TodoDelegate(const TodoListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {
  // Falls back to 1.0 when no application object exists.
  const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  for (int state = 0; state < 3; ++state) icons_[state] = MakeIcon(state, ratio);
  // Index 0 stays a null pixmap; indices 1 to 3 hold the icons for those result values.
  for (int result = 1; result < 4; ++result) {
    result_icons_[result] = ResultIcon(static_cast<model::LineResult>(result), kIconSize, ratio);
  }
}

const QPixmap& TodoDelegate::RowIcon(int state, model::LineResult result) const {
  const int r = static_cast<int>(result);
  // Only a state 0 row with a result value from 1 to 3 shows its result icon; every other row
  // shows its state icon.
  return state == 0 && r > 0 && r < 4 ? result_icons_[r] : Icon(state);
}

// An out-of-range state shows the unchecked icon.
const QPixmap& TodoDelegate::Icon(int state) const { return icons_[state >= 0 && state <= 2 ? state : 0]; }

int TodoDelegate::RowHeight(const QFont& font) {
  const int line = QFontMetrics(font).height();
  // A 12-pixel-high font gives 15 (13 + 2); an 18-pixel one gives 18.
  return line > kIconSize + 2 ? line : kIconSize + 2;
}

QRect TodoDelegate::IconArea(const QRect& item) {
  // A row 15 high at left 0 gives x 1 and width 13.
  return QRect(item.left() + kOffset, item.top(), item.height() - 2, item.height());
}

QSize TodoDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The width never drops below 1, even when row_width_ is 0.
  return QSize(row_width_ > 0 ? row_width_ : 1, RowHeight(option.font));
}

void TodoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A missing model, or a row without a line, paints nothing.
  const model::TodoLine* line = model_ != nullptr ? model_->LineAt(index.row()) : nullptr;
  if (line == nullptr) return;
  const std::string_view text = line->Text;
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const QPalette& palette = option.palette;
  LineLook look = LookOf(text, line->State, selected, palette.color(QPalette::Base), Qt::black,
                         palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText));
  const model::LineResult result = model_->results().At(static_cast<size_t>(index.row()));
  ApplyResult(result, selected, &look);
  const QRect& r = option.rect;

  painter->save();
  painter->fillRect(r, look.background);
  // The icon is centred vertically: a row 18 high puts it 2 pixels down.
  painter->drawPixmap(r.left() + kOffset, r.top() + (r.height() - kIconSize) / 2, RowIcon(line->State, result));

  QFont font = option.font;
  if (look.bold) font.setBold(true);
  if (look.italic) font.setItalic(true);
  painter->setFont(font);
  painter->setPen(look.text);
  // The text starts after offset, icon and offset, i.e. 15 pixels in.
  const int text_left = r.left() + kOffset + kIconSize + kOffset;
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const qsizetype tab = shown.indexOf(QLatin1Char('\t'));
  const QFontMetrics metrics(font);
  // Two columns need a tab width, a tab, and a left part that fits; e.g. with tab_width_ 200 and a
  // 250-pixel left part, the row is drawn in one run.
  if (tab_width_ > 0 && tab >= 0 && metrics.horizontalAdvance(shown.left(tab)) <= tab_width_) {
    painter->drawText(QRect(text_left, r.top(), tab_width_, r.height()), flags, shown.left(tab));
    const QRect right(text_left + tab_width_, r.top(), r.right() - (text_left + tab_width_) + 1, r.height());
    if (look.right_background.isValid()) painter->fillRect(right, look.right_background);
    painter->drawText(right, flags, shown.mid(tab + 1));
  } else {
    // Only the first tab is removed.
    if (tab >= 0) shown.remove(tab, 1);
    painter->drawText(QRect(text_left, r.top(), r.right() - text_left + 1, r.height()), flags, shown);
  }
  // The grey rule on each row's top edge separates the rows.
  painter->setPen(todo_colours::kDisabled);
  painter->drawLine(r.left(), r.top(), r.right(), r.top());
  if ((option.state & QStyle::State_HasFocus) != 0) {
    // The frame takes the text colour on selected rows and black otherwise, inset by 1 so it stays
    // inside the rect.
    QPen focus(selected ? look.text : QColor(Qt::black));
    focus.setStyle(Qt::DotLine);
    painter->setPen(focus);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
  }
  // Restores the pen and font, so the next item starts clean.
  painter->restore();
}

}  // namespace korvu::ui
