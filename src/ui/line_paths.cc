/*
 * Finds the POSIX paths of a to-do line and shows them in two places. An event filter on the
 * list's viewport answers tooltip events for the line under the mouse. A slot on the view's
 * StatesChanged signal puts the current line's paths into status panel 1's tooltip. With the
 * option set, the slot also appends the paths to the panel's text after a fixed marker, ending
 * with a closing bracket.
 */
#include "ui/line_paths.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include "model/todo_paths.h"
#include "ui/folder_field.h"
#include "ui/todo_view.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

// Marks where the appendix starts; StatusWithPosixPaths cuts the panel text at its first
// occurrence before adding a new appendix.
constexpr std::string_view kAppendix = "   [Linux: ";

// The tooltip of the line under the mouse; other tooltips (the list's own
// hint) are the view's.
class LineTipFilter : public QObject {
 public:
  // Parented to the view, so the filter is deleted with it.
  LineTipFilter(TodoListView* view, app::Session& s) : QObject(view), view_(view), s_(s) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // While a run is busy, the list keeps its default tooltips.
    if (event->type() != QEvent::ToolTip || s_.run.Busy) return QObject::eventFilter(watched, event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    const QString paths = index.isValid() ? LinePosixPaths(s_.todo, index.row(), s_.drives) : QString();
    if (paths.isEmpty()) return QObject::eventFilter(watched, event);
    QToolTip::showText(help->globalPos(), paths, view_->viewport());
    return true;
  }

 private:
  TodoListView* view_;
  app::Session& s_;
};

}  // namespace

QString LinePosixPaths(const model::TodoList& list, int row, const sys::DriveMap& drives) {
  // A row outside the list, including -1 when there is no current row, gives no paths.
  if (row < 0 || static_cast<size_t>(row) >= list.size()) return {};
  const std::string& text = list[static_cast<size_t>(row)].Text;
  if (text.empty() || text[0] == '#') return {};
  // A deletion line's left field describes; its right field is the path.
  const bool deletion = text[0] == '*' || text[0] == '$';
  const QString left = deletion ? QString() : PosixPath(drives, model::GetLeftPath(list, row, row));
  const QString right = PosixPath(drives, model::GetRightPath(list, row, row));
  if (left.isEmpty()) return right;
  if (right.isEmpty()) return left;
  return left + QStringLiteral("  >>  ") + right;
}

std::string StatusWithPosixPaths(const std::string& panel1, const QString& paths) {
  // Without the marker, find gives npos and the whole text is kept; for example, "12 files
  // [Linux: /a]" becomes "12 files" before the new paths are added.
  std::string out = panel1.substr(0, panel1.find(kAppendix));
  if (paths.isEmpty()) return out;
  return out + std::string(kAppendix) + U(paths) + "]";
}

void ShowLinePosixPaths(TodoListView* view, app::Session& s, QLabel* status_panel, const bool* show_posix) {
  view->viewport()->installEventFilter(new LineTipFilter(view, s));
  QObject::connect(view, &TodoListView::StatesChanged, view, [view, &s, status_panel, show_posix] {
    const QString paths = LinePosixPaths(s.todo, view->CurrentRow(), s.drives);
    if (status_panel != nullptr) status_panel->setToolTip(paths);
    if (show_posix == nullptr || !*show_posix) return;
    const std::string panel = s.host.StatusText(1);
    const std::string shown = StatusWithPosixPaths(panel, paths);
    // Set only when the text changed, so another click on the same line does not rewrite the
    // panel.
    if (shown != panel) s.host.SetStatus(1, shown);
  });
}

}  // namespace korvu::ui
