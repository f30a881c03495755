// The host of korvu-cli: the program without a window.
//
// Boxes: every box is printed to stderr on one line as
//   [TITLE] TEXT => ANSWER
// with the text exactly as the box shows it and its line breaks shown as
// "\n". A box that offers more than OK is answered from the --answers queue
// first; then by the user when stdin is a terminal; otherwise by its
// negative choice (Cancel where offered, else No, else Abort), so an
// unattended run never waits and never says yes to a question nobody saw.
// An input box takes "text:VALUE" (the value), "ok" (keep the preset text)
// or "cancel"; unanswered, it is cancelled. A queued answer that the box
// does not offer is used up, noted on stderr, and replaced by the negative
// choice.
//
// Status, progress, caption and wait-window texts: one updating line on
// stderr when stderr is a terminal (redrawn at most ten times a second);
// plain lines otherwise, at most two batches a second, the latest text of
// each status panel, the caption and the wait window kept until it can be
// printed, and never the same line twice in a row.
//
// Problem lines (report lines that name an error or a warning) are printed
// on stderr as they come, without the report's time stamp; on a terminal the
// updating line is cleared first and drawn again below. When stderr is the
// journal, each begins with its priority: "<3>" for an ERROR, else "<4>".
// Quiet (-q), the status, progress, caption and wait-window texts are left
// out; boxes and problem lines stay.
//
// Ctrl+C (after InstallInterruptHandler): the first one requests a break,
// which the next PumpMessages (or the end of a question the user was asked)
// turns into app::Break on the attached session; a second one ends the
// process at once with exit status 3.
// SIGTERM and SIGHUP (a stopped service, a closed terminal, a shutdown)
// request the same clean break, however often they come; from then on no
// answer is read any more (standard input becomes /dev/null, so a question
// waiting at the terminal takes its negative choice). SIGPIPE is ignored:
// output that has nowhere to go is lost, the run goes on.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/host.h"
#include "app/session.h"

namespace korvu::cli {

// One entry of the --answers list: a button, or a text for an input box.
struct ScriptAnswer {
  app::Answer button = app::Answer::kNone;
  std::optional<std::string> text;

  bool operator==(const ScriptAnswer&) const = default;
};

// Parses a comma-separated --answers list: ok, cancel, yes, no, all, abort,
// retry, ignore, notoall (any case, blanks around a word ignored) or
// text:VALUE (VALUE taken as it stands, up to the next comma; it cannot hold
// a comma). An empty list gives no answers. False with *error set on an
// unknown word or an empty entry; *out is then unchanged.
bool ParseAnswers(std::string_view list, std::deque<ScriptAnswer>* out, std::string* error);

struct ConsoleOptions {
  std::ostream* err = nullptr;  // nullptr = std::cerr
  std::istream* in = nullptr;   // nullptr = std::cin
  bool stdin_is_tty = false;
  bool stderr_is_tty = false;
  int columns = 80;  // width of the terminal, for the updating line
  std::function<int64_t()> tick_ms;  // empty = the steady clock
  bool quiet = false;    // no status, progress, caption or wait-window texts (-q)
  bool journal = false;  // stderr is the journal: problem lines carry their priority ("<3>", "<4>")
};

// The real streams, with the terminal flags and width asked of the system.
ConsoleOptions SystemConsoleOptions();

class ConsoleHost : public app::Host {
 public:
  explicit ConsoleHost(ConsoleOptions options = SystemConsoleOptions());
  ~ConsoleHost() override;
  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  void SetAnswers(std::deque<ScriptAnswer> answers) { answers_ = std::move(answers); }
  size_t answers_left() const { return answers_.size(); }
  // The session a Ctrl+C breaks. The session is built over the host, so it
  // is attached afterwards.
  void AttachSession(app::Session* session) { session_ = session; }
  // True once a Ctrl+C, SIGTERM or SIGHUP has come (it may still wait for
  // the next PumpMessages to become a break).
  bool interrupted() const;
  const std::string& status(int panel) const { return status_[panel >= 0 && panel < 3 ? panel : 0]; }

  // Prints what is still held back and ends the updating line, leaving its
  // last text on the screen. Called by the destructor too.
  void Finish();

  // Ctrl+C, SIGTERM, SIGHUP and SIGPIPE handling for the whole process
  // (see the file comment).
  static void InstallInterruptHandler();
  static void RemoveInterruptHandler();

  app::Answer MessageBox(std::string_view title, std::string_view text, app::Buttons buttons,
                         app::Icon icon, app::Answer default_answer) override;
  bool InputBox(std::string_view title, std::string_view prompt, std::string* value) override;
  void SetWaitLines(const std::string* small_line, const std::string& main_line) override;
  bool CloseWaitWindow() override;
  void SetCaption(std::string_view text) override;
  void SetStatus(int panel, std::string_view text) override;
  std::string StatusText(int panel) const override { return panel >= 0 && panel < 3 ? status_[panel] : std::string(); }
  void SetProgress(int position) override;
  // The terminal's bell, when stderr is a terminal (a log file gets none).
  void Beep() override;
  void PumpMessages() override;
  void ProblemLine(std::string_view text) override;

 private:
  // Where a progress text comes from; each keeps its latest held-back text.
  enum Source { kPanel0, kPanel1, kPanel2, kWait, kCaption, kSourceCount };
  struct Held {
    bool set = false;
    uint64_t order = 0;
    std::string text;
  };

  void Show(Source source, std::string text);
  void FlushProgress(bool force);
  void DrawLine();
  // Gets the stream ready for a box: held texts printed, the updating line
  // cleared.
  void BeforeBox();
  // Turns a break request that came since the last look into app::Break.
  void TakeInterrupt();
  app::Answer AskUser(const std::string& head, app::Buttons buttons, app::Answer default_answer);
  bool ReadLine(std::string* line, bool hide_input);
  void Write(std::string_view text);
  int64_t Tick() const;

  std::ostream* err_;
  std::istream* in_;
  bool stdin_is_tty_;
  bool stderr_is_tty_;
  int columns_;
  bool quiet_;
  bool journal_;
  std::function<int64_t()> tick_ms_;

  std::deque<ScriptAnswer> answers_;
  app::Session* session_ = nullptr;
  std::sig_atomic_t interrupts_seen_ = 0;
  bool interrupted_ = false;

  std::string status_[3];
  std::string wait_small_;
  bool wait_open_ = false;
  int progress_ = 0;

  // Plain-line output.
  Held held_[kSourceCount];
  uint64_t order_ = 0;
  std::string last_line_;
  bool any_output_ = false;
  int64_t last_output_ms_ = 0;
  // Updating-line output.
  std::string current_;
  bool dirty_ = false;
  bool line_open_ = false;
};

}  // namespace korvu::cli
