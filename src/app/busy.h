// The busy state, the break request and the pause. Long operations run on
// the one thread and let the host pump its messages at every step; the
// Break button, Esc and Ctrl+C act only by setting the run flags here, which
// the loops test right after each pump.
//
// The contract for a long loop:
//   BeginOperation(s, show_break_button);   // Busy on, flags cleared
//   for (each step) {
//     ...;
//     if (PumpAndCheckBreak(s)) { report the break; break; }
//   }
//   EndOperation(s);                         // Busy off, Break button hidden
//   s.host.SetPanelColour(outcome);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/session.h"

namespace korvu::app {

inline constexpr std::string_view kBusyQuestionText =
    "Korvu is busy !\r\n\r\ndo you want to let it finish job ?\r\n\r\nYes = continue (recommended), No = Break.  ";
inline constexpr std::string_view kPauseQuestionText =
    "Korvu is paused. \r\n\r\nClick Yes to Resume operation, No to Break.  ";

// Asked by every command that would start or replace work. False when
// nothing runs (the command may start). Otherwise asks whether to let the
// running job finish; on any answer but Yes the running job is stopped.
// True means: do not start the command (it is never queued).
bool BusyQuestion(Session& s);

// The Break button: asks the running operation to stop (BreakFlag on, Busy
// off, a running copy and checksum told to cancel), normal cursor, Break
// button hidden.
void Break(Session& s);

// Esc while an operation runs: minimises the window, closes the wait window
// and asks whether to resume. Yes resumes; anything else requests a break
// (Busy is left for the stopping operation to clear) and shows the error
// colour. The time the question was open is left out of the elapsed time.
// Does nothing when no operation runs.
void Pause(Session& s);

// The Esc key as the main window sees it: a pause while an operation runs;
// otherwise, when a power action is armed, a break request that cancels its
// countdown; otherwise nothing.
void EscKey(Session& s, bool power_action_armed);

// Start of a top-level operation (manual Preview, Execute, batch pass):
// Busy on; BreakFlag, CopyStatus and ChecksumError cleared; the Break button
// shown when asked. RunStartTime is left to the operation.
void BeginOperation(Session& s, bool show_break_button);
// End of a top-level operation: Busy off, Break button hidden, normal
// cursor. The panel colour for the outcome is the operation's to set.
void EndOperation(Session& s);

// Lets pending messages through (Break, Esc, Ctrl+C), then answers whether
// a stop has been requested. Loops call it once per step and return at once
// when it answers true.
bool PumpAndCheckBreak(Session& s);

// Milliseconds since RunStartTime (pauses left out); never negative.
int64_t ElapsedMs(const Session& s);
// Elapsed time as "h:nn:ss.z": hours without a leading zero and counted
// within one day, two-digit minutes and seconds, milliseconds without
// leading zeros (0:00:05.7 is 5 s and 7 ms, 0:00:05.700 is 5.7 s).
std::string FormatElapsed(int64_t ms);
// Elapsed time as "h:nn:ss" (the same without the milliseconds).
std::string FormatElapsedHms(int64_t ms);

}  // namespace korvu::app
