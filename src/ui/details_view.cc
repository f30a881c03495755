/*
 * Draws and drives the details table, whose rows stand for lines of the list box's model.
 * DetailsDelegate colours every cell from its line's kind, state and result, and paints the Action
 * column itself as state icon, action glyph and text. DetailsView maps its rows to list rows
 * through DetailsModel's SourceRow and RowOfSource. A left press on the state icon, or a plain
 * space press, steps the line's state and sets icon_clicked_. The matching release runs
 * LineRelease, which hands that flag to ReleaseLine and then clears it. Before showing the list
 * box's context menu, the view copies its own selection into the list box.
 */
#include "ui/details_view.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/todo_delegate.h"
#include "ui/todo_model.h"
#include "ui/todo_view.h"

namespace korvu::ui {
namespace {

// The glyph of an action: arrows for copies (blue to the right, brown to
// the left), a red cross for deletions, folders, a warning triangle, a note.
QPixmap MakeGlyph(ActionGlyph glyph, qreal ratio) {
  // The pixmap holds side × ratio device pixels but carries the ratio, so all drawing below is in
  // device-independent pixels on a side × side square.
  const int side = DetailsDelegate::kGlyphSize;
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  // No painter is opened for kNone, so the result stays fully transparent.
  if (glyph == ActionGlyph::kNone) return pixmap;
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Every shape is laid out on a 14-unit grid; with kGlyphSize 14, u is exactly 1 pixel.
  const double u = side / 14.0;
  auto arrow = [&](bool right, const QColor& colour) {
    QPainterPath path;
    // One path serves both directions: dir mirrors it about the centre. To the right, the shaft
    // runs from x 1.5 to 7.5 and the tip lands at 12.5; to the left, the shaft runs from 12.5 to
    // 6.5 and the tip lands at 1.5.
    const double x0 = right ? 1.5 * u : 12.5 * u;
    const double dir = right ? 1.0 : -1.0;
    path.moveTo(x0, 5.5 * u);
    path.lineTo(x0 + dir * 6.0 * u, 5.5 * u);
    path.lineTo(x0 + dir * 6.0 * u, 2.0 * u);
    path.lineTo(x0 + dir * 11.0 * u, 7.0 * u);
    path.lineTo(x0 + dir * 6.0 * u, 12.0 * u);
    path.lineTo(x0 + dir * 6.0 * u, 8.5 * u);
    path.lineTo(x0, 8.5 * u);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
  };
  auto folder = [&](const QColor& colour) {
    // The outline pen is the same brown for both folder glyphs; only the fill differs.
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(colour);
    QPainterPath path;
    path.moveTo(1.5 * u, 3.0 * u);
    path.lineTo(5.5 * u, 3.0 * u);
    path.lineTo(6.5 * u, 4.5 * u);
    path.lineTo(12.5 * u, 4.5 * u);
    path.lineTo(12.5 * u, 11.5 * u);
    path.lineTo(1.5 * u, 11.5 * u);
    path.closeSubpath();
    p.drawPath(path);
  };
  switch (glyph) {
    case ActionGlyph::kCopyRight:
      arrow(true, QColor(0, 90, 200));
      break;
    case ActionGlyph::kCopyLeft:
      arrow(false, QColor(190, 80, 0));
      break;
    case ActionGlyph::kDelete:
      // Round caps on a thick pen give the cross soft ends; the two diagonals span 3 to 11 units.
      p.setPen(QPen(QColor(200, 0, 0), 2.4 * u, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3 * u, 3 * u), QPointF(11 * u, 11 * u));
      p.drawLine(QPointF(11 * u, 3 * u), QPointF(3 * u, 11 * u));
      break;
    case ActionGlyph::kNewFolder:
      folder(QColor(250, 210, 90));
      p.setPen(QPen(QColor(0, 130, 0), 2.0 * u, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(7 * u, 6 * u), QPointF(7 * u, 10 * u));
      p.drawLine(QPointF(5 * u, 8 * u), QPointF(9 * u, 8 * u));
      break;
    case ActionGlyph::kFolder:
      folder(QColor(250, 220, 120));
      break;
    case ActionGlyph::kWarning: {
      QPainterPath triangle;
      triangle.moveTo(7 * u, 1.5 * u);
      triangle.lineTo(13 * u, 12.5 * u);
      triangle.lineTo(1 * u, 12.5 * u);
      triangle.closeSubpath();
      p.setPen(QPen(QColor(150, 100, 0), 1));
      p.setBrush(QColor(255, 200, 40));
      p.drawPath(triangle);
      p.setPen(QPen(Qt::black, 1.6 * u, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(7 * u, 5 * u), QPointF(7 * u, 8.5 * u));
      // With the 1.6-unit round pen, a single point draws the dot under the exclamation stroke.
      p.drawPoint(QPointF(7 * u, 10.8 * u));
      break;
    }
    case ActionGlyph::kNote:
      p.setPen(QPen(QColor(90, 90, 90), 1));
      p.setBrush(QColor(245, 245, 245));
      p.drawRect(QRectF(3 * u, 1.5 * u, 8 * u, 11 * u));
      p.drawLine(QPointF(4.5 * u, 5 * u), QPointF(9.5 * u, 5 * u));
      p.drawLine(QPointF(4.5 * u, 8 * u), QPointF(9.5 * u, 8 * u));
      break;
    case ActionGlyph::kNone:
      break;
  }
  return pixmap;
}

}  // namespace

DetailsDelegate::DetailsDelegate(const DetailsModel* model, const TodoListView* list, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), list_(list) {
  // With no application object yet, the pixmaps are made at ratio 1.
  const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  // Fills slots 0 to 7 by casting each index to ActionGlyph; paint indexes this array with the
  // model's kGlyphRole value.
  for (int g = 0; g < 8; ++g) glyphs_[g] = MakeGlyph(static_cast<ActionGlyph>(g), ratio);
}

// Reuses the list box delegate's geometry, so mousePressEvent hit-tests the state icon the same
// way the list box does.
QRect DetailsDelegate::IconArea(const QRect& cell) { return TodoDelegate::IconArea(cell); }

void DetailsDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // The row of this view is first mapped to its list row; with no line there, the cell keeps Qt's
  // default look.
  const model::TodoLine* line = model_->source()->LineAt(model_->SourceRow(index.row()));
  if (line == nullptr) return;
  // The colours of the list box, by kind, state and result.
  LineLook look = LookOf(line->Text, line->State, false, Qt::white, Qt::black, Qt::white, Qt::black);
  // The result comes from this model's kResultRole, and ApplyResult adjusts the kind-and-state
  // look in place.
  ApplyResult(static_cast<model::LineResult>(index.data(TodoListModel::kResultRole).toInt()), false, &look);
  option->backgroundBrush = look.background;
  option->palette.setColor(QPalette::Text, look.text);
  option->font.setBold(look.bold);
  option->font.setItalic(look.italic);
}

void DetailsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Other columns use Qt's default painting, which still calls the initStyleOption above, so they
  // get the same colours and font.
  if (index.column() != DetailsModel::kAction) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The copy is filled by initStyleOption so that text, font and background match the line before
  // drawing by hand.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const bool selected = (opt.state & QStyle::State_Selected) != 0;
  // A selected row gets the palette highlight in place of the line's own background.
  painter->fillRect(opt.rect, selected ? opt.palette.brush(QPalette::Highlight) : opt.backgroundBrush);
  const QRect& r = opt.rect;
  const int state = index.data(TodoListModel::kStateRole).toInt();
  const auto result = static_cast<model::LineResult>(index.data(TodoListModel::kResultRole).toInt());
  // Centres the icon vertically; for example, a 20-pixel row and a 16-pixel icon put its top 2
  // pixels below the cell's top.
  const int icon_top = r.top() + (r.height() - TodoDelegate::kIconSize) / 2;
  // The icon comes from the list box's own delegate, so both views show the same state pictures.
  painter->drawPixmap(r.left() + TodoDelegate::kOffset, icon_top, list_->delegate()->RowIcon(state, result));
  const int glyph = index.data(DetailsModel::kGlyphRole).toInt();
  // The glyph sits 4 pixels to the right of the state icon.
  const int glyph_left = r.left() + TodoDelegate::kOffset + TodoDelegate::kIconSize + 4;
  // Out-of-range role values fall back to pixmap 0 instead of reading past the eight slots.
  painter->drawPixmap(glyph_left, r.top() + (r.height() - kGlyphSize) / 2, glyphs_[glyph >= 0 && glyph < 8 ? glyph : 0]);
  // The text starts 4 pixels after the glyph and runs to the cell's right edge.
  const QRect text_rect(glyph_left + kGlyphSize + 4, r.top(), r.right() - (glyph_left + kGlyphSize + 4), r.height());
  // Saving and restoring keeps this cell's font and pen from leaking into the next cell painted.
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, opt.text);
  painter->restore();
}

DetailsView::DetailsView(app::Session& session, DetailsModel* model, TodoListView* list, QWidget* parent)
    : QTableView(parent), session_(session), model_(model), list_(list) {
  setObjectName("DetailsView1");
  setModel(model);
  // The delegate is parented to the view and is deleted with it.
  setItemDelegate(new DetailsDelegate(model, list, this));
  // Whole rows, several at once, with no in-place editing; SelectedCount and SelectInList rely on
  // row-shaped selections.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Per-item vertical scrolling keeps each step a whole row; horizontal scrolling is by pixel
  // because columns can be wide.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setTextElideMode(Qt::ElideMiddle);
  // Fixed row heights: a million rows cost no more than a screenful.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  // These are the same white and black that initStyleOption passes to LookOf, so the table matches
  // the list box whatever the system theme.
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);
  // Starts with the list box's font, so both views have matching row heights.
  ApplyFont(list->font());
}

void DetailsView::ApplyFont(const QFont& font) {
  setFont(font);
  // Two pixels taller than a list box row; setting both the minimum and the default keeps fixed
  // sections at this height.
  const int row = TodoDelegate::RowHeight(font) + 2;
  verticalHeader()->setMinimumSectionSize(row);
  verticalHeader()->setDefaultSectionSize(row);
  // Column widths scale with the width of a digit in this font.
  const int digit = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
  // Every column but the last gets a width; the last one stretches to fill the view. With a
  // 7-pixel digit, Name gets 182 pixels, the sizes 77 and the dates 126.
  const int widths[DetailsModel::kColumnCount - 1] = {
      TodoDelegate::kIconSize + DetailsDelegate::kGlyphSize + 14 * digit + 14,  // action
      26 * digit,                                                              // name
      11 * digit, 18 * digit, 11 * digit, 18 * digit};                         // sizes, dates
  for (int column = 0; column < DetailsModel::kColumnCount - 1; ++column) setColumnWidth(column, widths[column]);
}

int DetailsView::CurrentSourceRow() const {
  const QModelIndex current = currentIndex();
  // -1 when the view has no current index.
  return current.isValid() ? model_->SourceRow(current.row()) : -1;
}

void DetailsView::SelectSourceRow(int source_row) {
  // A negative row means the current filter hides that line; nothing changes then.
  const int row = model_->RowOfSource(source_row);
  if (row < 0) return;
  const QModelIndex target = model_->index(row, 0);
  // ClearAndSelect with Rows makes the target the only selected row as well as the current one.
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(target);
}

size_t DetailsView::SelectedCount() const {
  size_t selected = 0;
  if (selectionModel() == nullptr) return 0;
  // Adds up the heights of the selection ranges; with whole-row selection each range is a block of
  // rows.
  for (const QItemSelectionRange& range : selectionModel()->selection()) selected += range.height();
  return selected;
}

void DetailsView::mousePressEvent(QMouseEvent* event) {
  // Reset on every press, so a later release outside the icon does not count as a state step.
  icon_clicked_ = false;
  const QModelIndex index = indexAt(event->position().toPoint());
  // Only a left press inside the icon area of the Action column steps the state.
  if (event->button() == Qt::LeftButton && index.isValid() && index.column() == DetailsModel::kAction &&
      DetailsDelegate::IconArea(visualRect(index)).contains(event->position().toPoint())) {
    // StepState acts on the list model's row; allow_grayed comes from the list box so both views
    // follow the same rules.
    model_->source()->StepState(model_->SourceRow(index.row()), list_->allow_grayed());
    icon_clicked_ = true;
  }
  // The base handler still runs, so the pressed row becomes current before the release reads it.
  QTableView::mousePressEvent(event);
}

void DetailsView::mouseReleaseEvent(QMouseEvent* event) {
  // The base class finishes the selection first, so LineRelease sees the final current row and
  // selected count.
  QTableView::mouseReleaseEvent(event);
  // Every mouse release ends here, also when no step happened; icon_clicked_ then tells
  // ReleaseLine so.
  LineRelease();
}

void DetailsView::keyPressEvent(QKeyEvent* event) {
  icon_clicked_ = false;
  // Only a plain space steps a state; space with modifiers keeps its usual item-view handling.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    const int row = CurrentSourceRow();
    if (row >= 0) {
      // Repeats while the key is held are swallowed without stepping, so holding space steps once.
      if (!event->isAutoRepeat()) {
        model_->source()->StepState(row, list_->allow_grayed());
        icon_clicked_ = true;
      }
      // Accepting here, even on repeats, keeps the base class from treating space as a selection
      // toggle.
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void DetailsView::keyReleaseEvent(QKeyEvent* event) {
  // Only the release of a space press that stepped a state finishes it; auto-repeat releases are
  // ignored.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && icon_clicked_) {
    LineRelease();
    event->accept();
    return;
  }
  QTableView::keyReleaseEvent(event);
}

void DetailsView::LineRelease() {
  // ReleaseLine gets the current list row, whether a step just happened and how many rows are
  // selected, and reports whether it handled the release.
  const bool handled = ReleaseLine(session_, model_->source(), CurrentSourceRow(), icon_clicked_, SelectedCount());
  // Repaints unconditionally, since the step may have changed icons and colours.
  viewport()->update();
  icon_clicked_ = false;
  // Listeners hear of changed states only when ReleaseLine handled the release.
  if (handled) emit StatesChanged();
}

void DetailsView::SelectInList() {
  QItemSelection chosen;
  TodoListModel* source = model_->source();
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    // With filter kAll every row is its list row, so a range is copied whole.
    if (model_->filter() == model::LineFilter::kAll) {
      chosen.select(source->index(range.top()), source->index(range.bottom()));
      continue;
    }
    // Under a filter, rows are mapped one by one; for example, rows 0 to 2 shown as list rows 3, 7
    // and 9 become three one-row ranges.
    for (int row = range.top(); row <= range.bottom(); ++row) {
      const QModelIndex i = source->index(model_->SourceRow(row));
      chosen.select(i, i);
    }
  }
  QItemSelectionModel* list_selection = list_->selectionModel();
  const int current = CurrentSourceRow();
  // NoUpdate moves the list box's current line without touching its selection, which the next line
  // replaces.
  if (current >= 0) list_selection->setCurrentIndex(source->index(current), QItemSelectionModel::NoUpdate);
  list_selection->select(chosen, QItemSelectionModel::ClearAndSelect);
}

void DetailsView::contextMenuEvent(QContextMenuEvent* event) {
  // While a run is busy no menu appears and the event is left unaccepted.
  if (session_.run.Busy) return;
  SelectInList();
  // The menu belongs to the list box and acts on the lines just selected there.
  list_->context_menu()->popup(event->globalPos());
  event->accept();
}

}  // namespace korvu::ui
