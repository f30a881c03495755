// The to-do panel's contents: a bar with the choice of view (the list box,
// which is the default, or the details view), the details view's filter
// buttons with their counts, and the plan's summary (what Execute will do
// with the lines switched on now); under it the chosen view. Both views
// show the same TodoListModel, so a line switched in one is switched in
// the other.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include "app/session.h"
#include "model/plan_summary.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QStackedWidget;

namespace korvu::ui {

class DetailsModel;
class DetailsView;
class TodoListModel;
class TodoListView;

// The summary line: "Copy 12 files (3.4 MB) · create 1 folder · delete 2
// files, 1 folder · 3 warnings"; parts with nothing to do are left out, and
// "Nothing to do" stands for an empty plan.
QString PlanSummaryText(const model::PlanSummary& plan);
// A filter button's caption with its count: "Copies (12)".
QString FilterCaption(model::LineFilter filter, size_t count);

class TodoArea : public QWidget {
  Q_OBJECT

 public:
  TodoArea(app::Session& session, TodoListModel* model, TodoListView* list, QWidget* parent = nullptr);

  DetailsView* details_view() const { return details_; }
  DetailsModel* details_model() const { return details_model_; }
  TodoListView* list_view() const { return list_; }
  QLabel* summary_label() const { return summary_; }
  QAbstractButton* view_button(bool details) const;
  QAbstractButton* filter_button(model::LineFilter filter) const;

  bool details_shown() const;
  void ShowDetails(bool details);
  void SetFilter(model::LineFilter filter);
  // Counts the lines and renews the summary now (changes to the list do it
  // a moment later).
  void Recount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildBar();

  app::Session& session_;
  TodoListModel* model_;
  TodoListView* list_;
  DetailsModel* details_model_;
  DetailsView* details_;
  QStackedWidget* stack_ = nullptr;
  QButtonGroup* views_ = nullptr;
  QButtonGroup* filters_ = nullptr;
  QWidget* filter_bar_ = nullptr;
  QLabel* summary_ = nullptr;
  QTimer recount_;
};

}  // namespace korvu::ui
