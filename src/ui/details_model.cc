/*
 * Turns the lines of the to-do list model into a seven-column table for the details view. ActionOf
 * reads a line's kind and code characters to pick the action words and glyph. Display and data
 * answer each cell on request from the source model, and FactsOf stats the files behind a line,
 * keeping the results in a cache keyed by source row. Under a filter, rows_ holds the matching
 * source rows in ascending order; under kAll, all_rows_ alone counts the rows. The constructor
 * follows the source's insert, remove, reset and change signals so the views stay in step without
 * copying any line.
 */
#include "ui/details_model.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <algorithm>

#include "model/todo_paths.h"
#include "sys/paths.h"
#include "ui/todo_delegate.h"
#include "ui/todo_model.h"

namespace korvu::ui {
namespace {

// Rows whose sizes and dates are kept: several screens of rows.
constexpr int kFactsKept = 4096;
// A change of more rows than this forgets every kept size and date.
constexpr int kForgetAllAbove = 256;

// Passes the length explicitly, so the view needs no terminating null.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// A code of '>' or '<' marks a line already carried out, which turns "Create folder" into
// "Created", "Delete" into "Deleted" and any copy into "Copied".
bool Done(std::string_view text) { return model::Code(text) == '>' || model::Code(text) == '<'; }

// The glyph's direction and the words are chosen separately: the glyph points left in the reverse
// state or for code '<', and the words come from the code alone. For example, code '*' in state
// kReverse gives "Overwrite newer" with kCopyLeft. An unknown code falls to "Update, keep old".
LineAction CopyAction(std::string_view text, int state) {
  const ActionGlyph glyph = state == model::kReverse || model::Code(text) == '<' ? ActionGlyph::kCopyLeft
                                                                                 : ActionGlyph::kCopyRight;
  switch (model::Code(text)) {
    case '-': return {QStringLiteral("Copy new"), glyph};
    case ' ': return {QStringLiteral("Update"), glyph};
    case '*': return {QStringLiteral("Overwrite newer"), glyph};
    case '=': return {QStringLiteral("Copy"), glyph};
    case '^': return {QStringLiteral("Size differs"), glyph};
    case '"': return {QStringLiteral("Content differs"), glyph};
    case '>':
    case '<': return {QStringLiteral("Copied"), glyph};
    default: return {QStringLiteral("Update, keep old"), glyph};
  }
}

// "#-" lines are errors when "ERROR" appears anywhere in them and warnings otherwise; any other
// comment line is a note.
LineAction CommentAction(std::string_view text) {
  if (StartsWith(text, "# ==")) return {QStringLiteral("Job"), ActionGlyph::kNote};
  if (StartsWith(text, "#-")) {
    const bool error = text.find("ERROR") != std::string_view::npos;
    return {error ? QStringLiteral("Error") : QStringLiteral("Warning"), ActionGlyph::kWarning};
  }
  return {QStringLiteral("Note"), ActionGlyph::kNote};
}

// The path whose file a one-sided line acts on, and whether it is a source
// (left) file: a source deletion names the source file in its right field.
bool ActsOnSource(std::string_view text) { return model::Kind(text) == '*' && model::Code(text) == '!'; }

// A negative size stands for a missing file and gives an empty cell. Other sizes get the locale's
// digit grouping, e.g. 1234567 shows as "1,234,567" in an English locale.
QString SizeText(int64_t size) { return size < 0 ? QString() : QLocale().toString(static_cast<qlonglong>(size)); }

// The size, not the time, decides whether the date is blank, because a failed stat leaves the size
// at -1 and the time at 0. Nanoseconds are truncated to milliseconds and shown in local time.
QString TimeText(int64_t size, int64_t time_ns) {
  if (size < 0) return {};
  return QDateTime::fromMSecsSinceEpoch(time_ns / 1'000'000).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

// A line of unknown kind gives empty text and ActionGlyph::kNone.
LineAction ActionOf(std::string_view text, int state) {
  switch (model::Kind(text)) {
    case '=': return {QStringLiteral("Folder"), ActionGlyph::kFolder};
    case '[': return {Done(text) ? QStringLiteral("Created") : QStringLiteral("Create folder"), ActionGlyph::kNewFolder};
    case '+': return CopyAction(text, state);
    case '*': {
      if (Done(text)) return {QStringLiteral("Deleted"), ActionGlyph::kDelete};
      // "SHRED" in the left field takes precedence over a source deletion in the wording, and both
      // use the delete glyph.
      const bool shred = model::LeftField(text).find("SHRED") != std::string_view::npos;
      const bool source = ActsOnSource(text);
      return {shred ? QStringLiteral("Shred source") : source ? QStringLiteral("Delete source") : QStringLiteral("Delete"),
              ActionGlyph::kDelete};
    }
    case '$': return {Done(text) ? QStringLiteral("Deleted folder") : QStringLiteral("Delete folder"), ActionGlyph::kDelete};
    case '#': return CommentAction(text);
    default: return {};
  }
}

// all_rows_ starts at the source's current count, so rows already present are shown without a
// reset. Each cache insert costs 1, so kFactsKept is the number of rows whose facts are kept.
DetailsModel::DetailsModel(sys::Fs& fs, TodoListModel* source, QObject* parent)
    : QAbstractTableModel(parent), fs_(fs), source_(source), all_rows_(source->rowCount()), facts_(kFactsKept) {
  connect(source_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { SourceInserted(first, last); });
  // Removals rebuild everything, because every later source row number shifts and rows_ and facts_
  // are keyed by those numbers.
  connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] { Rebuild(); });
  connect(source_, &QAbstractItemModel::modelReset, this, [this] { Rebuild(); });
  connect(source_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& top, const QModelIndex& bottom) { SourceChanged(top.row(), bottom.row()); });
}

// Under kAll this counts only the rows announced through the insert notifications or the last
// rebuild.
int DetailsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return filter_ == model::LineFilter::kAll ? all_rows_ : static_cast<int>(rows_.size());
}

int DetailsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

// Goes through rowCount, so the bounds check follows the current filter.
int DetailsModel::SourceRow(int row) const {
  if (row < 0 || row >= rowCount()) return -1;
  return filter_ == model::LineFilter::kAll ? row : static_cast<int>(rows_[static_cast<size_t>(row)]);
}

// The binary search relies on rows_ being in ascending order.
int DetailsModel::RowOfSource(int source_row) const {
  if (source_row < 0) return -1;
  if (filter_ == model::LineFilter::kAll) return source_row < all_rows_ ? source_row : -1;
  const auto found = std::lower_bound(rows_.begin(), rows_.end(), static_cast<uint32_t>(source_row));
  return found != rows_.end() && *found == static_cast<uint32_t>(source_row) ? static_cast<int>(found - rows_.begin())
                                                                              : -1;
}

// Choosing the filter already in force returns early, which avoids a model reset and the loss of
// every cached fact.
void DetailsModel::SetFilter(model::LineFilter filter) {
  if (filter == filter_) return;
  filter_ = filter;
  Rebuild();
}

// The cache is cleared because a source row number may now name a different line.
void DetailsModel::Rebuild() {
  beginResetModel();
  facts_.clear();
  all_rows_ = source_->rowCount();
  rows_.clear();
  if (filter_ != model::LineFilter::kAll) {
    rows_ = model::RowsMatching(source_->list(), filter_, static_cast<size_t>(all_rows_));
  }
  endResetModel();
}

// Under kAll the new rows are always announced at the end, starting at all_rows_ whatever `first`
// is. For example, with all_rows_ at 10 and rows 10 to 14 inserted, rows 10 to 14 are announced
// and all_rows_ becomes 15.
void DetailsModel::SourceInserted(int first, int last) {
  if (filter_ == model::LineFilter::kAll) {
    beginInsertRows(QModelIndex(), all_rows_, all_rows_ + (last - first));
    all_rows_ += last - first + 1;
    endInsertRows();
    return;
  }
  std::vector<uint32_t> added;
  for (int row = first; row <= last; ++row) {
    const model::TodoLine* line = source_->LineAt(row);
    if (line != nullptr && model::MatchesFilter(line->Text, filter_)) added.push_back(static_cast<uint32_t>(row));
  }
  all_rows_ += last - first + 1;
  // all_rows_ is already counted at this point, so it stays right even when no new line matches
  // the filter and nothing is announced.
  if (added.empty()) return;
  const int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at + static_cast<int>(added.size()) - 1);
  rows_.insert(rows_.end(), added.begin(), added.end());
  endInsertRows();
}

// When more than kForgetAllAbove rows change, the whole cache is dropped instead of removing the
// rows one by one. Under a filter the source range is mapped onto this model's rows. For example,
// rows_ = {2,5,9} with first 4 and last 9 gives top 1 and bottom 2.
void DetailsModel::SourceChanged(int first, int last) {
  if (last - first > kForgetAllAbove) {
    facts_.clear();
  } else {
    for (int row = first; row <= last; ++row) facts_.remove(row);
  }
  int top = first;
  int bottom = last;
  if (filter_ != model::LineFilter::kAll) {
    const auto lo = std::lower_bound(rows_.begin(), rows_.end(), static_cast<uint32_t>(first));
    const auto hi = std::upper_bound(rows_.begin(), rows_.end(), static_cast<uint32_t>(last));
    if (lo == hi) return;
    top = static_cast<int>(lo - rows_.begin());
    bottom = static_cast<int>(hi - rows_.begin()) - 1;
  }
  // Clamped so the signal never names a row the views were not told of.
  if (bottom >= rowCount()) bottom = rowCount() - 1;
  if (top > bottom) return;
  emit dataChanged(index(top, 0), index(bottom, kColumnCount - 1));
}

// A cache hit is returned at once. On a miss, a line whose path is empty or whose stat fails keeps
// the -1/0 defaults, and a directory's size counts as 0. Kinds other than '+', '[', '*' and '$'
// are cached with their defaults as well.
DetailsModel::FileFacts DetailsModel::FactsOf(int source_row) const {
  if (const FileFacts* kept = facts_.object(source_row)) return *kept;
  FileFacts facts;
  const model::TodoLine* line = source_->LineAt(source_row);
  const model::TodoList& list = source_->list();
  const char kind = line != nullptr ? model::Kind(line->Text) : '\0';
  auto stat = [this](const std::string& path, int64_t* size, int64_t* time) {
    sys::DirEntry entry;
    if (path.empty() || fs_.Stat(path, &entry) != 0) return;
    *size = entry.IsDirectory() ? 0 : static_cast<int64_t>(entry.size);
    *time = entry.mtime_ns;
  };
  if (kind == '+' || kind == '[') {
    stat(model::GetLeftPath(list, source_row, source_row), &facts.left_size, &facts.left_time_ns);
    stat(model::GetRightPath(list, source_row, source_row), &facts.right_size, &facts.right_time_ns);
  } else if (kind == '*' || kind == '$') {
    const std::string path = model::GetRightPath(list, source_row, source_row);
    // A source deletion's file belongs in the left columns, even though its path is read from the
    // right field.
    if (ActsOnSource(line->Text)) {
      stat(path, &facts.left_size, &facts.left_time_ns);
    } else {
      stat(path, &facts.right_size, &facts.right_time_ns);
    }
  }
  // QCache owns the new object and may evict it at any later insert, so a copy is returned rather
  // than a pointer.
  facts_.insert(source_row, new FileFacts(facts));
  return facts;
}

// Dereferences the line without a null check; data() calls it only after it has made sure the line
// exists.
QVariant DetailsModel::Display(int source_row, int column) const {
  const model::TodoLine* line = source_->LineAt(source_row);
  const std::string_view text = line->Text;
  const model::TodoList& list = source_->list();
  const char kind = model::Kind(text);
  // The file or folder the line is about: the source side for copies, new
  // folders and source deletions, the target side for other deletions.
  auto main_path = [&] {
    return kind == '+' || kind == '[' ? model::GetLeftPath(list, source_row, source_row)
                                      : model::GetRightPath(list, source_row, source_row);
  };
  switch (column) {
    case kAction:
      return ActionOf(text, line->State).text;
    case kName:
      // Comment lines show their text from the field start on; folder ('=') lines show no name and
      // put "left → right" in the Folder column instead.
      if (kind == '#') return Q(text.substr(model::FieldStart(text)));
      if (kind == '=') return QString();
      return Q(sys::ExtractFileName(main_path()));
    case kFolder:
      if (kind == '#') return QString();
      if (kind == '=') return Q(model::LeftField(text)) + QStringLiteral("  \u2192  ") + Q(model::RightField(text));
      return Q(sys::ExtractFileDir(main_path()));
    case kLeftSize:
    case kLeftDate:
    case kRightSize:
    case kRightDate: {
      if (kind == '=' || kind == '#') return QString();
      const FileFacts f = FactsOf(source_row);
      // Folder lines leave their size cells blank but still show their dates.
      const bool folder = kind == '[' || kind == '$';
      switch (column) {
        case kLeftSize: return folder ? QString() : SizeText(f.left_size);
        case kLeftDate: return TimeText(f.left_size, f.left_time_ns);
        case kRightSize: return folder ? QString() : SizeText(f.right_size);
        default: return TimeText(f.right_size, f.right_time_ns);
      }
    }
    default:
      return {};
  }
}

QVariant DetailsModel::data(const QModelIndex& index, int role) const {
  const int source_row = SourceRow(index.row());
  const model::TodoLine* line = source_->LineAt(source_row);
  if (line == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return Display(source_row, index.column());
    case Qt::TextAlignmentRole:
      return index.column() == kLeftSize || index.column() == kRightSize
                 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // The tab characters are widened to two spaces so the tooltip stays readable.
    case Qt::ToolTipRole: {
      // The line as the list writes it, and why it failed.
      QString tip = Q(line->Text).replace(QLatin1Char('\t'), QStringLiteral("  "));
      const QVariant error = source_->data(source_->index(source_row), TodoListModel::kErrorRole);
      if (error.isValid()) tip += QStringLiteral("\n") + error.toString();
      return tip;
    }
    case kGlyphRole:
      return static_cast<int>(ActionOf(line->Text, line->State).glyph);
    // These roles are forwarded to the source row, so a delegate reads them in the same way from
    // either model.
    case TodoListModel::kStateRole:
    case TodoListModel::kResultRole:
    case TodoListModel::kErrorRole:
      return source_->data(source_->index(source_row), role);
    default:
      return {};
  }
}

QVariant DetailsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The order of these titles must match the Column enum.
  static const char* const kTitles[kColumnCount] = {"Action",     "Name",       "Left size", "Left date",
                                                    "Right size", "Right date", "Folder"};
  return section >= 0 && section < kColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}

Qt::ItemFlags DetailsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The cells are never editable.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace korvu::ui
