/*
 * Shows what the engines ask for with Qt widgets: message and input boxes, the wait window, status
 * panels, the progress bar, the caption and the to-do panel's colour. Attach hands over the
 * window's parts, and each method checks the part it touches for null first. ExecuteBegins and
 * ExecuteEnded bracket an execution with a nesting count. Between them, SetProgress and
 * PumpMessages write byte progress into the bar, and the first showing of the Break button marks
 * the run as started, so that ExecuteEnded paints the result into status panel 2. PumpMessages
 * spaces out the list and report syncing with timers, which RepaintList also restarts.
 */
#include "ui/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QFontMetrics>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <map>

#include "app/dialogs.h"
#include "execute/launch.h"
#include "model/plan_summary.h"
#include "ui/todo_model.h"
#include "ui/wait_window.h"

namespace korvu::ui {
namespace {

// The pump tells the list about new lines at most this often; a preview
// appending a hundred thousand lines then lays the list out a few times a
// second instead of once per folder.
constexpr qint64 kRowSyncIntervalMs = 150;
// The progress bar's text (rate, time left) is renewed this often.
constexpr qint64 kProgressTextIntervalMs = 250;
// The text of an idle progress bar.
const QString kPercentFormat = QStringLiteral("%p %");

// Uses the current locale with one decimal in the traditional format, so the unit steps by 1024.
QString Bytes(int64_t bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }

// Formats whole seconds as m:ss, or h:mm:ss once there is an hour. For example, 48 gives "0:48"
// and 3725 gives h=1, m=2, sec=5, so "1:02:05".
QString Duration(int64_t seconds) {
  const int64_t h = seconds / 3600;
  const int64_t m = seconds / 60 % 60;
  const int64_t sec = seconds % 60;
  // The minutes are padded to two digits only when hours come before them.
  const QString mm_ss = QStringLiteral("%1:%2").arg(m, h > 0 ? 2 : 1, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
  return h > 0 ? QStringLiteral("%1:%2").arg(h).arg(mm_ss) : mm_ss;
}

// Takes the view's length explicitly, so the text needs no terminating zero.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// kNone, and any value not listed, gives a box without an icon.
QMessageBox::Icon BoxIcon(app::Icon icon) {
  switch (icon) {
    case app::Icon::kStop:
      return QMessageBox::Critical;
    case app::Icon::kQuestion:
      return QMessageBox::Question;
    case app::Icon::kWarning:
      return QMessageBox::Warning;
    case app::Icon::kInformation:
      return QMessageBox::Information;
    case app::Icon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// Each answer becomes the standard button that carries it. kNone gives NoButton.
QMessageBox::StandardButton BoxButton(app::Answer answer) {
  switch (answer) {
    case app::Answer::kOk:
      return QMessageBox::Ok;
    case app::Answer::kCancel:
      return QMessageBox::Cancel;
    case app::Answer::kAbort:
      return QMessageBox::Abort;
    case app::Answer::kRetry:
      return QMessageBox::Retry;
    case app::Answer::kIgnore:
      return QMessageBox::Ignore;
    case app::Answer::kYes:
      return QMessageBox::Yes;
    case app::Answer::kNo:
      return QMessageBox::No;
    case app::Answer::kAll:
      return QMessageBox::YesToAll;
    case app::Answer::kNoToAll:
      return QMessageBox::NoToAll;
    case app::Answer::kNone:
      break;
  }
  return QMessageBox::NoButton;
}

// The unsaved-changes question names its buttons by what they do.
void RenameSaveDiscard(QPushButton* button, app::Answer answer) {
  // Only Yes and No are renamed; Cancel keeps its standard text.
  if (answer == app::Answer::kYes) button->setText(QStringLiteral("&Save"));
  if (answer == app::Answer::kNo) button->setText(QStringLiteral("&Discard"));
}

}  // namespace

// Worked example: percent 42, copied 1200000, planned 2900000 and elapsed 2000 ms give a rate of
// 600000 bytes a second. The 1700000 bytes still to go then take 2.83 s, which the +0.5 rounds to
// 3, shown as "0:03 left".
QString ByteProgressText(int percent, int64_t copied, int64_t planned, int64_t elapsed_ms) {
  const QString sep = QStringLiteral("  \u2013  ");
  QString text = QStringLiteral("%1 %").arg(percent);
  text += sep + Bytes(copied);
  if (planned > 0) text += QStringLiteral(" of ") + Bytes(planned);
  // Without bytes copied or time passed there is no rate, so the rate and the time left are left
  // out rather than divided by zero.
  if (copied > 0 && elapsed_ms > 0) {
    const double per_second = static_cast<double>(copied) * 1000.0 / static_cast<double>(elapsed_ms);
    text += sep + Bytes(static_cast<int64_t>(per_second)) + QStringLiteral("/s");
    // Time left is shown only while less was copied than planned; once the copy reaches or passes
    // the plan, it is dropped.
    if (planned > copied && per_second > 0) {
      text += sep + Duration(static_cast<int64_t>(static_cast<double>(planned - copied) / per_second + 0.5)) +
              QStringLiteral(" left");
    }
  }
  return text;
}

// Only CR LF pairs are changed; a lone CR stays in the text.
QString BoxDisplayText(std::string_view text) {
  QString shown = FromUtf8(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// Both timers start here, so the first pump syncs only once 150 ms have passed since the host was
// built.
QtHost::QtHost() {
  since_sync_.start();
  since_progress_text_.start();
}

// wait_ is a QPointer, so it is null here if CloseWaitWindow already deleted the window, and
// deleting null does nothing.
QtHost::~QtHost() { delete wait_; }

// Copies the parts and then re-applies the stored panel colour, so a colour set before the window
// existed shows once it is attached.
void QtHost::Attach(const HostWidgets& widgets) {
  w_ = widgets;
  if (w_.progress != nullptr) w_.progress->setFormat(kPercentFormat);
  SetPanelColour(panel_colour_);
}

void QtHost::SetPlainPanelColours(bool plain) {
  plain_colours_ = plain;
  SetPanelColour(panel_colour_);
}

// Takes the attached window's palette when there is one, and the application's otherwise. Plain
// colours and kRunning both give the button face.
QColor QtHost::PanelColourValue(app::PanelColour colour) const {
  const QPalette palette = w_.window != nullptr ? w_.window->palette() : QApplication::palette();
  if (plain_colours_) return palette.color(QPalette::Button);
  switch (colour) {
    case app::PanelColour::kPreview:
      return palette.color(QPalette::Highlight);
    case app::PanelColour::kDone:
      return QColor(72, 72, 72);
    case app::PanelColour::kError:
      return QColor(255, 136, 34);
    case app::PanelColour::kRunning:
      break;
  }
  return palette.color(QPalette::Button);
}

// Null while no wait window is shown.
WaitWindow* QtHost::wait_window() const { return wait_; }

app::Answer QtHost::MessageBox(std::string_view title, std::string_view text, app::Buttons buttons, app::Icon icon,
                               app::Answer default_answer) {
  // A minimised window would take its box down with it (the pause question
  // minimises the window while it asks).
  QWidget* parent = w_.window != nullptr && !w_.window->isMinimized() ? w_.window : nullptr;
  // The box lives on the stack: exec() runs it modally and it is gone when the method returns.
  QMessageBox box(parent);
  box.setObjectName("KorvuMessageBox");
  box.setWindowTitle(FromUtf8(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(BoxDisplayText(text));
  box.setIcon(BoxIcon(icon));
  // Kept above other windows, so the question stays visible while the engine loop runs behind it.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Maps each added button back to its answer, because the box reports only which button object
  // was clicked.
  std::map<QAbstractButton*, app::Answer> answers;
  QPushButton* first = nullptr;
  QPushButton* chosen_default = nullptr;
  // Buttons are added in the order ButtonAnswers lists them. The first one is the fallback default
  // when default_answer is not among them.
  for (app::Answer answer : app::ButtonAnswers(buttons)) {
    QPushButton* button = box.addButton(BoxButton(answer));
    // YesToAll is relabelled, so kAll shows as "All".
    if (answer == app::Answer::kAll) button->setText(QStringLiteral("&All"));
    if (buttons == app::Buttons::kSaveDiscardCancel) RenameSaveDiscard(button, answer);
    answers[button] = answer;
    if (first == nullptr) first = button;
    if (answer == default_answer) chosen_default = button;
  }
  box.setDefaultButton(chosen_default != nullptr ? chosen_default : first);
  // Esc gives the negative choice (Cancel, else No, else Abort).
  const app::Answer negative = app::NegativeAnswer(buttons);
  // When no button carries the negative answer, the escape button is left as Qt chooses it.
  for (const auto& [button, answer] : answers) {
    if (answer == negative) box.setEscapeButton(button);
  }
  box.exec();
  // A clicked button missing from the map, or none at all, gives kNone.
  const auto found = answers.find(box.clickedButton());
  return found != answers.end() ? found->second : app::Answer::kNone;
}

// A cancelled dialog returns false and leaves *value as it was; only on OK is it overwritten with
// the edited text as UTF-8.
bool QtHost::InputBox(std::string_view title, std::string_view prompt, std::string* value) {
  QInputDialog dialog(w_.window);
  dialog.setObjectName("KorvuInputBox");
  dialog.setWindowTitle(FromUtf8(title));
  dialog.setLabelText(BoxDisplayText(prompt));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(FromUtf8(*value));
  if (dialog.exec() != QDialog::Accepted) return false;
  *value = dialog.textValue().toStdString();
  return true;
}

// Builds the wait window on first use, parented to the main window. It is placed only when it is
// not yet visible, so a shown window keeps its position.
void QtHost::SetWaitLines(const std::string* small_line, const std::string& main_line) {
  if (wait_ == nullptr) wait_ = new WaitWindow(w_.window);
  // The small text is held in a local so the pointer handed to SetLines stays valid for the call.
  // A null small line is passed on as null.
  const QString small_text = small_line != nullptr ? FromUtf8(*small_line) : QString();
  wait_->SetLines(small_line != nullptr ? &small_text : nullptr, FromUtf8(main_line));
  if (!wait_->isVisible()) {
    wait_->PlaceByOwner();
    wait_->show();
  }
  // Paints at once, because the engine may keep running without returning to the event loop.
  wait_->repaint();
}

// Returns false when there was no window. After the delete the QPointer reads null, so the next
// SetWaitLines builds a fresh window.
bool QtHost::CloseWaitWindow() {
  if (wait_ == nullptr) return false;
  wait_->hide();
  delete wait_;
  return true;
}

bool QtHost::IsMinimised() const { return w_.window != nullptr && w_.window->isMinimized(); }

// Restores only a minimised window, so a normal or maximised window is left as it is when asked
// not to be minimised.
void QtHost::SetMinimised(bool minimised) {
  if (w_.window == nullptr) return;
  if (minimised) {
    w_.window->showMinimized();
  } else if (w_.window->isMinimized()) {
    w_.window->showNormal();
  }
}

void QtHost::SetCaption(std::string_view text) {
  if (w_.window != nullptr) w_.window->setWindowTitle(FromUtf8(text));
}

void QtHost::SetAppTitle(std::string_view text) {
  // The title is stored even without a window.
  app_title_ = FromUtf8(text);
  // The task bar shows the icon text of a window (its name when minimised).
  if (w_.window != nullptr) w_.window->setWindowIconText(app_title_);
}

// Panels 0 to 2 exist; any other index, or a missing label, is ignored. Panel 2 hides itself while
// its text is empty.
void QtHost::SetStatus(int panel, std::string_view text) {
  if (panel < 0 || panel > 2 || w_.status[panel] == nullptr) return;
  w_.status[panel]->setText(FromUtf8(text));
  if (panel == 2) w_.status[panel]->setVisible(!text.empty());
}

std::string QtHost::StatusText(int panel) const {
  // An out-of-range or missing panel reads as empty text.
  if (panel < 0 || panel > 2 || w_.status[panel] == nullptr) return {};
  return w_.status[panel]->text().toStdString();
}

void QtHost::SetProgress(int position) {
  if (w_.progress == nullptr) return;
  // Clamps to 0..100: for example, -5 shows 0 and 130 shows 100.
  w_.progress->setValue(position < 0 ? 0 : position > 100 ? 100 : position);
  // While executing, the bar's text is renewed at once with the new percent.
  if (executing_) ShowByteProgress();
}

void QtHost::ShowByteProgress() {
  // The timer is restarted even when nothing can be shown, so PumpMessages does not retry this on
  // every pump.
  since_progress_text_.restart();
  if (w_.progress == nullptr || w_.session == nullptr) return;
  const app::RunState& run = w_.session->run;
  // The run's elapsed time is measured from the session's tick count at the start of the run.
  const int64_t elapsed = w_.session->TickMs() - run.RunStartTime;
  w_.progress->setFormat(ByteProgressText(w_.progress->value(), run.CopiedBytes, run.PlannedBytes, elapsed));
}

// Only the outermost call prepares the run. A nested Execute only raises the count and leaves the
// running execution's state alone.
void QtHost::ExecuteBegins() {
  if (++executing_ > 1) return;
  run_started_ = false;
  if (w_.session == nullptr) return;
  app::Session& s = *w_.session;
  if (w_.todo_model != nullptr) {
    // The list model catches up with its rows before BeginRun is given the report's line count at
    // the start of the run.
    w_.todo_model->SyncRows();
    w_.todo_model->BeginRun(s.report.lines.size());
  }
  // An execution started by hand copies the lines switched on now, which
  // may differ from those the preview planned: when every one of them has
  // a known size, they weight the progress bar.
  if (!s.run.Busy) {
    // Only when every planned copy has a known size does the sum replace PlannedBytes; otherwise
    // the earlier value stays.
    const model::PlanSummary plan = model::SummarizePlan(s.todo);
    if (plan.copies_unsized == 0) s.run.PlannedBytes = plan.copy_bytes;
  }
}

// A call without a matching ExecuteBegins returns at once, so the count never goes below zero.
// Only the outermost end does the rest.
void QtHost::ExecuteEnded() {
  if (executing_ == 0 || --executing_ > 0) return;
  // The percent-only text comes back even for a run that never started.
  if (w_.progress != nullptr) w_.progress->setFormat(kPercentFormat);
  // A refused execution, one that never showed its Break button, leaves the previous run's mark in
  // place.
  if (!run_started_ || w_.session == nullptr || w_.todo_model == nullptr) return;
  const app::Session& s = *w_.session;
  w_.todo_model->EndRun(s.report.lines);
  const size_t failed = w_.todo_model->results().failed();
  // Errors come either from failed result lines or from the to-do list's last line starting with
  // the marker; rfind at position 0 is a prefix test.
  const bool errors = failed > 0 || (!s.todo.empty() && s.todo.lines().back().Text.rfind("#-== EXEC DONE WITH ERRORS", 0) == 0);
  ShowRunEnd(errors, failed);
}

// The text colour is picked by the background's lightness. The error colour (255,136,34) has
// lightness (255+34)/2 = 144 > 128 and gets black text; the done grey at 72 gets white.
void QtHost::ShowRunEnd(bool errors, size_t failed) {
  QLabel* panel = w_.status[2];
  if (panel == nullptr) return;
  QString text = errors ? QStringLiteral(" done with errors ") : QStringLiteral(" done ");
  if (failed > 0) text += QStringLiteral("(%1 failed) ").arg(failed);
  const QColor background = PanelColourValue(errors ? app::PanelColour::kError : app::PanelColour::kDone);
  const QColor foreground = background.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
  panel->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; font-weight: bold; }")
                           .arg(background.name(), foreground.name()));
  panel->setText(text);
  // The panels give no width of their own: this one is as wide as its text.
  QFont bold = panel->font();
  // The label is measured in bold, because the style sheet draws it bold.
  bold.setBold(true);
  // The width adds both frame sides and 8 pixels of slack to the text's width.
  panel->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(text) + 2 * panel->frameWidth() + 8);
  panel->setVisible(true);
}

// Removes the style and the minimum width that ShowRunEnd set. The empty text then hides panel 2
// through SetStatus.
void QtHost::ClearRunEnd() {
  if (w_.status[2] == nullptr) return;
  w_.status[2]->setStyleSheet(QString());
  w_.status[2]->setMinimumWidth(0);
  SetStatus(2, "");
}

void QtHost::SetPanelColour(app::PanelColour colour) {
  // The colour is stored before the null check, so Attach and SetPlainPanelColours can apply it
  // later.
  panel_colour_ = colour;
  if (w_.todo_panel == nullptr) return;
  QPalette palette = w_.todo_panel->palette();
  palette.setColor(QPalette::Window, PanelColourValue(colour));
  w_.todo_panel->setPalette(palette);
  // Without auto fill, the panel would not paint its Window colour.
  w_.todo_panel->setAutoFillBackground(true);
  w_.todo_panel->update();
}

void QtHost::SetBreakButtonVisible(bool visible) {
  // This marking happens even when there is no Break button widget.
  if (visible && executing_ > 0 && !run_started_) {
    // The execution has passed its start: the last one's mark goes.
    run_started_ = true;
    ClearRunEnd();
  }
  if (w_.break_button == nullptr) return;
  w_.break_button->setVisible(visible);
  if (visible) w_.break_button->raise();
}

// Qt stacks override cursors. The guard keeps at most one of them pushed, so a restore removes
// only the cursor this host set.
void QtHost::SetBusyCursor(bool busy) {
  if (busy == busy_cursor_) return;
  busy_cursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtHost::ShowReportTab() {
  if (w_.show_report_tab) w_.show_report_tab();
}

void QtHost::Beep() { QApplication::beep(); }

// Rows and the report view are synced at most every 150 ms, on_pump runs on every call, and
// progress text is renewed every 250 ms during an execution, before pending events are processed.
void QtHost::PumpMessages() {
  if (since_sync_.elapsed() >= kRowSyncIntervalMs) {
    if (w_.todo_model != nullptr) w_.todo_model->SyncRows();
    if (w_.sync_report) w_.sync_report();
    since_sync_.restart();
  }
  if (w_.on_pump) w_.on_pump();
  if (executing_ && since_progress_text_.elapsed() >= kProgressTextIntervalMs) ShowByteProgress();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Syncs at once rather than waiting for the pump, and restarts the sync timer so the next pump
// does not repeat it right away.
void QtHost::RepaintList() {
  if (w_.todo_model != nullptr) w_.todo_model->SyncFromList();
  if (w_.sync_report) w_.sync_report();
  since_sync_.restart();
}

void QtHost::ScrollListTo(int index) {
  // The model is synced first, so the row to scroll to already exists in the view.
  RepaintList();
  if (w_.scroll_list_to) w_.scroll_list_to(index);
}

void QtHost::RefreshFolderPanels() {
  if (w_.refresh_folder_panels) w_.refresh_folder_panels();
}

// Hands the argument list to StartDetached and returns its result.
bool QtHost::Launch(const std::vector<std::string>& argv) { return execute::StartDetached(argv); }

}  // namespace korvu::ui
