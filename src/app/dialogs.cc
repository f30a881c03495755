/*
 * Wraps the host's message box, input box and wait window with fixed titles and the kBoxTextTail
 * suffix, and maps button sets to the answers they offer. InfoBox, ErrorBox and QuestionBox all
 * pass their text through BoxText. ShowWait and CloseWait apply the quiet-mode caption rule.
 * ButtonAnswers feeds ButtonsOffer, which NegativeAnswer uses to pick the reply for an unanswered
 * box.
 */
#include "app/dialogs.h"

#include <algorithm>

namespace korvu::app {
namespace {

std::string BoxText(std::string_view text) {
  std::string out(text);
  out += kBoxTextTail;
  return out;
}

// Quiet mode 1 and 2 show wait texts in the caption instead of the window.
bool QuietCaption(const Session& s) { return s.job.QuietMode == 1 || s.job.QuietMode == 2; }

}  // namespace

void InfoBox(Session& s, std::string_view text) {
  s.host.MessageBox(kInfoTitle, BoxText(text), Buttons::kOk, Icon::kInformation, Answer::kNone);
}

void ErrorBox(Session& s, std::string_view text) {
  s.host.MessageBox(kErrorTitle, BoxText(text), Buttons::kOk, Icon::kWarning, Answer::kNone);
}

Answer QuestionBox(Session& s, std::string_view text, Buttons buttons, Icon icon, Answer default_answer) {
  return s.host.MessageBox(kQuestionTitle, BoxText(text), buttons, icon, default_answer);
}

bool InputBox(Session& s, std::string_view title, std::string_view prompt, std::string* value) {
  // It works on a copy, so a cancelled box leaves *value untouched.
  std::string entered = *value;
  if (!s.host.InputBox(title, prompt, &entered)) return false;
  *value = std::move(entered);
  return true;
}

void ShowWait(Session& s, std::string_view text) {
  // A leading bar bypasses both the minimised check and the quiet-mode caption.
  const bool forced = !text.empty() && text.front() == '|';
  if (!forced && s.host.IsMinimised()) return;
  if (!forced && QuietCaption(s)) {
    s.host.SetCaption(text);
    return;
  }
  // "3 of 9|Copying" gives small " 3 of 9" and main " Copying"; a forced "|Copying" gives small "
  // " and main " Copying".
  const size_t bar = text.find('|');
  if (bar == std::string_view::npos) {
    // With no bar, the whole text is the main line and no small line is passed.
    s.host.SetWaitLines(nullptr, std::string(text));
    return;
  }
  const std::string small_line = " " + std::string(text.substr(0, bar));
  const std::string main_line = " " + std::string(text.substr(bar + 1));
  s.host.SetWaitLines(&small_line, main_line);
}

bool CloseWait(Session& s) {
  // The caption is restored even when no wait window turns out to be open.
  if (QuietCaption(s)) s.host.SetCaption(kMainCaption);
  if (!s.host.CloseWaitWindow()) return false;
  // Messages are let through only when a window was actually closed.
  s.host.PumpMessages();
  return true;
}

std::vector<Answer> ButtonAnswers(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk:
      return {Answer::kOk};
    case Buttons::kOkCancel:
      return {Answer::kOk, Answer::kCancel};
    case Buttons::kAbortRetryIgnore:
      return {Answer::kAbort, Answer::kRetry, Answer::kIgnore};
    case Buttons::kYesNoCancel:
    // Save/Discard/Cancel reports its buttons as Yes, No and Cancel.
    case Buttons::kSaveDiscardCancel:
      return {Answer::kYes, Answer::kNo, Answer::kCancel};
    case Buttons::kYesNo:
      return {Answer::kYes, Answer::kNo};
    case Buttons::kRetryCancel:
      return {Answer::kRetry, Answer::kCancel};
    case Buttons::kYesNoAbortNoToAll:
      return {Answer::kYes, Answer::kNo, Answer::kAbort, Answer::kNoToAll};
    case Buttons::kYesNoAll:
      return {Answer::kYes, Answer::kNo, Answer::kAll};
    case Buttons::kAbortRetryIgnoreAll:
      return {Answer::kAbort, Answer::kRetry, Answer::kIgnore, Answer::kAll};
    case Buttons::kYesNoCancelAll:
      return {Answer::kYes, Answer::kNo, Answer::kCancel, Answer::kAll};
    case Buttons::kYesNoCancelAbort:
      return {Answer::kYes, Answer::kNo, Answer::kCancel, Answer::kAbort};
    case Buttons::kYesCancel:
      return {Answer::kYes, Answer::kCancel};
  }
  // A value outside the listed sets is treated as OK alone.
  return {Answer::kOk};
}

bool ButtonsOffer(Buttons buttons, Answer answer) {
  const std::vector<Answer> offered = ButtonAnswers(buttons);
  return std::find(offered.begin(), offered.end(), answer) != offered.end();
}

Answer NegativeAnswer(Buttons buttons) {
  // Cancel is tried before No and Abort: Yes/No/Cancel/Abort gives Cancel, Abort/Retry/Ignore
  // gives Abort, Yes/No gives No.
  for (Answer a : {Answer::kCancel, Answer::kNo, Answer::kAbort}) {
    if (ButtonsOffer(buttons, a)) return a;
  }
  // Only the OK set offers none of the three, so it gets OK.
  return ButtonAnswers(buttons).front();
}

}  // namespace korvu::app
