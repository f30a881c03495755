// The POSIX paths of a to-do line, one glance away from its drive form: the
// tooltip of the line under the mouse, and the end of status-bar panel 1
// after a click on a line.
#pragma once

#include <QString>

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

// Gives `view` both: the tooltip of each line and the status-bar appendix
// after each click that described a line. The session outlives the view.
void ShowLinePosixPaths(TodoListView* view, app::Session& s);

}  // namespace korvu::ui
