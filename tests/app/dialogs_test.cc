/*
 * Tests the message-box wrappers and the wait window against the scripted host. For boxes it
 * checks titles, icons and the three blanks added to each text, and the default answer of an
 * unscripted question. It also checks input boxes that keep their value on cancel, how ShowWait
 * splits and places its text by quiet mode and window state, and when CloseWait pumps. Last, it
 * checks the negative answer picked for every button set.
 */
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace korvu::app {
namespace {

using testing::ScriptedHost;
using testing::TestSession;

TEST(Dialogs, BoxesHaveTheirTitleIconAndThreeTrailingBlanks) {
  TestSession t;
  // One scripted answer only. The Ok-only boxes do not use it, and the last question finds none
  // and gets its given default.
  t.host.answers = {Answer::kCancel};
  InfoBox(t.session, "Done");
  ErrorBox(t.session, "Bad date given");
  EXPECT_EQ(QuestionBox(t.session, "Process line ?\r\n\r\n", Buttons::kYesNoCancel, Icon::kQuestion),
            Answer::kCancel);
  QuestionBox(t.session, "Paused", Buttons::kYesNo, Icon::kQuestion, Answer::kNo);

  const std::vector<ScriptedHost::Box> expected = {
      {"Korvu information", "Done   ", Buttons::kOk, Icon::kInformation, Answer::kNone, Answer::kOk},
      {"Korvu error", "Bad date given   ", Buttons::kOk, Icon::kWarning, Answer::kNone, Answer::kOk},
      // Three blanks even after a line break.
      {"Korvu question", "Process line ?\r\n\r\n   ", Buttons::kYesNoCancel, Icon::kQuestion, Answer::kNone,
       Answer::kCancel},
      // Unanswered: the negative choice of a Yes/No box.
      {"Korvu question", "Paused   ", Buttons::kYesNo, Icon::kQuestion, Answer::kNo, Answer::kNo},
  };
  EXPECT_EQ(t.host.boxes, expected);
  // The question with no scripted answer is counted, so tests notice boxes they did not expect.
  EXPECT_EQ(t.host.unexpected_questions, 1);
}

TEST(Dialogs, InputBoxKeepsTheValueWhenCancelled) {
  TestSession t;
  // nullopt stands for a cancelled input box.
  t.host.inputs = {std::string("E"), std::nullopt};
  std::string drive = "D";
  // On Ok the entry is written and true returned. On cancel false is returned and the value stays
  // as it was.
  EXPECT_TRUE(InputBox(t.session, "Specify drive letter for ?:", "D", &drive));
  EXPECT_EQ(drive, "E");
  EXPECT_FALSE(InputBox(t.session, "Specify drive letter for ?:", "E", &drive));
  EXPECT_EQ(drive, "E");
  ASSERT_EQ(t.host.input_boxes.size(), 2u);
  // The box shows the preset passed as the argument.
  EXPECT_EQ(t.host.input_boxes[1].preset, "E");
}

TEST(Dialogs, ShowWaitFollowsSplitQuietModeAndMinimisedRules) {
  struct Case {
    const char* text;
    int quiet;
    bool minimised;
    bool window;        // a wait window is shown
    const char* small;  // its lines
    const char* main;
    const char* caption;
  } cases[] = {
      {"Compare: a.txt", 0, false, true, "", "Compare: a.txt", ""},
      {"TIME = 0:00:01 - |45 % - a.txt", 0, false, true, " TIME = 0:00:01 - ", " 45 % - a.txt", ""},
      // Only the first "|" splits.
      {"a|b|c", 0, false, true, " a", " b|c", ""},
      {"|PC is going to Sleep ... 5", 0, false, true, " ", " PC is going to Sleep ... 5", ""},
      // Quiet modes 1 and 2 use the caption for plain texts.
      {"WAIT..test LAN location: \\\\nas\\x", 1, false, false, "", "", "WAIT..test LAN location: \\\\nas\\x"},
      {"Verify: a.txt", 2, false, false, "", "", "Verify: a.txt"},
      {"x|y", 1, false, false, "", "", "x|y"},
      // Minimised: plain texts show nothing at all.
      {"Compare: a.txt", 0, true, false, "", "", ""},
      {"Compare: a.txt", 1, true, false, "", "", ""},
      // A leading "|" bypasses both tests.
      {"|PC is going to SHUT DOWN ... 9", 1, true, true, " ", " PC is going to SHUT DOWN ... 9", ""},
  };
  // The first "|" splits the text into a small line and a main line, each given a leading blank.
  // Quiet modes 1 and 2 put any text not starting with "|" into the window caption instead of a
  // window. A minimised window shows such text nowhere. A leading "|" always opens the window.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestSession t;
    t.session.job.QuietMode = c.quiet;
    t.host.minimised = c.minimised;
    ShowWait(t.session, c.text);
    EXPECT_EQ(t.host.wait_open, c.window);
    EXPECT_EQ(t.host.wait_small, c.small);
    EXPECT_EQ(t.host.wait_main, c.main);
    EXPECT_EQ(t.host.caption, c.caption);
  }
}

TEST(Dialogs, ShowWaitWithoutBarKeepsTheSmallLine) {
  TestSession t;
  ShowWait(t.session, "SIZE = 10 - |5 % - a.txt");
  ShowWait(t.session, "Verify: a.txt");
  // A text without "|" replaces only the main line. The small line from the earlier text stays.
  EXPECT_EQ(t.host.wait_small, " SIZE = 10 - ");
  EXPECT_EQ(t.host.wait_main, "Verify: a.txt");
}

TEST(Dialogs, CloseWaitRestoresTheCaptionAndPumpsOnlyAfterAWindow) {
  TestSession t;
  t.session.job.QuietMode = 1;
  ShowWait(t.session, "Compare: a.txt");
  // In quiet mode no window was open, so CloseWait returns false and does not pump. It still sets
  // the caption back to "Korvu".
  EXPECT_FALSE(CloseWait(t.session));
  EXPECT_EQ(t.host.caption_log, (std::vector<std::string>{"Compare: a.txt", "Korvu"}));
  EXPECT_EQ(t.host.pump_count, 0);

  // A leading "|" forces a window even in quiet mode. Closing it returns true and pumps once.
  ShowWait(t.session, "|forced");
  EXPECT_TRUE(CloseWait(t.session));
  EXPECT_FALSE(t.host.wait_open);
  EXPECT_EQ(t.host.pump_count, 1);

  t.session.job.QuietMode = 0;
  t.host.caption_log.clear();
  // With quiet mode off, CloseWait leaves the caption alone.
  EXPECT_FALSE(CloseWait(t.session));
  EXPECT_TRUE(t.host.caption_log.empty());
}

TEST(Dialogs, NegativeAnswerPrefersCancelThenNoThenAbort) {
  // The negative answer is Cancel when the set offers it, else No, else Abort, and Ok for an
  // Ok-only box. For example, Yes/No/Abort/NoToAll gives No. ButtonsOffer confirms each chosen
  // answer is one of the set's buttons.
  const std::pair<Buttons, Answer> cases[] = {
      {Buttons::kOk, Answer::kOk},
      {Buttons::kOkCancel, Answer::kCancel},
      {Buttons::kAbortRetryIgnore, Answer::kAbort},
      {Buttons::kYesNoCancel, Answer::kCancel},
      {Buttons::kYesNo, Answer::kNo},
      {Buttons::kRetryCancel, Answer::kCancel},
      {Buttons::kYesNoAbortNoToAll, Answer::kNo},
      {Buttons::kYesNoAll, Answer::kNo},
      {Buttons::kAbortRetryIgnoreAll, Answer::kAbort},
      {Buttons::kYesNoCancelAll, Answer::kCancel},
      {Buttons::kYesNoCancelAbort, Answer::kCancel},
      {Buttons::kYesCancel, Answer::kCancel},
      {Buttons::kSaveDiscardCancel, Answer::kCancel},
  };
  for (const auto& [buttons, negative] : cases) {
    SCOPED_TRACE(static_cast<int>(buttons));
    EXPECT_EQ(NegativeAnswer(buttons), negative);
    EXPECT_TRUE(ButtonsOffer(buttons, negative));
  }
}

}  // namespace
}  // namespace korvu::app
