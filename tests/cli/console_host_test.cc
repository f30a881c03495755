/*
 * Tests the console host that answers dialog boxes and shows progress for the command-line tool.
 * It covers scripted answers parsed from a comma list, and boxes printed to a stderr stream with
 * the answer taken. It also covers prompts read from stdin when that is a terminal, throttled
 * progress lines, problem lines and signal breaks. Each test builds a Console, whose host writes
 * into an ostringstream, reads an istringstream and reads the time from a clock field the test
 * moves by hand, so throttling is checked without waiting. Some tests go through app::Session
 * helpers to see the host as the app uses it.
 */
#include "cli/console_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/report.h"
#include "support/test_session.h"

namespace korvu::cli {
namespace {

using app::Answer;
using app::Buttons;
using app::Icon;

// The members are declared before host, so the pointers to err and in and the clock lambda refer
// to members that are already built when ConsoleHost is constructed.
struct Console {
  // stderr_tty switches the host to one redrawn progress line; stdin_tty with input lets the host
  // prompt and read the "typed" answers.
  explicit Console(bool stderr_tty = false, bool stdin_tty = false, std::string input = {})
      : in(std::move(input)),
        host(ConsoleOptions{&err, &in, stdin_tty, stderr_tty, 40, [this] { return clock; }}) {}
  // The lambda reads this field on every call, so a test adding 150 or 600 moves the host's time
  // past its hold-back window at once.
  int64_t clock = 1'000'000;
  std::ostringstream err;
  std::istringstream in;
  ConsoleHost host;
};

// Words match in any case ("OK") and spaces around them are trimmed, but a "text:" entry keeps its
// value verbatim, spaces and further colons included; the prefix itself may be "Text:", and
// "text:" alone gives an empty text.
TEST(ConsoleAnswers, ParsesTheList) {
  struct Case {
    const char* list;
    std::deque<ScriptAnswer> expected;
  } cases[] = {
      {"", {}},
      {"yes", {{Answer::kYes, {}}}},
      {"OK, Cancel ,no,all,abort,retry,ignore,notoall",
       {{Answer::kOk, {}}, {Answer::kCancel, {}}, {Answer::kNo, {}}, {Answer::kAll, {}}, {Answer::kAbort, {}},
        {Answer::kRetry, {}}, {Answer::kIgnore, {}}, {Answer::kNoToAll, {}}}},
      {"text:E,yes", {{Answer::kNone, "E"}, {Answer::kYes, {}}}},
      {" text: a b ,text:", {{Answer::kNone, " a b "}, {Answer::kNone, ""}}},
      {"Text:C:\\x", {{Answer::kNone, "C:\\x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::deque<ScriptAnswer> out;
    std::string error;
    // The error text is printed only if parsing fails, to show why.
    EXPECT_TRUE(ParseAnswers(c.list, &out, &error)) << error;
    EXPECT_EQ(out, c.expected);
  }
}

// Entries are counted from 1, so a trailing comma is an empty entry 2; the unknown-word message
// lists every accepted word.
TEST(ConsoleAnswers, RejectsUnknownWordsAndEmptyEntries) {
  const std::pair<const char*, const char*> cases[] = {
      {"yes,maybe", "--answers: unknown answer \"maybe\" (expected ok, cancel, yes, no, all, abort, retry, "
                    "ignore, notoall or text:VALUE)"},
      {"y", "--answers: unknown answer \"y\" (expected ok, cancel, yes, no, all, abort, retry, ignore, "
            "notoall or text:VALUE)"},
      {"yes,,no", "--answers: entry 2 is empty"},
      {"yes,", "--answers: entry 2 is empty"},
  };
  for (const auto& [list, message] : cases) {
    SCOPED_TRACE(list);
    // The queue is seeded with one answer, so the size check proves a failed parse adds nothing,
    // not even the "yes" read before the bad entry.
    std::deque<ScriptAnswer> out = {{Answer::kOk, {}}};
    std::string error;
    EXPECT_FALSE(ParseAnswers(list, &out, &error));
    EXPECT_EQ(error, message);
    EXPECT_EQ(out.size(), 1u);
  }
}

// An info box prints "ok" without taking from the queue, so "yes" goes to the first question. The
// message's "\r\n" becomes a literal "\n" so each box stays on one log line.
TEST(ConsoleHost, PrintsBoxesAndAnswersFromTheQueue) {
  testing::TestSession t;
  Console c;
  app::Session s(c.host, t.fs, t.drives);
  c.host.SetAnswers({{Answer::kYes, {}}, {Answer::kOk, {}}, {Answer::kNone, "F"}, {Answer::kCancel, {}}});
  app::InfoBox(s, "Copy interrupted: \r\n\r\nE:\\a.txt");
  EXPECT_EQ(app::QuestionBox(s, "Process line ?\r\n\r\nx", Buttons::kYesNoCancel, Icon::kQuestion),
            Answer::kYes);
  // "ok" does not fit a Yes/No box: used up, noted, negative choice.
  EXPECT_EQ(app::QuestionBox(s, "Save options ?", Buttons::kYesNo, Icon::kQuestion), Answer::kNo);
  // drive starts as "D" so the check below shows the text answer replaced it.
  std::string drive = "D";
  EXPECT_TRUE(app::InputBox(s, "Specify drive letter for ?:", "D", &drive));
  EXPECT_EQ(drive, "F");
  // The queued cancel makes InputBox return false and leaves drive at "F".
  EXPECT_FALSE(app::InputBox(s, "SET: a.bal", "Interval between backups in days (0=disable)", &drive));
  EXPECT_EQ(c.host.answers_left(), 0u);
  EXPECT_EQ(c.err.str(),
            "[Korvu information] Copy interrupted: \\n\\nE:\\a.txt    => ok\n"
            "[Korvu question] Process line ?\\n\\nx    => yes\n"
            "korvu-cli: answer \"ok\" does not fit this box (yes, no); taking no\n"
            "[Korvu question] Save options ?    => no\n"
            "[Specify drive letter for ?:] D => text:F\n"
            "[SET: a.bal] Interval between backups in days (0=disable) => cancel\n");
}

// With no queue and no terminal, a box takes its negative choice: cancel where the box has it,
// else abort for the abort/retry/ignore kinds, else no.
TEST(ConsoleHost, UnansweredBoxesTakeTheNegativeChoice) {
  const std::pair<Buttons, const char*> cases[] = {
      {Buttons::kOkCancel, "cancel"},        {Buttons::kAbortRetryIgnore, "abort"},
      {Buttons::kYesNoCancel, "cancel"},     {Buttons::kYesNo, "no"},
      {Buttons::kYesNoAbortNoToAll, "no"},   {Buttons::kAbortRetryIgnoreAll, "abort"},
  };
  for (const auto& [buttons, word] : cases) {
    SCOPED_TRACE(word);
    Console c;
    // The text is printed as given, trailing spaces included, before " => ".
    c.host.MessageBox("Korvu question", "Q?   ", buttons, Icon::kQuestion, Answer::kNone);
    EXPECT_EQ(c.err.str(), std::string("[Korvu question] Q?    => ") + word + "\n");
  }
  Console c;
  std::string password = "old";
  // A cancelled input box returns false and leaves the value untouched.
  EXPECT_FALSE(c.host.InputBox("\\\\nas\\docs", "Password", &password));
  EXPECT_EQ(password, "old");
  EXPECT_EQ(c.err.str(), "[\\\\nas\\docs] Password => cancel\n");
}

// The password is stored in full but logged only as "text:***".
TEST(ConsoleHost, NeverPrintsAPasswordGiven) {
  Console c;
  c.host.SetAnswers({{Answer::kNone, "secret"}});
  std::string password;
  EXPECT_TRUE(c.host.InputBox("\\\\nas\\docs", "Password", &password));
  EXPECT_EQ(password, "secret");
  EXPECT_EQ(c.err.str(), "[\\\\nas\\docs] Password => text:***\n");
}

// Typed words match in any case, and shortened forms are accepted ("n" gives no, "NOT" gives
// notoall). An empty line takes the default answer if one is given, else ok in an OK/Cancel box.
// An unknown word asks again, and end of input gives the negative choice.
TEST(ConsoleHost, AsksTheUserOnATerminal) {
  struct Case {
    const char* typed;
    Buttons buttons;
    Answer default_answer;
    Answer expected;
  } cases[] = {
      {"n\n", Buttons::kYesNoAbortNoToAll, Answer::kNone, Answer::kNo},
      {"NOT\n", Buttons::kYesNoAbortNoToAll, Answer::kNone, Answer::kNoToAll},
      {"\n", Buttons::kYesNo, Answer::kNo, Answer::kNo},
      {"\n", Buttons::kOkCancel, Answer::kNone, Answer::kOk},
      {"maybe\nretry\n", Buttons::kAbortRetryIgnore, Answer::kNone, Answer::kRetry},
      {"", Buttons::kYesNo, Answer::kNone, Answer::kNo},  // end of input
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    Console c(false, true, k.typed);
    EXPECT_EQ(c.host.MessageBox("Korvu question", "Q?   ", k.buttons, Icon::kQuestion, k.default_answer),
              k.expected);
  }
  // The prompt shows the buttons and the Enter default; after "maybe" it asks again naming only
  // the valid words; typed input is not echoed into err.
  Console c(false, true, "maybe\nyes\n");
  c.host.MessageBox("Korvu question", "Q?   ", Buttons::kYesNo, Icon::kQuestion, Answer::kNo);
  EXPECT_EQ(c.err.str(), "[Korvu question] Q?    => [yes/no, Enter = no] please answer yes, no: ");
}

// A status prints at once only when nothing is held; later ones within the window are held, and
// only the newest of each is printed when a pump comes late enough. A text equal to the last
// printed line is not printed again.
TEST(ConsoleHost, PlainProgressLinesAreThrottledAndNeverRepeated) {
  Console c;
  c.host.SetStatus(0, "C:\\data");          // printed at once
  c.host.SetStatus(0, "C:\\data\\a");       // held back, then replaced
  c.host.SetStatus(0, "C:\\data\\b");
  c.host.SetProgress(50);                   // no line of its own
  c.host.SetWaitLines(nullptr, "Compare: b.txt");
  c.clock += 600;
  c.host.PumpMessages();                    // the held texts, in order
  c.host.SetStatus(2, "Compare: b.txt");   // same as the last line
  c.clock += 600;
  c.host.PumpMessages();
  c.host.SetCaption("Korvu");               // the rest state says nothing
  c.host.SetStatus(1, "# LIST done!  Time: 0:00:01.5");
  c.host.SetStatus(1, "");                  // empty texts print nothing
  c.host.SetStatus(0, "3  Lines, Copy: 1,  Bytes: 10, Now [Execute]");
  // Finish flushes what is still held; status(0) keeps the last text.
  c.host.Finish();
  EXPECT_EQ(c.err.str(),
            "C:\\data\n"
            "C:\\data\\b\n"
            "Compare: b.txt\n"
            "# LIST done!  Time: 0:00:01.5\n"
            "3  Lines, Copy: 1,  Bytes: 10, Now [Execute]\n");
  EXPECT_EQ(c.host.status(0), "3  Lines, Copy: 1,  Bytes: 10, Now [Execute]");
}

// On a terminal each update returns with "\r", shows the percent in three columns, then the text,
// and clears the rest with "\x1b[K". The wait text is cut to the set width, and a box clears the
// line, prints on its own line, then the progress line is drawn again.
TEST(ConsoleHost, TerminalProgressIsOneUpdatingLine) {
  Console c(true);
  c.host.SetProgress(7);
  c.host.SetStatus(0, "C:\\data");
  c.host.SetStatus(1, "held back, replaced");
  c.clock += 150;
  c.host.SetWaitLines(nullptr, "a wait text that is longer than the forty columns");
  c.host.MessageBox("Korvu information", "Done   ", Buttons::kOk, Icon::kInformation, Answer::kNone);
  c.clock += 150;
  c.host.SetStatus(1, "# EXEC done!");
  c.host.Finish();
  EXPECT_EQ(c.err.str(),
            "\r  7% C:\\data\x1b[K"
            "\r  7% a wait text that is longer than th\x1b[K"
            "\r\x1b[K[Korvu information] Done    => ok\n"
            "\r  7% # EXEC done!\x1b[K\n");
}

// The bell rings on a terminal only: a log file gets no control character.
TEST(ConsoleHost, BeepsOnATerminalOnly) {
  // The loop builds one host with stderr as a terminal and one without.
  for (bool tty : {true, false}) {
    SCOPED_TRACE(tty ? "terminal" : "file");
    Console c(tty);
    c.host.Beep();
    EXPECT_EQ(c.err.str(), tty ? "\a" : "");
  }
}

// Problem lines come at once, in the run's order, without the report's
// time stamp; on a terminal the updating line makes room and comes back.
TEST(ConsoleHost, ProblemLinesAreNeverOverwritten) {
  // A problem line first prints the held status ("C:\\data\\a"), joins its "\r\n" into one space
  // and drops trailing spaces; a line of spaces alone prints nothing.
  Console plain;
  plain.host.SetStatus(0, "C:\\data");
  plain.host.SetStatus(0, "C:\\data\\a");  // held back
  plain.host.ProblemLine("ERROR - File copy: T:\\a.txt\r\nNo space left on device   ");
  plain.host.ProblemLine("   ");
  plain.host.Finish();
  EXPECT_EQ(plain.err.str(),
            "C:\\data\n"
            "C:\\data\\a\n"
            "ERROR - File copy: T:\\a.txt No space left on device\n");

  // On a terminal the progress line is cleared for the problem line and drawn again at the next
  // pump.
  Console tty(true);
  tty.host.SetProgress(7);
  tty.host.SetStatus(0, "C:\\data");
  tty.host.ProblemLine("#-SKIPPED: Source drive not ready: Q:\\   ");
  tty.clock += 150;
  tty.host.PumpMessages();
  tty.host.Finish();
  EXPECT_EQ(tty.err.str(),
            "\r  7% C:\\data\x1b[K"
            "\r\x1b[K#-SKIPPED: Source drive not ready: Q:\\\n"
            "\r  7% C:\\data\x1b[K\n");
}

// Through the report: what names a problem reaches the console whether or
// not the report keeps it; headings and plain lines do not.
TEST(ConsoleHost, ReportProblemsReachTheConsole) {
  // MakeReport is off to show problem lines reach the console even when no report is kept; the
  // heading and the "+copy OK" line are not printed.
  testing::TestSession t;
  Console c;
  app::Session s(c.host, t.fs, t.drives);
  s.job.MakeReport = false;
  app::AddReportHeading(s, "#-# Batch START run: C:\\x.bal");
  app::AddTodoLine(s, "#-New Target Directory: T:\\B");
  app::AddReportLine(s, "  +copy OK: S:\\a > T:\\a");
  app::AddReportLine(s, "  WARNING size changed: S:\\b");
  c.host.Finish();
  EXPECT_EQ(c.err.str(), "#-New Target Directory: T:\\B\n  WARNING size changed: S:\\b\n");
}

// The handler only notes the signal; the attached session is broken at the next PumpAndCheckBreak,
// which ends the busy state with CopyStatus -1.
TEST(ConsoleHost, CtrlCBreaksTheAttachedSession) {
  testing::TestSession t;
  Console c;
  app::Session s(c.host, t.fs, t.drives);
  c.host.AttachSession(&s);
  app::BeginOperation(s, true);
  ConsoleHost::InstallInterruptHandler();
  std::raise(SIGINT);
  ConsoleHost::RemoveInterruptHandler();
  EXPECT_FALSE(s.run.BreakFlag);  // seen at the next pump only
  EXPECT_TRUE(app::PumpAndCheckBreak(s));
  EXPECT_TRUE(c.host.interrupted());
  EXPECT_FALSE(s.run.Busy);
  EXPECT_EQ(s.run.CopyStatus, -1);
}

// SIGTERM and SIGHUP break like the first Ctrl+C, however often they come,
// and never end the process; SIGPIPE is ignored.
TEST(ConsoleHost, TerminationSignalsBreakTheAttachedSession) {
  // Each signal is raised twice to show a repeat still only breaks; the handler is removed
  // straight after, before any check.
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    testing::TestSession t;
    Console c;
    app::Session s(c.host, t.fs, t.drives);
    c.host.AttachSession(&s);
    app::BeginOperation(s, true);
    ConsoleHost::InstallInterruptHandler();
    std::raise(sig);
    std::raise(sig);
    std::raise(SIGPIPE);
    ConsoleHost::RemoveInterruptHandler();
    EXPECT_TRUE(c.host.interrupted());  // known before the pump makes it a break
    EXPECT_FALSE(s.run.BreakFlag);
    EXPECT_TRUE(app::PumpAndCheckBreak(s));
    EXPECT_EQ(s.run.CopyStatus, -1);
  }
}

}  // namespace
}  // namespace korvu::cli
