// The POSIX paths of a to-do line, one glance away from its drive form: the
// tooltip of the line under the mouse, and after a click on a line the
// tooltip of status-bar panel 1 (with "Show Linux paths" also the end of
// the panel's text; without it the panel keeps its text as it is).
#pragma once

#include <QString>

class QLabel;

#include "app/session.h"
#include "model/todo_list.h"
#include "sys/drive_map.h"

namespace korvu::ui {

class TodoListView;

// "/left/path  >>  /right/path" of line `row` (one path for a line with
// one; a deletion line names what it deletes); empty for a comment line, a
// line without paths or paths whose drive is not mapped.
QString LinePosixPaths(const model::TodoList& list, int row, const sys::DriveMap& drives);

// Status-bar panel 1 with the POSIX paths of the current line appended (an
// earlier appendix replaced); unchanged when the line has none.
std::string StatusWithPosixPaths(const std::string& panel1, const QString& paths);

// Gives `view` both: the tooltip of each line, and after each click that
// described a line the tooltip of `status_panel` (status-bar panel 1) and,
// while *show_posix is set, the appendix. The session, the panel and the
// option outlive the view.
void ShowLinePosixPaths(TodoListView* view, app::Session& s, QLabel* status_panel, const bool* show_posix);

}  // namespace korvu::ui
