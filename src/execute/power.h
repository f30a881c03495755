// Power actions when done: two check items arm a sleep or a shutdown that
// the end of an interactive Execute (and of the batch commands) starts
// after a 180-second countdown in the wait window, which Esc (BreakFlag)
// cancels. The action starts "systemctl suspend" / "systemctl poweroff"
// through the host's Launch (which tests record).
#pragma once

#include <cstdint>

#include "app/session.h"

namespace korvu::execute {

// The check state of the two menu items; both start unchecked and are not
// saved. The window owns one and hands it to the commands that end runs.
struct PowerMenu {
  bool mnSleepPCwhenDone1 = false;  // "Sleep PC when done on/off"
  bool mnShutDownPC1 = false;       // "Shutdown when done on/off"
};

// Toggle an item and show "Sleep PC when Execute done = True" (or
// "Shutdown PC when Execute done = ...") in status-bar panel 1.
void ToggleSleepWhenDone(app::Session& s, PowerMenu& menu);
void ToggleShutDownWhenDone(app::Session& s, PowerMenu& menu);

// The countdown and the action. Nothing happens (the item stays checked)
// when BreakFlag is on at the start; otherwise the item is unchecked once
// the countdown has run out or been cancelled, and the action is requested
// only when BreakFlag is still off.
void SleepWhenDone(app::Session& s, PowerMenu& menu);
void ShutDownWhenDone(app::Session& s, PowerMenu& menu);
// What the end of a run calls: the sleep countdown when that item is
// checked, else the shutdown countdown when that one is.
void PowerActionWhenDone(app::Session& s, PowerMenu& menu);

// Waits `ms` milliseconds of the session's clock (Session::tick_ms),
// sleeping in short slices, so tests with a fake clock do not wait.
void WaitMs(app::Session& s, int64_t ms);

}  // namespace korvu::execute
