// The details view's model: the rows of the to-do list (TodoListModel) in
// columns — action, name, size and date on the left, size and date on the
// right, folder — with a filter that shows one kind of line. It holds no
// copy of the lines: each cell is read from the list when a view asks, and
// the sizes and dates from the files themselves, for the rows on screen
// only (a small cache keeps them while they are shown).
#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <string_view>
#include <vector>

#include "model/plan_summary.h"
#include "sys/fs.h"

namespace korvu::ui {

class TodoListModel;

// The small picture in front of an action: its kind and direction.
enum class ActionGlyph : uint8_t { kNone, kCopyRight, kCopyLeft, kDelete, kNewFolder, kFolder, kWarning, kNote };

struct LineAction {
  QString text;
  ActionGlyph glyph = ActionGlyph::kNone;
};

// The action of a line in state `state`, in words and as a glyph.
LineAction ActionOf(std::string_view text, int state);

class DetailsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kAction, kName, kLeftSize, kLeftDate, kRightSize, kRightDate, kFolder, kColumnCount };
  // Beside TodoListModel's roles (which data() answers for every column).
  enum Role { kGlyphRole = Qt::UserRole + 20 };

  DetailsModel(sys::Fs& fs, TodoListModel* source, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  TodoListModel* source() const { return source_; }
  model::LineFilter filter() const { return filter_; }
  void SetFilter(model::LineFilter filter);
  // The list row of a row of this model, and back (-1 when the filter
  // hides that line).
  int SourceRow(int row) const;
  int RowOfSource(int source_row) const;

 private:
  // The sizes (-1: no such file) and last-write times of a line's files.
  struct FileFacts {
    int64_t left_size = -1;
    int64_t right_size = -1;
    int64_t left_time_ns = 0;
    int64_t right_time_ns = 0;
  };
  FileFacts FactsOf(int source_row) const;
  QVariant Display(int source_row, int column) const;

  void SourceInserted(int first, int last);
  void SourceChanged(int first, int last);
  void Rebuild();

  sys::Fs& fs_;
  TodoListModel* source_;
  model::LineFilter filter_ = model::LineFilter::kAll;
  int all_rows_ = 0;            // rows of the unfiltered view the views were told of
  std::vector<uint32_t> rows_;  // list rows shown under a filter
  mutable QCache<int, FileFacts> facts_;
};

}  // namespace korvu::ui
