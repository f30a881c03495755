/*
 * Runs the power action armed by the two check items at the end of a run. It beeps, then counts
 * 180 steps in the wait window, one second of the session clock per step, and BreakFlag can stop
 * the countdown at any step. WaitMs measures elapsed time with the session's tick, so a fake clock
 * advances it. The toggles only flip a flag and show its state in the status bar.
 */
#include "execute/power.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/dialogs.h"

namespace korvu::execute {
namespace {

constexpr int kCountdownSeconds = 180;

void Countdown(app::Session& s, bool& item, std::string_view text, app::PowerAction action) {
  if (s.run.BreakFlag) return;
  if (s.host.IsMinimised()) s.host.SetMinimised(false);
  s.host.PumpMessages();
  WaitMs(s, 500);
  s.host.Beep();
  // n runs from 180 down to 1, so the first text ends in "180".
  for (int n = kCountdownSeconds; n >= 1 && !s.run.BreakFlag; --n) {
    app::ShowWait(s, std::string(text) + std::to_string(n));
    WaitMs(s, 1000);
    s.host.PumpMessages();
  }
  app::CloseWait(s);
  // Unchecked after both a full countdown and a break, so a later run does not start it again.
  item = false;
  if (s.run.BreakFlag) return;
  s.host.Launch({"systemctl", action == app::PowerAction::kSleep ? "suspend" : "poweroff"});
}

}  // namespace

void WaitMs(app::Session& s, int64_t ms) {
  const int64_t start = s.TickMs();
  for (;;) {
    const int64_t left = ms - (s.TickMs() - start);
    if (left <= 0) return;
    // Slices of at most 50 ms let a clock that jumps ahead end the wait within one slice.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 50)));
  }
}

void ToggleSleepWhenDone(app::Session& s, PowerMenu& menu) {
  menu.mnSleepPCwhenDone1 = !menu.mnSleepPCwhenDone1;
  s.host.SetStatus(1, std::string("Sleep PC when Execute done = ") + (menu.mnSleepPCwhenDone1 ? "True" : "False"));
}

void ToggleShutDownWhenDone(app::Session& s, PowerMenu& menu) {
  menu.mnShutDownPC1 = !menu.mnShutDownPC1;
  s.host.SetStatus(1, std::string("Shutdown PC when Execute done = ") + (menu.mnShutDownPC1 ? "True" : "False"));
}

void SleepWhenDone(app::Session& s, PowerMenu& menu) {
  Countdown(s, menu.mnSleepPCwhenDone1, "|PC is going to Sleep (press Esc to Cancel ?) ... ",
            app::PowerAction::kSleep);
}

void ShutDownWhenDone(app::Session& s, PowerMenu& menu) {
  Countdown(s, menu.mnShutDownPC1, "|PC is going to SHUT DOWN (press Esc to Cancel ?) ... ",
            app::PowerAction::kShutdown);
}

void PowerActionWhenDone(app::Session& s, PowerMenu& menu) {
  // Sleep wins when both items are checked; shutdown then stays checked.
  if (menu.mnSleepPCwhenDone1) {
    SleepWhenDone(s, menu);
  } else if (menu.mnShutDownPC1) {
    ShutDownWhenDone(s, menu);
  }
}

}  // namespace korvu::execute
