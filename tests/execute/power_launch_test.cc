/*
 * Tests the steps taken when an Execute run ends and the launching of programs. PowerTest swaps
 * the session's tick source for a fake clock so that each countdown runs through at once, and it
 * keeps a PowerMenu whose two flags choose between sleep and shutdown. Each test calls into the
 * code and then checks what the ScriptedHost recorded: status texts, wait texts, beeps, pumps and
 * launched argument vectors. The launch tests turn Windows-style program and parameter pairs into
 * the argv that is actually started on this system.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "execute/launch.h"
#include "execute/power.h"

namespace korvu::execute {
namespace {

struct PowerTest : ExecFixture, ::testing::Test {
  PowerTest() {
    // Each read moves the clock on by 1000 ms. In CountdownThenRequest the countdown goes from 180
    // down to 1 and leaves 180 wait texts.
    session.tick_ms = [this] { return clock += 1000; };  // every wait is over at once
  }
  // Starts at zero and only moves forward. It is shared by every countdown that one test runs.
  int64_t clock = 0;
  PowerMenu menu;
};

TEST_F(PowerTest, TogglingShowsTheState) {
  ToggleSleepWhenDone(session, menu);
  EXPECT_EQ(host.status[1], "Sleep PC when Execute done = True");
  ToggleSleepWhenDone(session, menu);
  EXPECT_EQ(host.status[1], "Sleep PC when Execute done = False");
  ToggleShutDownWhenDone(session, menu);
  EXPECT_EQ(host.status[1], "Shutdown PC when Execute done = True");
  EXPECT_TRUE(menu.mnShutDownPC1);
}

TEST_F(PowerTest, CountdownThenRequest) {
  menu.mnSleepPCwhenDone1 = true;
  menu.mnShutDownPC1 = true;
  PowerActionWhenDone(session, menu);  // sleep wins
  EXPECT_EQ(host.launches, (std::vector<std::vector<std::string>>{{"systemctl", "suspend"}}));
  EXPECT_FALSE(menu.mnSleepPCwhenDone1);
  EXPECT_TRUE(menu.mnShutDownPC1);
  // One wait text for each second from 180 down to 1, and the wait window is closed again before
  // the request is sent.
  EXPECT_EQ(host.wait_log.size(), 180u);
  EXPECT_EQ(host.wait_log.front(), " | PC is going to Sleep (press Esc to Cancel ?) ... 180");
  EXPECT_EQ(host.wait_log.back(), " | PC is going to Sleep (press Esc to Cancel ?) ... 1");
  EXPECT_FALSE(host.wait_open);

  // The next run's end takes the shutdown left checked.
  PowerActionWhenDone(session, menu);
  EXPECT_EQ(host.launches,
            (std::vector<std::vector<std::string>>{{"systemctl", "suspend"}, {"systemctl", "poweroff"}}));
  EXPECT_FALSE(menu.mnShutDownPC1);
}

// The countdown starts with the information beep: after the window is
// restored and its messages let through, before the first wait text.
TEST_F(PowerTest, BeepsOnceBeforeTheCountdown) {
  for (bool sleep : {true, false}) {
    SCOPED_TRACE(sleep ? "sleep" : "shutdown");
    host.beep_count = 0;
    host.minimised = true;
    menu.mnSleepPCwhenDone1 = sleep;
    menu.mnShutDownPC1 = !sleep;
    // Each pump records the beep count and the number of wait texts so far. This shows the order
    // of the steps: window restored, messages let through, beep, first wait text.
    std::vector<std::pair<int, size_t>> at_pump;  // beeps and wait texts at each pump
    host.wait_log.clear();
    host.on_pump = [&] { at_pump.emplace_back(host.beep_count, host.wait_log.size()); };
    PowerActionWhenDone(session, menu);
    EXPECT_FALSE(host.minimised);
    EXPECT_EQ(host.beep_count, 1);
    // At least two pumps are needed before the first two entries can be compared.
    ASSERT_GE(at_pump.size(), 2u);
    EXPECT_EQ(at_pump[0], (std::pair<int, size_t>{0, 0}));
    EXPECT_EQ(at_pump[1], (std::pair<int, size_t>{1, 1}));
  }
}

TEST_F(PowerTest, BreakCancelsOrPrevents) {
  menu.mnShutDownPC1 = true;
  session.run.BreakFlag = true;  // the run ended with a break
  // A break that is already set skips the whole countdown: no beep and no wait text. The shutdown
  // flag stays checked for a later run.
  PowerActionWhenDone(session, menu);
  EXPECT_TRUE(menu.mnShutDownPC1);
  EXPECT_TRUE(host.wait_log.empty());
  EXPECT_EQ(host.beep_count, 0);

  session.run.BreakFlag = false;
  int pumps = 0;
  // Setting the break on the fifth pump stands for Esc during the countdown. The countdown then
  // stops early, the flag is cleared and nothing is launched.
  host.on_pump = [&] {
    if (++pumps == 5) session.run.BreakFlag = true;  // Esc during the countdown
  };
  PowerActionWhenDone(session, menu);
  EXPECT_FALSE(menu.mnShutDownPC1);
  EXPECT_TRUE(host.launches.empty());
  EXPECT_LT(host.wait_log.size(), 10u);
}

TEST_F(PowerTest, RunsAfterACleanInteractiveExecuteOnly) {
  dir.WriteFile("src/a", "a");
  menu.mnShutDownPC1 = true;
  session.todo.Add("=[" + D("src") + "\t >> " + D("trg"), model::kEnabled);
  session.todo.Add("+-a\t >> ", model::kEnabled);
  // A batch run never triggers the power action. The same list run from the Execute button does.
  Execute(session, ExecSender::kBatchRun, &menu);
  EXPECT_TRUE(host.launches.empty());
  Execute(session, ExecSender::kExecuteButton, &menu);
  EXPECT_EQ(host.launches, (std::vector<std::vector<std::string>>{{"systemctl", "poweroff"}}));
}

TEST_F(PowerTest, LaunchArgumentVectors) {
  dir.WriteFile("docs/read me.txt", "x");
  dir.WriteFile("tmp/$_1.sh", "x");
  // Each case gives a program and its parameters and the argv expected back. Explorer's "/n,/e,"
  // folder becomes xdg-open of the folder, a document goes to xdg-open, a .sh script runs in a
  // terminal under /bin/sh, a URL passes unchanged, and any other program name keeps its own
  // parameters.
  struct Case {
    std::string file, parameters;
    std::vector<std::string> argv;
  } cases[] = {
      {"EXPLORER.EXE", "/n,/e," + D("docs"), {"xdg-open", dir.Posix("docs")}},
      {"Notepad.exe", D("docs\\read me.txt"), {"xdg-open", dir.Posix("docs/read me.txt")}},
      {D("tmp\\$_1.sh"), "", {"x-terminal-emulator", "-e", "/bin/sh", dir.Posix("tmp/$_1.sh")}},
      {D("docs\\read me.txt"), "", {"xdg-open", dir.Posix("docs/read me.txt")}},
      {"mailto:someone@example.org", "", {"xdg-open", "mailto:someone@example.org"}},
      {"checkver", "/@", {"checkver", "/@"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int code = -1;
    EXPECT_EQ(RunProgramArgv(session, c.file, c.parameters, &code), c.argv);
    EXPECT_EQ(code, 0);
  }
  EXPECT_TRUE(RunProgram(session, "EXPLORER.EXE", "/n,/e," + D("docs")));
  EXPECT_EQ(host.launches.back(), (std::vector<std::string>{"xdg-open", dir.Posix("docs")}));

  // A folder that is gone: the information box with the shell's number.
  EXPECT_FALSE(RunProgram(session, "EXPLORER.EXE", "/n,/e," + D("gone")));
  ASSERT_EQ(host.boxes.size(), 1u);
  // The box text is the number, then "-Unable to Run program", the program and its parameters
  // separated by blank lines, and three trailing blanks.
  EXPECT_EQ(host.boxes[0].text, "2-Unable to Run program: \r\n\r\nEXPLORER.EXE\r\n\r\n/n,/e," + D("gone") + "   ");

  OpenWithShell(session, D("docs"));
  EXPECT_EQ(host.launches.back(), (std::vector<std::string>{"xdg-open", dir.Posix("docs")}));
  const size_t launched = host.launches.size();
  OpenWithShell(session, "--help");  // never an option for xdg-open
  EXPECT_EQ(host.launches.size(), launched);
}

TEST(StartDetached, ReportsWhetherTheProgramStarted) {
  EXPECT_TRUE(StartDetached({"true"}));
  // An unknown program and an empty argv both count as not started.
  EXPECT_FALSE(StartDetached({"korvu-no-such-program-here"}));
  EXPECT_FALSE(StartDetached({}));
}

}  // namespace
}  // namespace korvu::execute
