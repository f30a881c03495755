// "Drives Properties": the drives report in the to-do list.
#pragma once

#include "app/session.h"

namespace korvu::app {

// Clears the to-do list as a command does (ClearTodoByCommand) and writes
// "# == READY DRIVES" followed by one line per ready drive from C to Z,
// then repaints the list.
void ListReadyDrives(Session& session);

}  // namespace korvu::app
