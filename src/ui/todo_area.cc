/*
 * Builds the to-do panel: a bar of view buttons, filter buttons and a summary label, above a
 * stacked widget that holds the list view and the details view. The constructor ties the list
 * model's row and data signals to a single-shot timer, so a burst of changes leads to one Recount,
 * which fills the filter captions and the summary from model::CountPlan. ShowDetails and SetFilter
 * carry the current source row across a change of view or filter. An event filter on the list view
 * passes its font changes on to the details view. The session's run.Busy flag decides both whether
 * a recount waits and at what pace.
 */
#include "ui/todo_area.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/details_view.h"
#include "ui/todo_model.h"
#include "ui/todo_view.h"

namespace korvu::ui {
namespace {

// Changes to the list are counted at most this often.
constexpr int kRecountDelayMs = 100;
// While a run is busy the counts are looked at this often.
constexpr int kBusyRecountDelayMs = 1000;

// Indexed by LineFilter value, and used for both the button captions and their object names, so
// the order must follow the enum and the count must be model::kLineFilterCount.
const char* const kFilterNames[model::kLineFilterCount] = {"All", "Copies", "Deletions", "Warnings", "Conflicts"};

// The number gets the locale's digit grouping, and only exactly 1 takes the singular, e.g.
// Count(1234, "file", "files") gives "1,234 files" in an English locale, and 0 gives "0 files".
QString Count(int64_t n, const char* one, const char* many) {
  return QLocale().toString(static_cast<qlonglong>(n)) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

// One decimal in 1024-based units, e.g. 3565158 bytes shows as "3.4 MB".
QString Bytes(int64_t bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }

}  // namespace

// Parts come in a fixed order (copies, folders, deletions, warnings), and each appears only when
// its count is above 0. For example, copy_files 2, copies_unsized 1 and warnings 3 give "Copy 2
// files (… and 1 of unknown size)  ·  3 warnings".
QString PlanSummaryText(const model::PlanSummary& plan) {
  QStringList parts;
  if (plan.copy_files > 0) {
    QString copy = QStringLiteral("Copy ") + Count(plan.copy_files, "file", "files") + QStringLiteral(" (") +
                   Bytes(plan.copy_bytes);
    // Both word forms are the same. Unsized copies are mentioned only inside the copy part, so
    // they show only when copy_files is above 0.
    if (plan.copies_unsized > 0) copy += QStringLiteral(" and ") + Count(plan.copies_unsized, "of unknown size", "of unknown size");
    parts << copy + QLatin1Char(')');
  }
  if (plan.new_folders > 0) parts << QStringLiteral("create ") + Count(plan.new_folders, "folder", "folders");
  // Files and folders share one "delete" part, e.g. "delete 2 files, 1 folder"; with only one of
  // them, there is no comma.
  if (plan.delete_files > 0 || plan.delete_folders > 0) {
    QStringList deleted;
    if (plan.delete_files > 0) deleted << Count(plan.delete_files, "file", "files");
    if (plan.delete_folders > 0) deleted << Count(plan.delete_folders, "folder", "folders");
    parts << QStringLiteral("delete ") + deleted.join(QStringLiteral(", "));
  }
  if (plan.warnings > 0) parts << Count(plan.warnings, "warning", "warnings");
  // When every count is 0 this gives "Nothing to do"; Recount shows an empty label instead when
  // the list has no lines at all.
  if (parts.isEmpty()) return QStringLiteral("Nothing to do");
  return parts.join(QStringLiteral("  \u00b7  "));
}

// The enum value indexes kFilterNames, so it must be below model::kLineFilterCount; e.g. Copies
// with 1234 gives "Copies (1,234)".
QString FilterCaption(model::LineFilter filter, size_t count) {
  return QStringLiteral("%1 (%2)")
      .arg(QString::fromUtf8(kFilterNames[static_cast<int>(filter)]), QLocale().toString(static_cast<qulonglong>(count)));
}

TodoArea::TodoArea(app::Session& session, TodoListModel* model, TodoListView* list, QWidget* parent)
    : QWidget(parent),
      session_(session),
      model_(model),
      list_(list),
      details_model_(new DetailsModel(session.fs, model, this)),
      details_(nullptr) {
  setObjectName("TodoArea1");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  stack_ = new QStackedWidget(this);
  // details_ can only be built once stack_ exists, which is why it is null in the initializer
  // list.
  details_ = new DetailsView(session, details_model_, list, stack_);
  // BuildBar must run before ShowDetails, which uses views_, filter_bar_ and the view buttons.
  layout->addWidget(BuildBar());
  stack_->addWidget(list);
  stack_->addWidget(details_);
  layout->addWidget(stack_, 1);
  // The list was added first, so it is the current page here, and this reads the list's row,
  // checks "List" and hides the filters.
  ShowDetails(false);

  recount_.setSingleShot(true);
  connect(&recount_, &QTimer::timeout, this, &TodoArea::Recount);
  // An idle timer is started, and so is one that waits longer than 100 ms after a run has ended
  // (e.g. a busy-pace timer with 800 ms left is cut to 100 ms). Otherwise a running timer is left
  // alone, so a stream of changes is counted once per delay instead of being pushed back forever.
  auto later = [this] {
    // A change after a run's end is counted soon, not at the busy pace.
    if (!recount_.isActive() || (!session_.run.Busy && recount_.remainingTime() > kRecountDelayMs)) {
      recount_.start(kRecountDelayMs);
    }
  };
  connect(model_, &QAbstractItemModel::rowsInserted, this, later);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, later);
  connect(model_, &QAbstractItemModel::modelReset, this, later);
  connect(model_, &QAbstractItemModel::dataChanged, this, later);
  // The details view follows the list box's font.
  list_->installEventFilter(this);
  // The first fill; while a run is busy it only arms the 1000 ms timer.
  Recount();
}

QWidget* TodoArea::BuildBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName("TodoBar1");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Every button is checkable, and each QButtonGroup is exclusive by default, so one button per
  // group is checked at a time.
  auto button = [bar](const QString& text, const char* name) {
    auto* b = new QToolButton(bar);
    b->setText(text);
    b->setObjectName(QString::fromUtf8(name));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };
  views_ = new QButtonGroup(bar);
  QToolButton* list_button = button(QStringLiteral("List"), "ListViewButton1");
  list_button->setToolTip(QStringLiteral("The to-do list as it is written"));
  QToolButton* details_button = button(QStringLiteral("Details"), "DetailsViewButton1");
  details_button->setToolTip(QStringLiteral("The to-do list in columns, with filters"));
  // Ids 0 and 1 are what ShowDetails and view_button use for the list and the details view.
  views_->addButton(list_button, 0);
  views_->addButton(details_button, 1);
  row->addWidget(list_button);
  row->addWidget(details_button);
  // idClicked comes from clicks only, so ShowDetails calling setChecked does not loop back here.
  connect(views_, &QButtonGroup::idClicked, this, [this](int id) { ShowDetails(id == 1); });

  filter_bar_ = new QWidget(bar);
  auto* filter_row = new QHBoxLayout(filter_bar_);
  filter_row->setContentsMargins(12, 0, 0, 0);
  filter_row->setSpacing(1);
  filters_ = new QButtonGroup(filter_bar_);
  // Each button's id is its LineFilter value, and its object name is built from the table, e.g.
  // "FilterCopiesButton1".
  for (int f = 0; f < model::kLineFilterCount; ++f) {
    const std::string name = std::string("Filter") + kFilterNames[f] + "Button1";
    QToolButton* b = button(QString::fromUtf8(kFilterNames[f]), name.c_str());
    // The helper parents buttons to the outer bar; moving them under filter_bar_ lets hiding that
    // bar hide them too.
    b->setParent(filter_bar_);
    filters_->addButton(b, f);
    filter_row->addWidget(b);
  }
  filters_->button(0)->setChecked(true);
  connect(filters_, &QButtonGroup::idClicked, this,
          [this](int id) { SetFilter(static_cast<model::LineFilter>(id)); });
  row->addWidget(filter_bar_);
  row->addStretch(1);

  summary_ = new QLabel(bar);
  summary_->setObjectName("PlanSummary1");
  summary_->setTextFormat(Qt::PlainText);
  summary_->setToolTip(QStringLiteral("What Execute does with the lines switched on now"));
  row->addWidget(summary_);
  return bar;
}

QAbstractButton* TodoArea::view_button(bool details) const { return views_->button(details ? 1 : 0); }

QAbstractButton* TodoArea::filter_button(model::LineFilter filter) const {
  return filters_->button(static_cast<int>(filter));
}

bool TodoArea::details_shown() const { return stack_->currentWidget() == details_; }

// The row is read from the view shown before the switch and selected in the new one; -1 (no
// current line) selects nothing.
void TodoArea::ShowDetails(bool details) {
  // The current line stays current across the switch.
  const int current = details_shown() ? details_->CurrentSourceRow() : list_->CurrentRow();
  stack_->setCurrentWidget(details ? static_cast<QWidget*>(details_) : list_);
  // Programmatic calls keep the checked button in step with the shown page.
  views_->button(details ? 1 : 0)->setChecked(true);
  filter_bar_->setVisible(details);
  if (current >= 0) {
    if (details) {
      details_->SelectSourceRow(current);
    } else {
      list_->SelectRow(current);
    }
  }
}

// The button is checked here for calls that come from code, and the current row is taken before
// the model refilters, so it can be selected again afterwards.
void TodoArea::SetFilter(model::LineFilter filter) {
  filters_->button(static_cast<int>(filter))->setChecked(true);
  const int current = details_->CurrentSourceRow();
  details_model_->SetFilter(filter);
  if (current >= 0) details_->SelectSourceRow(current);
}

void TodoArea::Recount() {
  // A direct call cancels a pending timed one.
  recount_.stop();
  // A running preview or execution changes the list all the time: the
  // counts wait for its end.
  if (session_.run.Busy) {
    // While busy it only re-arms at the slow pace, and keeps polling until Busy clears.
    recount_.start(kBusyRecountDelayMs);
    return;
  }
  model::FilterCounts counts;
  model::PlanSummary plan;
  model::CountPlan(model_->list(), &counts, &plan);
  for (int f = 0; f < model::kLineFilterCount; ++f) {
    filters_->button(f)->setText(FilterCaption(static_cast<model::LineFilter>(f), counts[f]));
  }
  summary_->setText(model_->list().empty() ? QString() : PlanSummaryText(plan));
}

bool TodoArea::eventFilter(QObject* watched, QEvent* event) {
  // After passing the font on, the event still goes to the default handling.
  if (watched == list_ && event->type() == QEvent::FontChange) details_->ApplyFont(list_->font());
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvu::ui
