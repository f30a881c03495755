// The to-do list box: the view over TodoListModel. A click on a line's icon
// (or the space bar) steps its state 0 -> 2 -> 1 -> 0 (0 -> 1 -> 0 without
// AllowGrayed); releasing the mouse describes the current line in the status
// bar and corrects its state; the context menu holds the marking commands
// and the find command.
#pragma once

#include <QListView>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "app/session.h"
#include "model/marking.h"

#include <QDialog>
class QLineEdit;
class QMenu;

namespace korvu::ui {

class TodoDelegate;
class TodoListModel;

// The release of a click (or of the space bar) on line `row` of either view
// of the list: corrects the line's state, describes the line in the status
// bar (a line that failed in the last execution by its error from the
// report), writes report lines and repaints. `selected` is the number of
// selected lines. False when nothing was handled (empty list, run busy,
// several lines selected).
bool ReleaseLine(app::Session& s, TodoListModel* model, int row, bool icon_clicked, size_t selected);

class TodoListView : public QListView {
  Q_OBJECT

 public:
  static constexpr const char* kHint =
      "To-do list (Click icon to disable/enable/reverse copy),  Right-click=Menu";
  static constexpr const char* kNoMoreFound = "No more found !  ";

  TodoListView(app::Session& session, TodoListModel* model, QWidget* parent = nullptr);

  TodoListModel* todo_model() const { return model_; }
  TodoDelegate* delegate() const { return delegate_; }

  // Whether a click may give a line state 2 (the to-do list sets it).
  void SetAllowGrayed(bool allow) { allow_grayed_ = allow; }
  bool allow_grayed() const { return allow_grayed_; }
  // Set by the last mouse press or space key that changed a line's state
  // through its icon; cleared by the release handler.
  bool icon_clicked() const { return icon_clicked_; }

  // Where the right-hand path column starts (the window sets 45% of the
  // list's width); 0 draws every line in one run.
  void SetTabWidth(int pixels);
  // Horizontal scroll extent of the rows ("Scrollbars in lists"); 0 = none.
  void SetScrollExtent(int pixels);
  // Shows or stops showing the list's hint.
  void SetHintShown(bool shown);

  // Selected rows, in ascending order.
  std::vector<size_t> SelectedRows() const;
  int CurrentRow() const;
  // Makes `row` the current and only selected line and shows it.
  void SelectRow(int row);

  // The context menu's commands (also reachable through the "Mark Line(s)"
  // submenu and the find dialog).
  QMenu* context_menu() const { return menu_; }
  QMenu* mark_menu() const { return mark_menu_; }
  // "Find in To-do list ...": clears the selection, restarts the search and
  // opens the find dialog.
  void StartFind();
  // The find dialog's search for `text`; false (after the "No more found"
  // box) when nothing more was found.
  bool FindNext(const QString& text);
  QDialog* find_dialog() const { return find_dialog_; }

  // The folder "Explore Left/Right Directory" shows when the current line
  // names none: the active tab's source (right = false) or target folder,
  // empty on tabs without one. Unset = no fallback.
  void SetExploreFallback(std::function<std::string(bool right)> fallback) { explore_fallback_ = std::move(fallback); }

  // The whole list changed its states: repaint every row.
  void RepaintAll();

  // Replaces the text of line `index`. An index outside the list is refused
  // with a list-index error (std::out_of_range, "List index out of bounds
  // (N)"), as a list box refuses it; nothing is written then.
  void SetLineText(int index, const std::string& text);

 signals:
  // A marking command or a click changed states (the window may refresh
  // things that depend on the list).
  void StatesChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CycleState(int row);
  void LineRelease();
  void BuildMenus();
  // Runs a marking command on the current line (folder, job, type).
  void MarkCurrent(bool (*command)(model::TodoList&, int));
  void MarkSelected(bool (*command)(model::TodoList&, const std::vector<size_t>&));
  // The actions on the files and folders behind the lines.
  void BuildLineActions();
  std::string ExploreFallback(bool right) const { return explore_fallback_ ? explore_fallback_(right) : std::string(); }

  app::Session& session_;
  TodoListModel* model_;
  TodoDelegate* delegate_;
  bool allow_grayed_ = true;
  bool icon_clicked_ = false;
  QMenu* menu_ = nullptr;
  QMenu* mark_menu_ = nullptr;
  model::TodoFind find_;
  QPointer<QDialog> find_dialog_;
  QLineEdit* find_edit_ = nullptr;
  std::function<std::string(bool right)> explore_fallback_;
};

}  // namespace korvu::ui
