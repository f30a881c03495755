/*
 * Builds the Batch tab: a batch file list with command buttons on the left, a plain-text editor
 * for the batch list on the right, and a popup menu of file commands. The constructor only builds
 * widgets. Connect must run before any handler, because it stores window_, which every handler
 * dereferences. The editor and the window's batch_state().editor.lines are kept in step by two
 * methods. EditorToState runs before preview, run and save, and StateToEditor runs after them.
 * `files` holds the listed batch file names and the selected one; batch::FollowCurrentBatch
 * refreshes it and StateToFileList shows it.
 */
#include "ui/batch_tab.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/drives_report.h"
#include "batch/batch_commands.h"
#include "batch/usage_log.h"
#include "sys/paths.h"
#include "sys/utf.h"
#include "ui/qt_host.h"
#include "ui/todo_model.h"
#include "ui/todo_view.h"
#include "ui/widgets.h"
#include "ui/window_services.h"

namespace korvu::ui {

BatchTab::BatchTab(QWidget* parent) : QWidget(parent) {
  setObjectName("BatchTab");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("Splitter2");
  splitter->setChildrenCollapsible(false);
  outer->addWidget(splitter);

  auto* left = new QWidget(splitter);
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->setSpacing(3);
  file_list = new QListWidget(left);
  file_list->setObjectName("BALFileListBox1");
  file_list->setToolTip(QStringLiteral("Click to open, Right-click=Menu"));
  file_list->setContextMenuPolicy(Qt::CustomContextMenu);
  left_layout->addWidget(file_list, 1);

  // Each button is created with `left` as its parent, so Qt deletes it together with that widget.
  // Captions and hints are read as UTF-8.
  const auto button = [left](const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), left);
    b->setObjectName(name);
    b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  new_button = button("NewBatchButton1", "&New", "New (clear) batch list");
  // PopBalButton1Click opens the menu above this button, so that the menu rises from it.
  menu_button = button("PopBalButton1", "\u25B2", "Batch file menu");
  menu_button->setFixedWidth(28);
  save_button = button("SaveBatchButton1", "&Save..", "Save batch list");
  load_button = button("LoadBatchButton1", "&Load..", "Load batch list(s)");
  preview_button = button("MakeBatchListBtn1", "Preview &B", "Make to-do list from batch");
  execute_button = button("ExecBatchListBtn1", "&Execute B", "Process files in the to-do list");
  run_button = button("BatchRunBtn1", "Batch &Run", "Make preview + Execute batch line by line");
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  auto* first_row = new QHBoxLayout;
  first_row->setSpacing(3);
  first_row->addWidget(new_button, 1);
  first_row->addWidget(menu_button);
  grid->addLayout(first_row, 0, 0);
  grid->addWidget(save_button, 0, 1);
  grid->addWidget(load_button, 1, 0);
  grid->addWidget(preview_button, 1, 1);
  grid->addWidget(execute_button, 2, 0);
  grid->addWidget(run_button, 2, 1);
  left_layout->addLayout(grid);

  editor = new QPlainTextEdit(splitter);
  editor->setObjectName("BatchMemo1");
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor->setTabChangesFocus(false);
  editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor->setToolTip(QStringLiteral("Batch list"));

  file_menu = new QMenu(this);
  file_menu->setObjectName("BalPopupMenu1");
  const auto item = [this](const char* name, const char* caption) {
    QAction* action = file_menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    return action;
  };
  usage_details_action = item("mnUsageDetailsList1", "LIST jobs Usage details");
  due_interval_action = item("mnSetDueInterval1", "Set job due Interval ...");
  run_overdue_action = item("mnRunOverdueJobs1", "RUN Overdue jobs ...");
  file_menu->addSeparator();
  delete_action = item("mnDeleteBatchFile1", "Delete Batch job file ...");
  explore_action = item("mnOpenBALdirectory1", "Explore Batch file directory");
  drives_action = item("mnDrivesProperties2", "Drives Properties");
  file_menu->addSeparator();
  settings_to_manual_action = item("mnSettings2Manual1", "Settings copy to Manual on/off");
  // The check mark is reloaded from batch_state each time the menu opens.
  settings_to_manual_action->setCheckable(true);

  splitter->addWidget(left);
  splitter->addWidget(editor);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  left->setMinimumWidth(160);
  // These are only the starting widths; the left side cannot collapse and keeps at least 160
  // pixels.
  splitter->setSizes({220, 700});
}

// ---- Commands.

void BatchTab::Connect(WindowServices& window) {
  window_ = &window;
  // The lambdas below capture the session by reference, so the session must outlive these
  // connections.
  app::Session& s = window.session();
  connect(new_button, &QPushButton::clicked, this, [this] { NewBatchButton1Click(true); });
  connect(load_button, &QPushButton::clicked, this, &BatchTab::LoadBatchButton1Click);
  connect(save_button, &QPushButton::clicked, this, &BatchTab::SaveBatchButton1Click);
  connect(preview_button, &QPushButton::clicked, this, &BatchTab::MakeBatchListBtn1Click);
  connect(execute_button, &QPushButton::clicked, this, &BatchTab::ExecBatchListBtn1Click);
  connect(run_button, &QPushButton::clicked, this, &BatchTab::BatchRunBtn1Click);
  // The editor and file list are refreshed only when OpenListedBatch succeeds; on failure the tab
  // stays as it was.
  connect(file_list, &QListWidget::itemClicked, this, [this, &s](QListWidgetItem* item) {
    if (item == nullptr) return;
    if (batch::OpenListedBatch(s, window_->batch_state(), U(item->text()))) {
      files.selected = U(item->text());
      batch::FollowCurrentBatch(s, &files);
      window_->ClearListButton1Click(false);
      StateToEditor();
      StateToFileList();
    }
  });
  connect(menu_button, &QPushButton::clicked, this, &BatchTab::PopBalButton1Click);
  connect(file_list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { OpenBatchFileMenu(file_list->viewport()->mapToGlobal(pos)); });
  connect(usage_details_action, &QAction::triggered, this, &BatchTab::mnUsageDetailsList1Click);
  connect(due_interval_action, &QAction::triggered, this, &BatchTab::mnSetDueInterval1Click);
  connect(run_overdue_action, &QAction::triggered, this, &BatchTab::mnRunOverdueJobs1Click);
  connect(delete_action, &QAction::triggered, this, &BatchTab::mnDeleteBatchFile1Click);
  connect(explore_action, &QAction::triggered, this, &BatchTab::mnOpenBALdirectory1Click);
  // Drive properties are not listed while a run is busy.
  connect(drives_action, &QAction::triggered, this, [&s] {
    if (!s.run.Busy) app::ListReadyDrives(s);
  });
  connect(settings_to_manual_action, &QAction::triggered, this, &BatchTab::mnSettings2Manual1Click);
  // textChanged also fires for setPlainText. loading_editor_ filters out those programmatic loads,
  // so only typing marks the list as modified.
  connect(editor, &QPlainTextEdit::textChanged, this, [this] {
    if (loading_editor_) return;
    window_->batch_state().editor.modified = true;
    UpdateEditorLook();
  });
}

void BatchTab::EditorToState() {
  const QString text = editor->toPlainText();
  std::vector<std::string> lines;
  // An empty editor gives no lines at all, not one empty line. Otherwise a trailing newline yields
  // a final empty line: "a\nb\n" becomes {"a", "b", ""}.
  if (!text.isEmpty()) {
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(U(line));
  }
  window_->batch_state().editor.lines = std::move(lines);
}

void BatchTab::StateToEditor() {
  const std::vector<std::string>& lines = window_->batch_state().editor.lines;
  std::string text;
  // Joins the lines with '\n' and adds no newline at the end, so {"a", "b"} becomes "a\nb". A
  // state of {""} shows as empty and reads back as {}.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  loading_editor_ = true;
  // The text is replaced only when it differs, so an unchanged list keeps its cursor and undo
  // history.
  if (U(editor->toPlainText()) != text) editor->setPlainText(Q(text));
  loading_editor_ = false;
  // Refreshes the look even when the text is unchanged, because the batch layer may have changed
  // the modified flag.
  UpdateEditorLook();
}

void BatchTab::StateToFileList() {
  file_list->clear();
  for (const std::string& name : files.names) {
    auto* item = new QListWidgetItem(Q(name), file_list);
    // Names are matched to the selection without regard to case. The first selected item then
    // becomes the current one.
    if (sys::EqualsNoCase(name, files.selected)) item->setSelected(true);
  }
  const QList<QListWidgetItem*> selected = file_list->selectedItems();
  if (!selected.isEmpty()) file_list->setCurrentItem(selected.front());
}

void BatchTab::UpdateEditorLook() {
  const bool modified = window_->batch_state().editor.modified;
  QPalette palette = editor->palette();
  // A modified list gets the tooltip background, a bold Save button and no tooltip, as a sign that
  // it is unsaved.
  palette.setColor(QPalette::Base, modified ? QApplication::palette().color(QPalette::ToolTipBase)
                                            : QApplication::palette().color(QPalette::Base));
  editor->setPalette(palette);
  QFont bold = save_button->font();
  bold.setBold(modified);
  save_button->setFont(bold);
  editor->setToolTip(modified ? QString() : QStringLiteral("Batch list"));
}

void BatchTab::NewBatchButton1Click(bool focus_editor) {
  if (!batch::NewBatch(window_->session(), window_->batch_state())) return;
  batch::FollowCurrentBatch(window_->session(), &files);
  window_->ClearListButton1Click(false);
  StateToEditor();
  StateToFileList();
  if (focus_editor) editor->setFocus();
}

void BatchTab::LoadBatchButton1Click() {
  app::Session& s = window_->session();
  // While a run is busy, nothing is loaded; the user is asked about the running job instead.
  if (s.run.Busy) {
    app::BusyQuestion(s);
    return;
  }
  std::string dir_posix;
  s.drives.ToPosix(s.locations.BatchDir, &dir_posix);
  const QStringList chosen = QFileDialog::getOpenFileNames(window_->frame(), QStringLiteral("Load batch list(s)"),
                                                           Q(dir_posix), QStringLiteral("Backup list files (*.bal)"));
  std::vector<std::string> chosen_files;
  // Dialog paths are converted back to drive form. A cancelled dialog passes an empty list, and
  // the window's list is cleared only when files were chosen.
  for (const QString& path : chosen) chosen_files.push_back(s.drives.ToDriveForm(U(path)));
  if (!batch::LoadBatch(s, window_->batch_state(), chosen_files)) return;
  batch::FollowCurrentBatch(s, &files);
  if (!chosen_files.empty()) window_->ClearListButton1Click(false);
  StateToEditor();
  StateToFileList();
}

bool BatchTab::SaveBatchButton1Click() {
  app::Session& s = window_->session();
  // Takes the editor text first, so that unsaved typing is part of what is saved.
  EditorToState();
  std::string start_posix;
  s.drives.ToPosix(s.locations.CurrentBatchPath, &start_posix);
  const QString filters = QStringLiteral(
      "Backup list (default encoding)  (*.bal);;Backup list (save as Unicode)  (*.bal);;"
      "Backup list (save as ANSI)  (*.bal);;All files (*.*)");
  QString filter = QStringLiteral("Backup list (default encoding)  (*.bal)");
  QString chosen =
      QFileDialog::getSaveFileName(window_->frame(), QStringLiteral("Save batch list"), Q(start_posix), filters, &filter);
  if (chosen.isEmpty()) return false;
  // A name without an extension gets ".bal": "jobs" becomes "jobs.bal", while "jobs.txt" stays as
  // it is.
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".bal");
  // The encoding follows the filter the user picked. A filter with "Unicode" gives kUnicode, one
  // with "ANSI" gives kAnsi, and anything else, "All files" included, gives kDefault.
  const batch::BatchSaveEncoding encoding = filter.contains(QStringLiteral("Unicode")) ? batch::BatchSaveEncoding::kUnicode
                                            : filter.contains(QStringLiteral("ANSI"))  ? batch::BatchSaveEncoding::kAnsi
                                                                                       : batch::BatchSaveEncoding::kDefault;
  const bool saved = batch::SaveBatch(s, window_->batch_state(), s.drives.ToDriveForm(U(chosen)), encoding);
  if (saved) batch::FollowCurrentBatch(s, &files);
  // The editor and file list are refreshed whether or not the save worked.
  StateToEditor();
  StateToFileList();
  return saved;
}

bool BatchTab::MayClose() {
  if (!window_->batch_state().editor.modified) return true;
  // Yes saves, and a cancelled save dialog then keeps the program open. No discards the changes,
  // and any other answer keeps the program open.
  switch (app::QuestionBox(window_->session(), kUnsavedQuestion, app::Buttons::kSaveDiscardCancel,
                           app::Icon::kQuestion, app::Answer::kYes)) {
    case app::Answer::kYes:
      return SaveBatchButton1Click();
    case app::Answer::kNo:
      return true;
    default:
      return false;
  }
}

void BatchTab::MakeBatchListBtn1Click() {
  EditorToState();
  // Reads the window's option controls so that the preview uses their current values.
  window_->ReadControls(WindowServices::kOptionControls);
  const batch::BatchRunResult result = batch::PreviewBatch(window_->session(), window_->batch_state());
  ShowEditorLine();
  StateToFileList();
  window_->host().RepaintList();
  if (result.todo_top_index >= 0) {
    window_->todo_view()->scrollTo(window_->todo_model()->index(result.todo_top_index), QAbstractItemView::PositionAtTop);
  }
  window_->JobToControls();
  AskForAttention();
}

void BatchTab::ExecBatchListBtn1Click() {
  // Executes nothing unless the window confirms that the current plan is the one to carry out.
  if (!window_->ConfirmPlanCurrent()) return;
  batch::ExecutePreviewedBatch(window_->session(), window_->batch_state());
  window_->ShowPowerChecks();
  window_->host().RepaintList();
  AskForAttention();
}

void BatchTab::BatchRunBtn1Click() {
  EditorToState();
  window_->ReadControls(WindowServices::kOptionControls);
  AfterBatchRun(batch::RunBatch(window_->session(), window_->batch_state(), true));
  AskForAttention();
}

void BatchTab::AskForAttention() {
  // A run the user broke off needs no call back.
  if (window_->session().run.BreakFlag) return;
  QWidget* frame = window_->frame();
  // Flashes the window only when the window is not active, since an active window already has the
  // user's eye.
  if (frame != nullptr && !frame->isActiveWindow()) QApplication::alert(frame);
}

// This is the refresh shared by Batch Run and the overdue-jobs run. It updates the editor, the
// highlighted line, the file list and the to-do list position, and sets any manual folders the run
// left behind.
void BatchTab::AfterBatchRun(const batch::BatchRunResult& result) {
  StateToEditor();
  ShowEditorLine();
  StateToFileList();
  window_->host().RepaintList();
  if (result.todo_top_index >= 0 && result.todo_top_index < window_->todo_model()->rowCount()) {
    window_->todo_view()->scrollTo(window_->todo_model()->index(result.todo_top_index), QAbstractItemView::PositionAtTop);
  }
  if (!result.manual_left_dir.empty()) window_->SetLeftFolder(Q(result.manual_left_dir));
  if (!result.manual_right_dir.empty()) window_->SetRightFolder(Q(result.manual_right_dir));
  window_->ShowPowerChecks();
  window_->JobToControls();
}

void BatchTab::ShowEditorLine() {
  // The line a batch run is at shows while the Batch tab is the active page.
  const int line = window_->page_control()->currentIndex() == WindowServices::kBatchTab ? window_->batch_state().editor.selected_line : -1;
  if (line == shown_editor_line_) return;
  shown_editor_line_ = line;
  QTextCursor cursor = editor->textCursor();
  if (line >= 0) {
    // "RUN Overdue jobs ..." loads each list into the editor as it goes.
    StateToEditor();
    const QTextBlock block = editor->document()->findBlockByNumber(line);
    if (block.isValid()) {
      cursor.setPosition(block.position());
      // Selects the whole line: block.length() counts the line separator, so 1 is taken off.
      cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
  } else {
    cursor.clearSelection();
  }
  editor->setTextCursor(cursor);
  editor->ensureCursorVisible();
}

// ---- The batch file menu.

void BatchTab::PopBalButton1Click() {
  // Focus moves to the file list first, and the menu commands act on its selection.
  file_list->setFocus();
  const QSize menu = file_menu->sizeHint();
  // Shifting up by the menu's height puts the menu's bottom at the button's top: a menu 200 pixels
  // high opens 200 pixels above the button.
  OpenBatchFileMenu(menu_button->mapToGlobal(QPoint(0, -menu.height())));
}

void BatchTab::OpenBatchFileMenu(const QPoint& global) {
  // No menu opens while a run is busy.
  if (window_->session().run.Busy) return;
  settings_to_manual_action->setChecked(window_->batch_state().mnSettings2Manual1);
  file_menu->popup(global);
}

std::string BatchTab::SelectedBatchFile() {
  const QList<QListWidgetItem*> selected = file_list->selectedItems();
  // Records the first selected name, or an empty string when nothing is selected, into
  // files.selected.
  files.selected = selected.isEmpty() ? std::string() : U(selected.front()->text());
  return files.selected;
}

void BatchTab::mnUsageDetailsList1Click() {
  batch::ListUsageDetails(window_->session(), window_->batch_state().SaveLastExecDate);
  window_->host().RepaintList();
}

void BatchTab::mnSetDueInterval1Click() {
  app::Session& s = window_->session();
  const std::string name = SelectedBatchFile();
  if (name.empty()) return;
  // An empty files.dir falls back to the batch folder from the locations, and the name is joined
  // to it with AddTrailingBackslash.
  const std::string folder = files.dir.empty() ? s.locations.BatchDir : files.dir;
  batch::SetDueInterval(s, sys::AddTrailingBackslash(folder) + name);
}

void BatchTab::mnRunOverdueJobs1Click() {
  app::Session& s = window_->session();
  batch::BatchState& state = window_->batch_state();
  window_->ReadControls(WindowServices::kOptionControls);
  batch::BatchRunResult last;
  // `last` collects the result of the last list that was run, which then drives the shared
  // refresh.
  batch::RunOverdueJobs(s, state.SaveLastExecDate, batch::OverdueListRunner(s, state, &last, &files), &state.power);
  AfterBatchRun(last);
}

void BatchTab::mnDeleteBatchFile1Click() {
  // Deleting needs a selected batch file; without one nothing happens.
  if (SelectedBatchFile().empty()) return;
  batch::DeleteBatchFile(window_->session(), window_->batch_state(), &files);
  StateToFileList();
}

void BatchTab::mnOpenBALdirectory1Click() { batch::OpenBatchFolder(window_->session(), files); }

void BatchTab::mnSettings2Manual1Click() {
  batch::ToggleSettingsToManual(window_->session(), window_->batch_state());
  // The check mark is re-read from the state after the toggle, so it shows what the batch layer
  // actually stored.
  settings_to_manual_action->setChecked(window_->batch_state().mnSettings2Manual1);
}

}  // namespace korvu::ui
