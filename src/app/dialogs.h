// The program's message boxes and its wait window. Every box the engines
// raise goes through these helpers, which fix the titles and the text
// convention (three blanks appended) and apply the wait window's quiet-mode
// rules before handing the result to the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "app/session.h"

namespace korvu::app {

inline constexpr std::string_view kInfoTitle = "Korvu information";
inline constexpr std::string_view kErrorTitle = "Korvu error";
inline constexpr std::string_view kQuestionTitle = "Korvu question";
// Appended to every box text so that it keeps clear of the box's edge.
inline constexpr std::string_view kBoxTextTail = "   ";
// The main window's caption when no wait text is shown in it.
inline constexpr std::string_view kMainCaption = "Korvu";

// Information box (OK, information icon); returns when it is closed.
void InfoBox(Session& s, std::string_view text);
// Error box (OK, warning icon); returns when it is closed.
void ErrorBox(Session& s, std::string_view text);
// Question box with the caller's buttons and icon. Returns the button
// pressed; Answer::kNone when the box was closed without one.
// `default_answer` is the button Enter picks (kNone = the first button).
Answer QuestionBox(Session& s, std::string_view text, Buttons buttons, Icon icon,
                   Answer default_answer = Answer::kNone);
// Text input box; *value is the preset text on entry and the text entered on
// OK. Returns false when cancelled (*value is then left as it was).
bool InputBox(Session& s, std::string_view title, std::string_view prompt, std::string* value);

// Shows `text` in the wait window, or in the caption in quiet mode 1 and 2.
// A "|" splits the text into the small line (before it) and the main line
// (after it). A text beginning with "|" is always shown in the window, even
// when the main window is minimised or quiet mode is on.
void ShowWait(Session& s, std::string_view text);
// Closes the wait window (restoring the caption in quiet mode 1 and 2).
// True when a wait window was open.
bool CloseWait(Session& s);

// The buttons of a set, in the order the box shows them.
std::vector<Answer> ButtonAnswers(Buttons buttons);
bool ButtonsOffer(Buttons buttons, Answer answer);
// The answer given when nobody answers a box: Cancel where the box offers
// it, else No, else Abort; OK for a box with OK alone.
Answer NegativeAnswer(Buttons buttons);

}  // namespace korvu::app
