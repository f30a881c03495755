// The details view: the to-do list's lines in columns (DetailsModel) over
// the same TodoListModel as the list box. A click on a line's state icon
// (column Action) or the space bar steps its state exactly as in the list
// box, with the same corrections and status-bar description; the context
// menu is the list box's, acting on the lines selected here.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include "app/session.h"
#include "ui/details_model.h"

namespace korvu::ui {

class TodoListView;

class DetailsDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Side of the action glyphs, in device-independent pixels.
  static constexpr int kGlyphSize = 14;

  DetailsDelegate(const DetailsModel* model, const TodoListView* list, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Where the state icon of a row's Action cell lies.
  static QRect IconArea(const QRect& cell);

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  const DetailsModel* model_;
  const TodoListView* list_;
  QPixmap glyphs_[8];
};

class DetailsView : public QTableView {
  Q_OBJECT

 public:
  DetailsView(app::Session& session, DetailsModel* model, TodoListView* list, QWidget* parent = nullptr);

  DetailsModel* details_model() const { return model_; }
  // The list row of the current line, -1 when none.
  int CurrentSourceRow() const;
  // Makes the line of list row `source_row` current and selected, when the
  // filter shows it.
  void SelectSourceRow(int source_row);
  // Row height and column widths for the list's font.
  void ApplyFont(const QFont& font);

 signals:
  void StatesChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void LineRelease();
  size_t SelectedCount() const;
  // The list box selects the lines selected here, so that its commands act
  // on them.
  void SelectInList();

  app::Session& session_;
  DetailsModel* model_;
  TodoListView* list_;
  bool icon_clicked_ = false;
};

}  // namespace korvu::ui
