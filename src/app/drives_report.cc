/*
 * Fills the to-do list with the ready-drives report: it clears the list, adds a heading, appends
 * each report line, then repaints.
 */
#include "app/drives_report.h"

#include "app/report.h"
#include "sys/drive_names.h"

namespace korvu::app {

void ListReadyDrives(Session& session) {
  ClearTodoByCommand(session);
  AddTodoLine(session, "# == READY DRIVES");
  for (std::string& line : sys::DrivesReportLines(session.drives, session.fs)) {
    AddTodoLine(session, std::move(line));
  }
  session.host.RepaintList();
}

}  // namespace korvu::app
