#include "cli/console_host.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <vector>

#include "app/busy.h"
#include "app/dialogs.h"
#include "cli/journal.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::cli {
namespace {

using app::Answer;
using app::AnswerWord;
using app::Buttons;
using sys::OneLine;

// Plain lines: at most one batch of held-back texts per interval.
constexpr int64_t kPlainLineIntervalMs = 500;
// Updating line: at most one redraw per interval.
constexpr int64_t kRedrawIntervalMs = 100;

constexpr Answer kWordAnswers[] = {Answer::kOk,    Answer::kCancel, Answer::kYes,
                                   Answer::kNo,    Answer::kAll,    Answer::kAbort,
                                   Answer::kRetry, Answer::kIgnore, Answer::kNoToAll};

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ButtonList(Buttons buttons, std::string_view separator) {
  std::string out;
  for (Answer a : app::ButtonAnswers(buttons)) {
    if (!out.empty()) out += separator;
    out += AnswerWord(a);
  }
  return out;
}

// An input box that asks for a password: its value is never echoed or
// printed.
bool IsSecretPrompt(std::string_view title, std::string_view prompt) {
  return sys::FindNoCase(prompt, "password") != std::string_view::npos ||
         sys::FindNoCase(title, "password") != std::string_view::npos;
}

// The first `columns` code points of `text`.
std::string FitColumns(const std::string& text, int columns) {
  if (columns <= 0) return text;
  size_t pos = 0;
  int count = 0;
  while (pos < text.size() && count < columns) {
    sys::DecodeUtf8(text, &pos);
    ++count;
  }
  return text.substr(0, pos);
}

// A report line on one line: line breaks become blanks, trailing blanks go.
std::string ProblemText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

// Break requests (Ctrl+C, SIGTERM, SIGHUP) shared with the signal handler.
volatile std::sig_atomic_t g_interrupts = 0;
// Ctrl+C presses alone: the second one quits at once.
volatile std::sig_atomic_t g_ctrl_c = 0;
bool g_handler_installed = false;
// The signals the handler takes, and what was there before.
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous_actions[std::size(kBreakSignals)];
struct sigaction g_previous_pipe_action;

void WriteRaw(const char* text) {
  size_t len = 0;
  while (text[len] != '\0') ++len;
  while (len > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, len);
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

// Nobody will answer any more: a read waiting at the terminal, restarted
// after the handler, meets the end of /dev/null and the question takes its
// negative choice.
void StopReadingAnswers() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (fd != STDIN_FILENO) {
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
}

extern "C" void OnInterrupt(int sig) {
  if (sig != SIGINT) {
    // A stopped service, a closed terminal or a shutdown: break cleanly,
    // however often it is asked. The message may have nowhere to go.
    const bool first = g_interrupts == 0;
    g_interrupts = g_interrupts + 1;
    StopReadingAnswers();
    if (first) {
      WriteRaw(sig == SIGTERM ? "\nkorvu-cli: SIGTERM received; breaking off the run\n"
                                 : "\nkorvu-cli: SIGHUP received; breaking off the run\n");
    }
    return;
  }
  if (g_ctrl_c > 0) {
    WriteRaw("\nkorvu-cli: stopped at once\n");
    ::_exit(3);
  }
  g_ctrl_c = g_ctrl_c + 1;
  g_interrupts = g_interrupts + 1;
  WriteRaw("\nkorvu-cli: break requested; press Ctrl+C again to quit at once\n");
}

}  // namespace

bool ParseAnswers(std::string_view list, std::deque<ScriptAnswer>* out, std::string* error) {
  std::deque<ScriptAnswer> parsed;
  if (!TrimBlanks(list).empty()) {
    size_t start = 0;
    int position = 0;
    while (true) {
      const size_t comma = list.find(',', start);
      const std::string_view item =
          list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      ++position;
      const std::string_view word = TrimBlanks(item);
      ScriptAnswer answer;
      if (word.empty()) {
        *error = "--answers: entry " + std::to_string(position) + " is empty";
        return false;
      }
      if (LowerAscii(word.substr(0, 5)) == "text:") {
        // The value as it stands: only the blanks before "text:" are dropped.
        const size_t lead = item.find_first_not_of(" \t");
        answer.text = std::string(item.substr(lead + 5));
      } else {
        const std::string lower = LowerAscii(word);
        for (Answer a : kWordAnswers) {
          if (lower == AnswerWord(a)) answer.button = a;
        }
        if (answer.button == Answer::kNone) {
          *error = "--answers: unknown answer \"" + std::string(word) +
                   "\" (expected ok, cancel, yes, no, all, abort, retry, ignore, notoall or text:VALUE)";
          return false;
        }
      }
      parsed.push_back(std::move(answer));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  *out = std::move(parsed);
  return true;
}

ConsoleOptions SystemConsoleOptions() {
  ConsoleOptions options;
  options.stdin_is_tty = ::isatty(STDIN_FILENO) == 1;
  options.stderr_is_tty = ::isatty(STDERR_FILENO) == 1;
  options.journal = StderrIsJournal();
  struct winsize size {};
  if (options.stderr_is_tty && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    options.columns = size.ws_col;
  }
  return options;
}

ConsoleHost::ConsoleHost(ConsoleOptions options)
    : err_(options.err ? options.err : &std::cerr),
      in_(options.in ? options.in : &std::cin),
      stdin_is_tty_(options.stdin_is_tty),
      stderr_is_tty_(options.stderr_is_tty),
      columns_(options.columns),
      quiet_(options.quiet),
      journal_(options.journal),
      tick_ms_(options.tick_ms ? std::move(options.tick_ms) : app::Session::DefaultTickMs),
      interrupts_seen_(g_interrupts) {}

ConsoleHost::~ConsoleHost() { Finish(); }

void ConsoleHost::InstallInterruptHandler() {
  if (g_handler_installed) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // One handler at a time: the signals wait for each other.
  sigemptyset(&action.sa_mask);
  for (const int sig : kBreakSignals) sigaddset(&action.sa_mask, sig);
  // Restart interrupted system calls: file operations in progress must not
  // fail because of the break request; the loops see it at their next pump.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kBreakSignals); ++i) {
    ::sigaction(kBreakSignals[i], &action, &g_previous_actions[i]);
  }
  // A closed pipe or terminal must not end the run: the write fails, the
  // run goes on and still writes its report.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_previous_pipe_action);
  g_handler_installed = true;
}

void ConsoleHost::RemoveInterruptHandler() {
  if (!g_handler_installed) return;
  for (size_t i = 0; i < std::size(kBreakSignals); ++i) {
    ::sigaction(kBreakSignals[i], &g_previous_actions[i], nullptr);
  }
  ::sigaction(SIGPIPE, &g_previous_pipe_action, nullptr);
  g_handler_installed = false;
}

void ConsoleHost::Write(std::string_view text) {
  err_->write(text.data(), static_cast<std::streamsize>(text.size()));
  err_->flush();
}

int64_t ConsoleHost::Tick() const { return tick_ms_(); }

// ---- Boxes ----

void ConsoleHost::BeforeBox() {
  if (stderr_is_tty_) {
    if (line_open_) Write("\r\x1b[K");
    line_open_ = false;
    last_line_.clear();
  } else {
    FlushProgress(true);
  }
}

Answer ConsoleHost::MessageBox(std::string_view title, std::string_view text, Buttons buttons, app::Icon icon,
                               Answer default_answer) {
  BeforeBox();
  const std::string head = "[" + std::string(title) + "] " + OneLine(text);
  Answer answer = Answer::kOk;
  if (buttons != Buttons::kOk) {
    if (!answers_.empty()) {
      const ScriptAnswer given = answers_.front();
      answers_.pop_front();
      if (!given.text && app::ButtonsOffer(buttons, given.button)) {
        answer = given.button;
      } else {
        answer = app::NegativeAnswer(buttons);
        Write("korvu-cli: answer \"" +
              (given.text ? "text:" + *given.text : std::string(AnswerWord(given.button))) +
              "\" does not fit this box (" + ButtonList(buttons, ", ") + "); taking " +
              std::string(AnswerWord(answer)) + "\n");
      }
    } else if (stdin_is_tty_) {
      answer = AskUser(head, buttons, default_answer);
      // A signal that came while the question waited ends the run now,
      // whatever the answer was.
      TakeInterrupt();
      return answer;
    } else {
      answer = app::NegativeAnswer(buttons);
    }
  }
  Write(head + " => " + std::string(AnswerWord(answer)) + "\n");
  return answer;
}

Answer ConsoleHost::AskUser(const std::string& head, Buttons buttons, Answer default_answer) {
  const std::vector<Answer> offered = app::ButtonAnswers(buttons);
  const Answer enter = app::ButtonsOffer(buttons, default_answer) ? default_answer : offered.front();
  Write(head + " => [" + ButtonList(buttons, "/") + ", Enter = " + std::string(AnswerWord(enter)) + "] ");
  std::string line;
  while (ReadLine(&line, false)) {
    const std::string typed = LowerAscii(TrimBlanks(line));
    if (typed.empty()) return enter;
    // A word or its beginning; the first button in the box's order wins, so
    // "n" is No even where No to All is offered too.
    for (Answer a : offered) {
      if (AnswerWord(a).substr(0, typed.size()) == typed) return a;
    }
    Write("please answer " + ButtonList(buttons, ", ") + ": ");
  }
  const Answer answer = app::NegativeAnswer(buttons);
  Write(std::string(AnswerWord(answer)) + "\n");
  return answer;
}

bool ConsoleHost::ReadLine(std::string* line, bool hide_input) {
  // Echo is switched off only on the real terminal.
  const bool hide = hide_input && in_ == &std::cin && ::isatty(STDIN_FILENO) == 1;
  struct termios saved {};
  if (hide && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(*in_, *line));
  if (hide) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    Write("\n");
  }
  if (ok && !line->empty() && line->back() == '\r') line->pop_back();
  return ok;
}

bool ConsoleHost::InputBox(std::string_view title, std::string_view prompt, std::string* value) {
  BeforeBox();
  const bool secret = IsSecretPrompt(title, prompt);
  const std::string head = "[" + std::string(title) + "] " + OneLine(prompt);
  bool ok = false;
  if (!answers_.empty()) {
    const ScriptAnswer given = answers_.front();
    answers_.pop_front();
    if (given.text) {
      *value = *given.text;
      ok = true;
    } else if (given.button == Answer::kOk || given.button == Answer::kCancel) {
      ok = given.button == Answer::kOk;
    } else {
      Write("korvu-cli: answer \"" + std::string(AnswerWord(given.button)) +
            "\" does not fit an input box (text:VALUE, ok, cancel); taking cancel\n");
    }
  } else if (stdin_is_tty_) {
    std::string line;
    Write(head + (secret ? "" : " [" + *value + "]") + " (Enter = keep, Ctrl+D = cancel) => ");
    const bool read = ReadLine(&line, secret);
    TakeInterrupt();
    if (read) {
      if (!line.empty()) *value = line;
      return true;
    }
    Write("cancel\n");
    return false;
  }
  Write(head + " => " + (ok ? "text:" + (secret ? std::string("***") : *value) : std::string("cancel")) + "\n");
  return ok;
}

// ---- Problem lines ----

void ConsoleHost::ProblemLine(std::string_view text) {
  const std::string line = ProblemText(text);
  if (line.empty()) return;
  // Held-back texts first, so the console keeps the run's order; on a
  // terminal the updating line is cleared and comes back below the line.
  BeforeBox();
  if (stderr_is_tty_ && !current_.empty()) dirty_ = true;
  Write((journal_ ? std::string(ProblemPriority(line)) : std::string()) + line + "\n");
}

// ---- Status, progress, caption, wait window ----

void ConsoleHost::SetWaitLines(const std::string* small_line, const std::string& main_line) {
  if (small_line) wait_small_ = *small_line;
  wait_open_ = true;
  const std::string_view small = TrimBlanks(wait_small_);
  const std::string_view main = TrimBlanks(main_line);
  std::string text(small);
  if (!text.empty() && !main.empty()) text += ' ';
  text += main;
  Show(kWait, std::move(text));
}

bool ConsoleHost::CloseWaitWindow() {
  const bool was_open = wait_open_;
  wait_open_ = false;
  wait_small_.clear();
  return was_open;
}

void ConsoleHost::SetCaption(std::string_view text) {
  // The bare program name is the caption's rest state; it says nothing.
  if (text == app::kMainCaption) return;
  Show(kCaption, std::string(text));
}

void ConsoleHost::SetStatus(int panel, std::string_view text) {
  if (panel < 0 || panel > 2) return;
  status_[panel] = text;
  Show(static_cast<Source>(kPanel0 + panel), std::string(text));
}

void ConsoleHost::SetProgress(int position) {
  if (position == progress_) return;
  progress_ = position;
  if (stderr_is_tty_ && !current_.empty()) {
    dirty_ = true;
    FlushProgress(false);
  }
}

void ConsoleHost::Beep() {
  if (stderr_is_tty_) Write("\a");
}

void ConsoleHost::PumpMessages() {
  TakeInterrupt();
  FlushProgress(false);
}

void ConsoleHost::TakeInterrupt() {
  if (g_interrupts == interrupts_seen_) return;
  interrupts_seen_ = g_interrupts;
  interrupted_ = true;
  if (session_) app::Break(*session_);
}

bool ConsoleHost::interrupted() const { return interrupted_ || g_interrupts != interrupts_seen_; }

void ConsoleHost::Show(Source source, std::string text) {
  if (quiet_ || TrimBlanks(text).empty()) return;
  if (stderr_is_tty_) {
    current_ = std::move(text);
    dirty_ = true;
  } else {
    Held& held = held_[source];
    held.set = true;
    held.order = ++order_;
    held.text = std::move(text);
  }
  FlushProgress(false);
}

void ConsoleHost::FlushProgress(bool force) {
  const int64_t interval = stderr_is_tty_ ? kRedrawIntervalMs : kPlainLineIntervalMs;
  if (stderr_is_tty_) {
    if (!dirty_) return;
  } else if (std::none_of(std::begin(held_), std::end(held_), [](const Held& h) { return h.set; })) {
    return;
  }
  const int64_t now = Tick();
  if (!force && any_output_ && now - last_output_ms_ < interval) return;
  any_output_ = true;
  last_output_ms_ = now;

  if (stderr_is_tty_) {
    DrawLine();
    return;
  }
  std::vector<Held*> ready;
  for (Held& held : held_) {
    if (held.set) ready.push_back(&held);
  }
  std::sort(ready.begin(), ready.end(), [](const Held* a, const Held* b) { return a->order < b->order; });
  for (Held* held : ready) {
    if (held->text != last_line_) {
      Write(OneLine(held->text) + "\n");
      last_line_ = held->text;
    }
    held->set = false;
    held->text.clear();
  }
}

void ConsoleHost::DrawLine() {
  dirty_ = false;
  std::string line;
  if (progress_ > 0) {
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%% ", progress_);
    line = percent;
  }
  line += OneLine(current_);
  line = FitColumns(line, columns_ - 1);
  if (line_open_ && line == last_line_) return;
  Write("\r" + line + "\x1b[K");
  line_open_ = true;
  last_line_ = line;
}

void ConsoleHost::Finish() {
  FlushProgress(true);
  if (line_open_) Write("\n");
  line_open_ = false;
  last_line_.clear();
}

}  // namespace korvu::cli
