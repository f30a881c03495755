/*
 * Keeps the run state of one-thread long operations. BeginOperation sets Busy and clears the stop
 * flags, and loops test BreakFlag through PumpAndCheckBreak after each step. While messages are
 * pumped, Break, Pause, EscKey or a non-Yes answer to BusyQuestion raise all three stop flags
 * through RequestStop. Pause also moves RunStartTime forward by the time its question was open, so
 * ElapsedMs and the Format helpers count only running time.
 */
#include "app/busy.h"

#include <cstdio>

#include "app/dialogs.h"

namespace korvu::app {
namespace {

// What every stop request does to the run flags: the loops see BreakFlag, a
// running copy sees CopyStatus -1, a running checksum sees ChecksumError.
void RequestStop(Session& s) {
  s.run.BreakFlag = true;
  s.run.CopyStatus = -1;
  s.run.ChecksumError = 1;
  s.host.SetBusyCursor(false);
}

constexpr int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

}  // namespace

bool BusyQuestion(Session& s) {
  if (!s.run.Busy) return false;
  const Answer answer = QuestionBox(s, kBusyQuestionText, Buttons::kYesNo, Icon::kWarning);
  if (answer != Answer::kYes) {
    RequestStop(s);
    // Unlike Pause, Busy is cleared at once, so the command that asked may start.
    s.run.Busy = false;
  }
  return true;
}

void Break(Session& s) {
  RequestStop(s);
  s.run.Busy = false;
  s.host.SetBreakButtonVisible(false);
}

void Pause(Session& s) {
  if (!s.run.Busy) return;
  s.host.SetMinimised(true);
  const int64_t paused_at = s.TickMs();
  CloseWait(s);
  const Answer answer =
      QuestionBox(s, kPauseQuestionText, Buttons::kYesNo, Icon::kQuestion, Answer::kNo);
  if (answer != Answer::kYes) {
    RequestStop(s);
    s.host.SetPanelColour(PanelColour::kError);
    s.host.SetBreakButtonVisible(false);
    s.host.PumpMessages();
  }
  // Runs on both answers: paused at 10000 ms and answered at 13000, a start of 2000 becomes 5000.
  s.run.RunStartTime += s.TickMs() - paused_at;
  s.host.SetMinimised(false);
}

void EscKey(Session& s, bool power_action_armed) {
  if (s.run.Busy) {
    Pause(s);
  } else if (power_action_armed) {
    s.run.BreakFlag = true;
  }
}

void BeginOperation(Session& s, bool show_break_button) {
  s.run.Busy = true;
  s.run.BreakFlag = false;
  s.run.CopyStatus = 0;
  s.run.ChecksumError = 0;
  if (show_break_button) s.host.SetBreakButtonVisible(true);
}

void EndOperation(Session& s) {
  s.run.Busy = false;
  s.host.SetBreakButtonVisible(false);
  s.host.SetBusyCursor(false);
}

bool PumpAndCheckBreak(Session& s) {
  s.host.PumpMessages();
  return s.run.BreakFlag;
}

int64_t ElapsedMs(const Session& s) {
  const int64_t ms = s.TickMs() - s.run.RunStartTime;
  // A start later than the current tick gives 0, not a negative count.
  return ms > 0 ? ms : 0;
}

std::string FormatElapsedHms(int64_t ms) {
  if (ms < 0) ms = 0;
  // Hours wrap within one day: 90000000 ms (25 h) shows as 1:00:00.
  ms %= kMsPerDay;
  const int64_t seconds = ms / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}

std::string FormatElapsed(int64_t ms) {
  if (ms < 0) ms = 0;
  // 61512 ms gives "0:01:01.512"; 61050 gives "0:01:01.50".
  return FormatElapsedHms(ms) + "." + std::to_string(ms % 1000);
}

}  // namespace korvu::app
