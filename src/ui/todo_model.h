// The to-do list as a Qt model. It holds no copy of the lines: every row is
// read from the session's model::TodoList when a view asks for it.
//
// The engines append to the list (and rewrite or remove lines) without
// telling anybody; the host tells the model in batches (RepaintList, and at
// most a few times a second from PumpMessages). Between two syncs the views
// keep the row count they were last told of, so a view never sees a row
// appear without its rowsInserted.
#pragma once

#include <QAbstractListModel>

#include "model/run_results.h"
#include "model/todo_list.h"

namespace korvu::ui {

class TodoListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Roles beside Qt::DisplayRole (the text, the tab kept) and
  // Qt::CheckStateRole (unchecked, checked, partially checked).
  // kResultRole: the line's model::LineResult after the last execution;
  // kErrorRole: the report's error line of a failed line.
  enum Role { kStateRole = Qt::UserRole + 1, kResultRole, kErrorRole };

  explicit TodoListModel(model::TodoList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  model::TodoList& list() { return list_; }
  const model::TodoList& list() const { return list_; }
  // The line of a row, or null for a row the list no longer has (a line
  // removed since the last sync).
  const model::TodoLine* LineAt(int row) const;

  // Tells the views about every change since the last sync: rows appended
  // or removed at the end, and new texts and states of the rows they know.
  void SyncFromList();
  // Tells only appended or removed rows; cheap enough for every pump.
  void SyncRows();
  // One line's state or text changed (a click on its icon).
  void LineChanged(int row);
  // The list was emptied or replaced wholesale.
  void ResetFromList();

  // A click on a line's icon: its state steps 0 -> 2 -> 1 -> 0 (0 -> 1 -> 0
  // without `allow_grayed`). Both views of the list step states here.
  void StepState(int row, bool allow_grayed);

  // What became of the lines in the last execution; the views show it.
  const model::RunResults& results() const { return results_; }
  void BeginRun(size_t report_size);
  void EndRun(const std::vector<std::string>& report);

 signals:
  // An execution ended and its results are known.
  void ResultsChanged();

 private:
  model::TodoList& list_;
  model::RunResults results_;
  int rows_ = 0;  // the row count the views were last told of
};

}  // namespace korvu::ui
