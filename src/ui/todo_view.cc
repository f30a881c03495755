#include "ui/todo_view.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/dialogs.h"
#include "app/report.h"
#include "execute/selected_actions.h"
#include "ui/todo_delegate.h"
#include "ui/todo_model.h"

namespace korvu::ui {

// delegate_ is created with this view as its Qt parent.
TodoListView::TodoListView(app::Session& session, TodoListModel* model, QWidget* parent)
    : QListView(parent), session_(session), model_(model), delegate_(new TodoDelegate(model, this)) {
  setObjectName("DoListBox1");
  setModel(model);
  setItemDelegate(delegate_);
  // Uniform sizes make the view measure a single row, which is why SetScrollExtent has to schedule
  // a new layout.
  setUniformItemSizes(true);
  // Extended selection (Shift or Ctrl with a click) builds the multi-line selection that the
  // "Selected Lines" commands act on.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Texts are never edited in place; SetLineText is the only way to change them.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSpacing(0);
  // Lines are drawn black on white whatever the desktop's colour scheme.
  QPalette list_palette = palette();
  list_palette.setColor(QPalette::Base, Qt::white);
  list_palette.setColor(QPalette::Text, Qt::black);
  setPalette(list_palette);
  // The hint stays until the first release that LineRelease reports as handled.
  SetHintShown(true);
  BuildMenus();
}

void TodoListView::SetTabWidth(int pixels) {
  // resizeEvent calls this on every resize, so an unchanged width skips the repaint.
  if (pixels == delegate_->tab_width()) return;
  delegate_->SetTabWidth(pixels);
  viewport()->update();
}

void TodoListView::SetScrollExtent(int pixels) {
  delegate_->SetRowWidth(pixels);
  // The view caches the uniform row size; a new layout asks again.
  scheduleDelayedItemsLayout();
}

void TodoListView::SetHintShown(bool shown) { setToolTip(shown ? QString::fromUtf8(kHint) : QString()); }

// Selection ranges can cover the same row more than once; sorting and then unique leave each row
// once. For example, ranges 4..6 and 2..5 give 2,3,4,5,6.
std::vector<size_t> TodoListView::SelectedRows() const {
  std::vector<size_t> rows;
  if (selectionModel() == nullptr) return rows;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(static_cast<size_t>(row));
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int TodoListView::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TodoListView::SelectRow(int row) {
  // Checked against the synced row count, because the model has no index for rows it has not
  // announced.
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex target = model_->index(row);
  // ClearAndSelect drops any earlier selection, so the found line is the only one selected.
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  scrollTo(target);
}

void TodoListView::RepaintAll() {
  model_->SyncFromList();
  viewport()->update();
}

void TodoListView::SetLineText(int index, const std::string& text) {
  model::TodoList& list = model_->list();
  // Checked against the list, not the synced rows, so a line not yet shown can still be rewritten.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  list[static_cast<size_t>(index)].Text = text;
  model_->LineChanged(index);
}

void TodoListView::CycleState(int row) { model_->StepState(row, allow_grayed_); }

void TodoListView::mousePressEvent(QMouseEvent* event) {
  // Cleared on every press, so a press outside the icon never inherits an earlier icon click.
  icon_clicked_ = false;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid() &&
      TodoDelegate::IconArea(visualRect(index)).contains(event->position().toPoint())) {
    // The state steps on the press. The release, which may come over another line, only describes
    // and corrects it.
    CycleState(index.row());
    icon_clicked_ = true;
  }
  // The base class still runs, so a click on the icon also makes that line current and selected.
  QListView::mousePressEvent(event);
}

void TodoListView::mouseReleaseEvent(QMouseEvent* event) {
  // The base class runs first so that the current index and selection already reflect this click
  // when LineRelease reads them.
  QListView::mouseReleaseEvent(event);
  LineRelease();
}

void TodoListView::keyPressEvent(QKeyEvent* event) {
  icon_clicked_ = false;
  // Only an unmodified space steps a state; with modifiers the key goes to the base class.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    const int row = CurrentRow();
    if (row >= 0) {
      // Held-down repeats step nothing, but they are still consumed, so the base class never gets
      // the space key while a line is current.
      if (!event->isAutoRepeat()) {
        CycleState(row);
        icon_clicked_ = true;
      }
      event->accept();
      return;
    }
  }
  // Recorded so that only a key that actually moved the current line describes it; for example,
  // Down on the last line does nothing.
  const int before = CurrentRow();
  QListView::keyPressEvent(event);
  // Moving to another line with the keys describes it in the status bar,
  // as a click on it does.
  const bool moves = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_PageUp ||
                     event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
  if (moves && CurrentRow() != before) LineRelease();
}

void TodoListView::keyReleaseEvent(QKeyEvent* event) {
  // The space bar's state change gets the same corrections and status-bar
  // description as a click on the icon.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && icon_clicked_) {
    LineRelease();
    event->accept();
    return;
  }
  QListView::keyReleaseEvent(event);
}

void TodoListView::LineRelease() {
  // The number of selected lines is summed from the range heights; ReleaseLine refuses when
  // several are selected.
  size_t selected = 0;
  if (selectionModel() != nullptr) {
    for (const QItemSelectionRange& range : selectionModel()->selection()) selected += range.height();
  }
  // icon_clicked_ is passed before it is cleared below.
  const bool handled = ReleaseLine(session_, model_, CurrentRow(), icon_clicked_, selected);
  if (handled) SetHintShown(false);
  viewport()->update();
  // Cleared afterwards, so a later plain release is not taken for an icon click.
  icon_clicked_ = false;
  if (handled) emit StatesChanged();
}

bool ReleaseLine(app::Session& s, TodoListModel* model, int row, bool icon_clicked, size_t selected) {
  model::TodoList& list = model->list();
  // An empty list or a busy run leaves everything as it is, with no repaint.
  if (list.empty() || s.run.Busy) return false;
  const model::LineReleaseResult result = model::LineRelease(list, row, icon_clicked, selected);
  if (result.handled) {
    s.host.SetPanelColour(app::PanelColour::kRunning);
    s.host.SetStatus(0, result.panel0);
    // A line that failed in the last execution shows why.
    // (The report's time stamp in front of it is left out.)
    const std::string* error = row >= 0 ? model->results().ErrorOf(static_cast<size_t>(row)) : nullptr;
    // Cutting at "ERROR" drops the report's time stamp in front of it; a line without "ERROR" is
    // shown whole.
    const size_t error_at = error != nullptr ? error->find("ERROR") : std::string::npos;
    // Panel 1 shows the last run's error for a failed line, and the text from LineRelease
    // otherwise.
    s.host.SetStatus(1, error == nullptr ? result.panel1 : error_at == std::string::npos ? *error : error->substr(error_at));
    for (const std::string& line : result.report_lines) app::AddReportLine(s, line);
  }
  // The repaint depends on the result's flag, not on handled, so an unhandled release can still
  // repaint.
  if (result.repaint) model->SyncFromList();
  return result.handled;
}

void TodoListView::contextMenuEvent(QContextMenuEvent* event) {
  // No menu while a run is busy; the event is left unaccepted.
  if (session_.run.Busy) return;
  menu_->popup(event->globalPos());
  event->accept();
}

void TodoListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // The right-hand path column starts at 45% of the list's width.
  SetTabWidth(viewport()->width() * 45 / 100);
}

void TodoListView::MarkCurrent(bool (*command)(model::TodoList&, int)) {
  // The command may change many lines (a folder, a job, a type), so every known row is repainted
  // afterwards, whatever the command returns.
  command(model_->list(), CurrentRow());
  RepaintAll();
  emit StatesChanged();
}

void TodoListView::MarkSelected(bool (*command)(model::TodoList&, const std::vector<size_t>&)) {
  // The command gets the selected rows sorted ascending and without repeats.
  command(model_->list(), SelectedRows());
  RepaintAll();
  emit StatesChanged();
}

void TodoListView::BuildMenus() {
  menu_ = new QMenu(this);
  menu_->setObjectName("ToDoPopupMenu1");
  mark_menu_ = menu_->addMenu(QStringLiteral("  Mark Line(s)"));
  mark_menu_->setObjectName("mnMarkLines1");

  // Each entry gives an action's object name, caption and the marking command it runs.
  struct SelectedItem {
    const char* name;
    const char* caption;
    bool (*command)(model::TodoList&, const std::vector<size_t>&);
  };
  const SelectedItem selected_items[] = {
      {"mnReverseCopy1", "<< Mark Selected Lines for Reverse Copy", &model::MarkSelectedReverse},
      {"mnMarkSelEnabled1", ">> Mark Selected Lines as Enabled", &model::MarkSelectedEnabled},
      {"mnMarkSelDisabled1", "      Mark Selected Lines as Disabled", &model::MarkSelectedDisabled},
  };
  for (const SelectedItem& item : selected_items) {
    QAction* action = mark_menu_->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(item.name);
    // The function pointer is copied into the lambda, so the connection does not depend on the
    // local table.
    auto command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { MarkSelected(command); });
  }
  mark_menu_->addSeparator();

  struct CurrentItem {
    const char* name;
    const char* caption;
    bool (*command)(model::TodoList&, int);
    bool separator_before;
  };
  const CurrentItem current_items[] = {
      {"mnDirReverse1", "=   Mark All in Directory for Reverse Copy", &model::MarkDirReverse, false},
      {"mnDirEnabled1", "=   Mark All in Directory as Enabled", &model::MarkDirEnabled, false},
      {"mnDirDisabled1", "=   Mark All in Directory as Disabled", &model::MarkDirDisabled, false},
      {"mnJobEnabled1", "# =Mark All in Batch line job as Enabled", &model::MarkJobEnabled, true},
      {"mnJobDisabled1", "# =Mark All in Batch line job as Disabled", &model::MarkJobDisabled, false},
      {"mnTypeEnabled1", "     Mark Enabled All Lines of type as one selected", &model::MarkTypeEnabled, true},
      {"mnTypeDisabled1", "     Mark Disabled All Lines of type as one selected", &model::MarkTypeDisabled, false},
  };
  for (const CurrentItem& item : current_items) {
    // separator_before starts a new group: folder, job and type commands are set apart.
    if (item.separator_before) mark_menu_->addSeparator();
    QAction* action = mark_menu_->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(item.name);
    auto command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { MarkCurrent(command); });
  }

  // The file and folder actions follow the "Mark Line(s)" submenu in the top-level menu.
  BuildLineActions();
  menu_->addSeparator();
  QAction* find = menu_->addAction(QStringLiteral("Find in To-do list ...        Ctrl+F"));
  find->setObjectName("mnFindInList1");
  connect(find, &QAction::triggered, this, &TodoListView::StartFind);
}

void TodoListView::BuildLineActions() {
  // Each command acts on the session's list; the lines it disables are
  // repainted afterwards. The current line is the one the commands for a
  // single line act on.
  auto add = [this](const char* name, const char* caption, std::function<void()> command) {
    QAction* action = menu_->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, command] {
      command();
      RepaintAll();
      emit StatesChanged();
    });
  };
  app::Session& s = session_;
  menu_->addSeparator();
  add("mnOpenLeftFile1", "+ Open Left Selected File",
      [this, &s] { execute::OpenSelectedFile(s, CurrentRow(), execute::LineSide::kLeft); });
  add("mnOpenRightFile1", "+ Open Right Selected File",
      [this, &s] { execute::OpenSelectedFile(s, CurrentRow(), execute::LineSide::kRight); });
  add("mnExploreLeftDir1", "[  Explore Left  Directory",
      [this, &s] { execute::ExploreSelectedDir(s, CurrentRow(), execute::LineSide::kLeft, ExploreFallback(false)); });
  add("mnExploreRightDir1", "[  Explore Right Directory",
      [this, &s] { execute::ExploreSelectedDir(s, CurrentRow(), execute::LineSide::kRight, ExploreFallback(true)); });
  add("mnFileProperties1", "+ Files Properties", [this, &s] { execute::ShowFileProperties(s, CurrentRow()); });
  menu_->addSeparator();
  add("mnDeleteLeftSelFiles1", "+ Delete Left Selected Files ...",
      [this, &s] { execute::DeleteSelectedFiles(s, SelectedRows(), execute::LineSide::kLeft); });
  add("mnDeleteRightSelFiles1", "+ Delete Right Selected Files ...",
      [this, &s] { execute::DeleteSelectedFiles(s, SelectedRows(), execute::LineSide::kRight); });
  add("mnDeleteLeftSelDirs1", "[  Delete Left Selected Directories ...",
      [this, &s] { execute::DeleteSelectedDirs(s, SelectedRows()); });
  add("mnRenameLeftSelDir1", "[  Rename Left Selected Directory ...",
      [this, &s] { execute::RenameSelectedDir(s, CurrentRow()); });
}

void TodoListView::StartFind() {
  // The selection is cleared and the search restarted, so Find Next begins afresh.
  clearSelection();
  find_.Start();
  // find_dialog_ is a QPointer, so it is null if the dialog was destroyed; then the dialog is
  // built again.
  if (find_dialog_ == nullptr) {
    find_dialog_ = new QDialog(this);
    find_dialog_->setObjectName("FindDialog1");
    find_dialog_->setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(find_dialog_);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), find_dialog_);
    find_edit_ = new QLineEdit(find_dialog_);
    find_edit_->setObjectName("FindEdit1");
    find_edit_->setMinimumWidth(260);
    label->setBuddy(find_edit_);
    row->addWidget(label);
    row->addWidget(find_edit_, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(find_dialog_);
    QPushButton* next = buttons->addButton(QStringLiteral("&Find Next"), QDialogButtonBox::AcceptRole);
    next->setObjectName("FindNextButton1");
    next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Find Next keeps the dialog open; Cancel closes it.
    connect(next, &QPushButton::clicked, this, [this] { FindNext(find_edit_->text()); });
    connect(buttons, &QDialogButtonBox::rejected, find_dialog_, &QDialog::hide);
  }
  // Each opening shows the last text searched for, already selected so that typing replaces it.
  find_edit_->setText(QString::fromStdString(find_.FindText));
  find_edit_->selectAll();
  find_dialog_->show();
  find_dialog_->raise();
  find_dialog_->activateWindow();
  find_edit_->setFocus();
}

bool TodoListView::FindNext(const QString& text) {
  // Rows appended since the last sync are announced first, so a match among them can be selected.
  model_->SyncRows();
  const std::string wanted = text.toStdString();
  const int found = find_.Next(model_->list(), wanted);
  // A match outside the synced rows counts as nothing found.
  if (found >= 0 && found < model_->rowCount()) {
    SelectRow(found);
    setFocus();
    return true;
  }
  app::InfoBox(session_, kNoMoreFound);
  return false;
}

}  // namespace korvu::ui
