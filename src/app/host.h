// The host: everything the engines show or ask through "the window". The Qt
// window, the console front end and the tests' scripted host implement it.
// The engines never draw; they call the app-level helpers (dialogs.h,
// busy.h), which apply the program's rules and then call the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvu::app {

// Button sets, in the message-box codes of the program's tables.
enum class Buttons {
  kOk = 0,
  kOkCancel = 1,
  kAbortRetryIgnore = 2,
  kYesNoCancel = 3,
  kYesNo = 4,
  kRetryCancel = 5,
  kYesNoAbortNoToAll = 6,  // the batch interpreter's source-missing question
  kYesNoAll = 7,             // the overwrite question of Execute (error dialog)
  kAbortRetryIgnoreAll = 8,  // the copy-error question of Execute (error dialog)
  kYesNoCancelAll = 9,       // "Delete non empty directory" of the selected-line actions
  kYesNoCancelAbort = 10,    // the batch interpreter's "Create Target directory now" question
  kYesCancel = 11,           // the first question of the selected-line deletions
  kSaveDiscardCancel = 12,   // unsaved changes: Save (Yes), Discard (No), Cancel
};

enum class Icon {
  kNone = 0,
  kStop = 16,
  kQuestion = 32,
  kWarning = 48,
  kInformation = 64,
};

enum class Answer {
  kNone = 0,
  kOk = 1,
  kCancel = 2,
  kAbort = 3,
  kRetry = 4,
  kIgnore = 5,
  kYes = 6,
  kNo = 7,
  kAll = 8,
  kNoToAll = 9,
};

// "ok", "cancel", ... as the console's --answers list spells them; "none"
// for kNone.
std::string_view AnswerWord(Answer answer);

// Colours of the frame around the to-do list.
enum class PanelColour { kRunning, kPreview, kDone, kError };

enum class PowerAction { kSleep, kShutdown };

class Host {
 public:
  virtual ~Host() = default;

  // A modal box. `text` is final (titles and the three trailing blanks are
  // added by the dialog helpers). `default_answer` is the button that Enter
  // picks (kNone = the box's first button).
  virtual Answer MessageBox(std::string_view title, std::string_view text, Buttons buttons, Icon icon,
                            Answer default_answer) = 0;
  // A text input box; false when cancelled, else *value holds the text.
  virtual bool InputBox(std::string_view title, std::string_view prompt, std::string* value) = 0;

  // The wait window: creates it when needed and sets its lines. A null
  // `small_line` keeps the small line as it is.
  virtual void SetWaitLines(const std::string* small_line, const std::string& main_line) = 0;
  // Closes the wait window; true when one was open.
  virtual bool CloseWaitWindow() = 0;
  virtual bool IsMinimised() const { return false; }
  // Minimises or restores the main window (the pause question minimises it
  // while it is open).
  virtual void SetMinimised(bool minimised) {}

  virtual void SetCaption(std::string_view text) = 0;
  // The application title (the task bar's text), apart from the window's
  // caption: Execute shows its percentage there.
  virtual void SetAppTitle(std::string_view text) {}
  // Status-bar panel 0, 1 or 2.
  virtual void SetStatus(int panel, std::string_view text) = 0;
  // The text panel 0, 1 or 2 shows now (empty for any other panel): the
  // end of a batch run hands it to the report.
  virtual std::string StatusText(int panel) const { return {}; }
  // Progress bar position, 0-100.
  virtual void SetProgress(int position) = 0;
  virtual void SetPanelColour(PanelColour colour) {}
  virtual void SetBreakButtonVisible(bool visible) {}
  virtual void SetBusyCursor(bool busy) {}
  virtual void ShowReportTab() {}

  // The system's information beep (the power countdown starts with one).
  virtual void Beep() {}

  // Lets pending window messages through (Break, Esc). The console host
  // checks for an interrupt here.
  virtual void PumpMessages() {}
  // The to-do list changed (lines appended or states changed): repaint.
  virtual void RepaintList() {}
  // Scrolls the to-do list so that line `index` is its top line and gives
  // the list the focus.
  virtual void ScrollListTo(int index) {}
  // The folder panels show their folders again (a folder was just made).
  virtual void RefreshFolderPanels() {}

  // An execution of the to-do list is about to start, or has just ended
  // (its done marks and report lines written); the window notes what became
  // of each line.
  virtual void ExecuteBegins() {}
  virtual void ExecuteEnded() {}

  // A report line that names an error or a warning, as it is added (the
  // console prints it on stderr at once; the window has the report tab).
  virtual void ProblemLine(std::string_view text) {}

  // Starts a program with an argument vector (never through a shell); the
  // power action when done starts "systemctl" this way. Tests record it.
  virtual bool Launch(const std::vector<std::string>& argv) { return false; }
};

}  // namespace korvu::app
