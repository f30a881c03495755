/*
 * Presents the session's to-do list to Qt views without copying any line: each data() call reads
 * the list directly. rows_ holds the row count the views were last told of, and only SyncRows,
 * SyncFromList and ResetFromList change it, with the matching insert, remove or reset notices.
 * Because the list can shrink between syncs, LineAt checks both rows_ and the list's size. Run
 * results are kept by row in results_ between BeginRun and EndRun, and they are cleared whenever
 * rows are removed or the model is reset.
 */
#include "ui/todo_model.h"

#include <climits>

namespace korvu::ui {
namespace {

// A QAbstractItemModel counts rows in int; a list longer than that shows its
// first INT_MAX lines.
int ClampRows(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

TodoListModel::TodoListModel(model::TodoList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), rows_(ClampRows(list.size())) {}

// Answers with rows_ rather than the list's size, so lines appended since the last sync stay
// hidden until their rowsInserted is sent.
int TodoListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

const model::TodoLine* TodoListModel::LineAt(int row) const {
  // rows_ alone is not enough: lines removed since the last sync would still be inside rows_ but
  // past the end of the list.
  if (row < 0 || row >= rows_ || static_cast<size_t>(row) >= list_.size()) return nullptr;
  return &list_[static_cast<size_t>(row)];
}

QVariant TodoListModel::data(const QModelIndex& index, int role) const {
  const model::TodoLine* line = LineAt(index.row());
  if (line == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      // The length is passed explicitly, so the text needs no terminating zero.
      return QString::fromUtf8(line->Text.data(), static_cast<qsizetype>(line->Text.size()));
    case Qt::CheckStateRole:
      return line->State == model::kEnabled   ? Qt::Checked
             : line->State == model::kReverse ? Qt::PartiallyChecked
                                              : Qt::Unchecked;
    // The raw state byte, for code that needs more than the three check states.
    case kStateRole:
      return static_cast<int>(line->State);
    case Qt::ToolTipRole: {
      // A failed line tells why; other lines keep the list's hint.
      const std::string* error = results_.ErrorOf(static_cast<size_t>(index.row()));
      return error != nullptr ? QVariant(QString::fromStdString(*error)) : QVariant();
    }
    case kResultRole:
      // Looked up by row number, which is why the results are cleared whenever rows stop matching
      // their lines.
      return static_cast<int>(results_.At(static_cast<size_t>(index.row())));
    case kErrorRole: {
      const std::string* error = results_.ErrorOf(static_cast<size_t>(index.row()));
      return error != nullptr ? QVariant(QString::fromStdString(*error)) : QVariant();
    }
    default:
      return {};
  }
}

Qt::ItemFlags TodoListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// For example, rows_ 3 and 5 lines now gives rows 3..4 inserted; rows_ 5 and 2 lines now removes
// rows 2..4 and repaints rows 0..1.
void TodoListModel::SyncRows() {
  const int now = ClampRows(list_.size());
  if (now == rows_) return;
  // An empty list goes through a reset, which also keeps the shrink branch from emitting
  // dataChanged over index(0)..index(-1).
  if (now == 0) {
    ResetFromList();
    return;
  }
  if (now > rows_) {
    beginInsertRows(QModelIndex(), rows_, now - 1);
    rows_ = now;
    endInsertRows();
  } else {
    // Lines went away somewhere (the preview drops a folder's lines it
    // took back); the views lose the tail and repaint the rest. Results
    // by row no longer fit their lines.
    results_.Clear();
    beginRemoveRows(QModelIndex(), now, rows_ - 1);
    rows_ = now;
    endRemoveRows();
    emit dataChanged(index(0), index(rows_ - 1));
  }
}

void TodoListModel::SyncFromList() {
  const int before = rows_;
  SyncRows();
  // Only rows the views already knew need a dataChanged; freshly inserted rows are read anyway.
  // For example, before 3 and now 5 repaints rows 0..2.
  const int known = before < rows_ ? before : rows_;
  if (known > 0) emit dataChanged(index(0), index(known - 1));
}

void TodoListModel::LineChanged(int row) {
  // Rows beyond the synced count are ignored; they appear at the next sync.
  if (row < 0 || row >= rows_) return;
  const QModelIndex i = index(row);
  emit dataChanged(i, i);
}

void TodoListModel::ResetFromList() {
  beginResetModel();
  // Per-row results refer to the old lines, so they are dropped with the reset.
  results_.Clear();
  rows_ = ClampRows(list_.size());
  endResetModel();
}

void TodoListModel::StepState(int row, bool allow_grayed) {
  // Checked against the list rather than rows_, so an unsynced line can still change; LineChanged
  // then skips the notice for it.
  if (row < 0 || static_cast<size_t>(row) >= list_.size()) return;
  uint8_t& state = list_[static_cast<size_t>(row)].State;
  switch (state) {
    case model::kDisabled:
      state = allow_grayed ? model::kReverse : model::kEnabled;
      break;
    case model::kEnabled:
      state = model::kDisabled;
      break;
    // Any state other than the two above, including the grayed one, returns to enabled.
    default:
      state = model::kEnabled;
      break;
  }
  LineChanged(row);
}

void TodoListModel::BeginRun(size_t report_size) { results_.Begin(list_, report_size); }

void TodoListModel::EndRun(const std::vector<std::string>& report) {
  // The sync afterwards repaints the known rows, so their result and error roles show the new
  // outcome before ResultsChanged is emitted.
  results_.End(list_, report);
  SyncFromList();
  emit ResultsChanged();
}

}  // namespace korvu::ui
