// The main window's watch over the plan: which inputs the to-do list was
// previewed from, the out-of-date mark when the controls no longer show
// them, and the question Execute asks then.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/dialogs.h"
#include "ui/batch_tab.h"
#include "ui/main_window.h"
#include "ui/manual_tab.h"
#include "ui/qt_host.h"
#include "ui/simple_tabs.h"
#include "ui/todo_model.h"
#include "ui/widgets.h"

namespace korvu::ui {

void MainWindow::RecordPlan(int tab, char simple_letter) {
  plan_tab_ = tab;
  plan_letter_ = simple_letter;
  if (s_.todo.lines().empty()) {
    ForgetPlan();
    return;
  }
  plan_.Made(PlanInputsNow());
  ShowPlanState();
}

void MainWindow::ForgetPlan() {
  plan_.Forget();
  ShowPlanState();
}

app::PlanInputs MainWindow::PlanInputsNow() const {
  switch (plan_tab_) {
    case kManualTab: {
      model::JobSettings job = s_.job;
      manual_->ControlsToJob(&job);
      return app::JobPlanInputs(job);
    }
    case kBatchTab: {
      std::vector<std::string> lines;
      const QString text = batch_->editor->toPlainText();
      if (!text.isEmpty()) {
        for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(U(line));
      }
      return app::BatchPlanInputs(lines);
    }
    case kSimpleBackTab:
    case kSimpleSyncTab: {
      const SimpleTab* tab = plan_tab_ == kSimpleBackTab ? simple_backup_ : simple_sync_;
      model::JobSettings job;
      job.Mode = plan_letter_;
      job.SourceDir = U(tab->source->text().trimmed());
      job.TargetDir = U(tab->target->text().trimmed());
      job.IncludeSubdirs = tab->include_subdirs->isChecked();
      job.IncludeSourcePath = tab->include_source_path != nullptr && tab->include_source_path->isChecked();
      return app::JobPlanInputs(job);
    }
    default:
      return {};
  }
}

std::string MainWindow::PlanChanges() const {
  // A list emptied since (the clear command, a new batch list) holds no
  // plan to compare.
  if (s_.todo.lines().empty()) return {};
  return plan_.ChangesSince(PlanInputsNow());
}

void MainWindow::ShowPlanState() {
  const std::string changes = PlanChanges();
  const bool out_of_date = !changes.empty();
  const QString mark = QString::fromUtf8(kOutOfDateCaption);
  QString caption = windowTitle();
  if (caption.endsWith(mark)) caption.chop(mark.size());
  if (out_of_date) caption += mark;
  if (caption != windowTitle()) setWindowTitle(caption);

  // The status text goes again when the list is current again, unless
  // something else was shown since.
  if (out_of_date) {
    plan_status_ = QString::fromUtf8(kOutOfDateStatus).arg(Q(changes));
    status_[1]->setText(plan_status_);
  } else if (!plan_status_.isEmpty()) {
    if (status_[1]->text() == plan_status_) status_[1]->clear();
    plan_status_.clear();
  }
}

bool MainWindow::ConfirmPlanCurrent() {
  // A running operation answers Execute itself (the busy question).
  if (s_.run.Busy) return true;
  const std::string changes = PlanChanges();
  if (changes.empty()) {
    ForgetPlan();
    return true;
  }
  const std::string question = U(QString::fromUtf8(kOutOfDateQuestion).arg(Q(changes)));
  switch (app::QuestionBox(s_, question, app::Buttons::kYesNoCancel, app::Icon::kQuestion, app::Answer::kYes)) {
    case app::Answer::kYes:
      break;
    case app::Answer::kNo:
      ForgetPlan();
      return true;
    default:
      return false;
  }
  // The list is made again from the controls as they are now; the user
  // looks it over and executes it with a second click.
  switch (plan_tab_) {
    case kManualTab:
      manual_->MakeListButton1Click();
      break;
    case kBatchTab:
      batch_->MakeBatchListBtn1Click();
      break;
    case kSimpleBackTab:
    case kSimpleSyncTab:
      (plan_tab_ == kSimpleBackTab ? simple_backup_ : simple_sync_)->SimpleJob(plan_letter_);
      break;
    default:
      break;
  }
  RecordPlan(plan_tab_, plan_letter_);
  return false;
}

void MainWindow::WatchPlanInputs() {
  // A preview ends inside its button's click: these run after the tab's
  // own handlers, when the list is made.
  connect(manual_->preview_button, &QPushButton::clicked, this, [this] { RecordPlan(kManualTab); });
  connect(batch_->preview_button, &QPushButton::clicked, this, [this] { RecordPlan(kBatchTab); });
  for (SimpleTab* tab : {simple_backup_, simple_sync_}) {
    const int index = tab == simple_backup_ ? kSimpleBackTab : kSimpleSyncTab;
    const char first = tab == simple_backup_ ? 'u' : 'U';
    const char second = tab == simple_backup_ ? 'o' : 'm';
    connect(tab->first_preview, &QPushButton::clicked, this, [this, index, first] { RecordPlan(index, first); });
    connect(tab->second_preview, &QPushButton::clicked, this, [this, index, second] { RecordPlan(index, second); });
  }

  const auto watch = [this](QWidget* area) {
    for (QLineEdit* field : area->findChildren<QLineEdit*>()) {
      connect(field, &QLineEdit::textChanged, this, &MainWindow::ShowPlanState);
    }
    for (QAbstractButton* button : area->findChildren<QAbstractButton*>()) {
      if (button->isCheckable()) connect(button, &QAbstractButton::toggled, this, &MainWindow::ShowPlanState);
    }
    for (QComboBox* box : area->findChildren<QComboBox*>()) {
      connect(box, &QComboBox::currentIndexChanged, this, &MainWindow::ShowPlanState);
    }
  };
  watch(manual_);
  watch(simple_backup_);
  watch(simple_sync_);
  for (FolderSide* side : {manual_->left, manual_->right}) {
    connect(side, &FolderSide::FolderChanged, this, &MainWindow::ShowPlanState);
  }
  connect(batch_->editor, &QPlainTextEdit::textChanged, this, &MainWindow::ShowPlanState);
  // An emptied list holds no plan any more; what fills it next (a usage
  // list, a drives report) is no preview.
  const auto forget_when_empty = [this] {
    if (s_.todo.lines().empty() && plan_.has_plan()) ForgetPlan();
  };
  connect(todo_model_, &QAbstractItemModel::modelReset, this, forget_when_empty);
  connect(todo_model_, &QAbstractItemModel::rowsRemoved, this, forget_when_empty);
}

}  // namespace korvu::ui
