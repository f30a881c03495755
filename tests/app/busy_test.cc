/*
 * Tests the busy and break handling of a run against a scripted host. It covers the question asked
 * while busy, Break and the run flags it sets, a loop that polls for a break between event pumps,
 * and Pause with its effect on elapsed time. It also covers Esc with and without an operation, and
 * the elapsed-time text. Each test builds a fresh TestSession whose host records boxes, pumps, the
 * cursor, the Break button and the wait window, and answers questions from a preset list.
 */
#include "app/busy.h"

#include <gtest/gtest.h>

#include "app/dialogs.h"
#include "support/test_session.h"

namespace korvu::app {
namespace {

using testing::ScriptedHost;
using testing::TestSession;

// The run flags a stop request sets.
void ExpectStopRequested(const RunState& run) {
  // A stop request is these three flags together: BreakFlag set, CopyStatus -1 and ChecksumError
  // 1. The checksum loop reads ChecksumError 1 as a stop.
  EXPECT_TRUE(run.BreakFlag);
  EXPECT_EQ(run.CopyStatus, -1);
  EXPECT_EQ(run.ChecksumError, 1);
}

TEST(Busy, BusyQuestionIsAskedOnlyWhileBusy) {
  TestSession t;
  // When the session is not busy, the function returns false and shows no box.
  EXPECT_FALSE(BusyQuestion(t.session));
  EXPECT_TRUE(t.host.boxes.empty());

  t.session.run.Busy = true;
  t.host.answers = {Answer::kYes};
  EXPECT_TRUE(BusyQuestion(t.session));
  // Yes keeps the operation running: Busy stays set and no break is requested.
  EXPECT_TRUE(t.session.run.Busy);
  EXPECT_FALSE(t.session.run.BreakFlag);
  ASSERT_EQ(t.host.boxes.size(), 1u);
  EXPECT_EQ(t.host.boxes[0],
            (ScriptedHost::Box{"Korvu question",
                               "Korvu is busy !\r\n\r\ndo you want to let it finish job ?\r\n\r\n"
                               "Yes = continue (recommended), No = Break.     ",
                               Buttons::kYesNo, Icon::kWarning, Answer::kNone, Answer::kYes}));

  t.host.answers = {Answer::kNo};
  // Set beforehand so the test can see that answering No also clears the busy cursor.
  t.host.busy_cursor = true;
  EXPECT_TRUE(BusyQuestion(t.session));
  EXPECT_FALSE(t.session.run.Busy);
  ExpectStopRequested(t.session.run);
  EXPECT_FALSE(t.host.busy_cursor);
}

TEST(Busy, BreakStopsTheOperation) {
  TestSession t;
  // true shows the Break button. BeginOperation(t.session, false) in the next test leaves it
  // hidden.
  BeginOperation(t.session, true);
  EXPECT_TRUE(t.host.break_button_visible);
  Break(t.session);
  EXPECT_FALSE(t.session.run.Busy);
  ExpectStopRequested(t.session.run);
  EXPECT_FALSE(t.host.break_button_visible);
}

TEST(Busy, LoopSeesABreakPressedDuringAPump) {
  TestSession t;
  // Leftovers from an earlier run are set on purpose. BeginOperation must reset BreakFlag to false
  // and CopyStatus to 0.
  t.session.run.BreakFlag = true;  // left over from an earlier run
  t.session.run.CopyStatus = 5;
  BeginOperation(t.session, false);
  EXPECT_TRUE(t.session.run.Busy);
  EXPECT_FALSE(t.session.run.BreakFlag);
  EXPECT_EQ(t.session.run.CopyStatus, 0);
  EXPECT_FALSE(t.host.break_button_visible);

  t.host.on_pump = [&] {
    // Break arrives during the third pump. So the first two calls return false, the third returns
    // true, and steps ends at 2.
    if (t.host.pump_count == 3) Break(t.session);
  };
  int steps = 0;
  while (!PumpAndCheckBreak(t.session)) ++steps;
  EXPECT_EQ(steps, 2);
  EndOperation(t.session);
  EXPECT_FALSE(t.session.run.Busy);
}

TEST(Busy, PauseAnsweredYesLeavesTheDialogTimeOutOfTheElapsedTime) {
  TestSession t;
  // The session's clock is a tick source the test advances itself. The start is at 6 000 and now
  // is 10 000, so 4 000 ms have passed before the pause.
  int64_t clock = 10'000;
  t.session.tick_ms = [&] { return clock; };
  t.session.run.RunStartTime = 6'000;
  t.session.run.Busy = true;
  ShowWait(t.session, "Compare: a.txt");
  t.host.answers = {Answer::kYes};
  bool minimised_while_asked = false;
  t.host.on_box = [&](const ScriptedHost::Box&) {
    minimised_while_asked = t.host.minimised;
    // The clock jumps 90 s while the question is open. The elapsed time still reads 4 000, so the
    // dialog time is taken out.
    clock += 90'000;  // the question stays open for 90 s
  };

  Pause(t.session);
  EXPECT_EQ(ElapsedMs(t.session), 4'000);
  EXPECT_EQ(FormatElapsed(ElapsedMs(t.session)), "0:00:04.0");
  // The window is minimised while the pause question is open and restored afterwards, and the wait
  // window is closed.
  EXPECT_TRUE(minimised_while_asked);
  EXPECT_FALSE(t.host.minimised);
  EXPECT_FALSE(t.host.wait_open);
  EXPECT_TRUE(t.session.run.Busy);
  EXPECT_FALSE(t.session.run.BreakFlag);
  EXPECT_EQ(t.session.run.CopyStatus, 0);
  ASSERT_EQ(t.host.boxes.size(), 1u);
  EXPECT_EQ(t.host.boxes[0].text, "Korvu is paused. \r\n\r\nClick Yes to Resume operation, No to Break.     ");
  EXPECT_EQ(t.host.boxes[0].buttons, Buttons::kYesNo);
  // The pause box defaults to No, which means Break.
  EXPECT_EQ(t.host.boxes[0].default_answer, Answer::kNo);
}

TEST(Busy, PauseAnsweredOtherwiseRequestsABreak) {
  // kNone stands for a box closed without an answer, and it is treated like No.
  for (Answer answer : {Answer::kNo, Answer::kNone}) {
    SCOPED_TRACE(static_cast<int>(answer));
    TestSession t;
    t.session.run.Busy = true;
    t.host.break_button_visible = true;
    t.host.answers = {answer};
    Pause(t.session);
    ExpectStopRequested(t.session.run);
    // Pause only requests the stop, and it pumps the host exactly once. Busy stays set for the
    // stopping operation to clear.
    EXPECT_TRUE(t.session.run.Busy);  // the stopping operation clears it
    EXPECT_EQ(t.host.panel_colour, PanelColour::kError);
    EXPECT_FALSE(t.host.break_button_visible);
    EXPECT_EQ(t.host.pump_count, 1);
  }
}

TEST(Busy, EscWithoutARunningOperation) {
  TestSession t;
  // Without a running operation, Esc and Pause ask nothing and set no flag.
  EscKey(t.session, false);
  Pause(t.session);
  EXPECT_TRUE(t.host.boxes.empty());
  EXPECT_FALSE(t.session.run.BreakFlag);
  EXPECT_EQ(t.host.panel_colour, PanelColour::kRunning);

  // An armed power action is cancelled through BreakFlag.
  EscKey(t.session, true);
  EXPECT_TRUE(t.host.boxes.empty());
  EXPECT_TRUE(t.session.run.BreakFlag);
}

TEST(Busy, FormatsElapsedTimes) {
  // The fraction is the raw millisecond count without padding. So 7 ms is ".7", 5 700 ms is
  // ".700", and a 61 050 ms remainder gives ".50". 25 h plus 1 s wraps to 1:00:01.0, and a
  // negative time shows as zero.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0:00:00.0"},
      {7, "0:00:00.7"},            // milliseconds without leading zeros
      {5'700, "0:00:05.700"},
      {65'123, "0:01:05.123"},
      {3'600'000 * 10LL + 61'050, "10:01:01.50"},
      {3'600'000 * 25LL + 1'000, "1:00:01.0"},  // hours count within one day
      {-5, "0:00:00.0"},
  };
  for (const auto& [ms, text] : cases) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(FormatElapsed(ms), text);
  }
  // FormatElapsedHms drops the fraction without rounding: 65 999 ms is 0:01:05, not 0:01:06.
  EXPECT_EQ(FormatElapsedHms(65'999), "0:01:05");
}

}  // namespace
}  // namespace korvu::app
