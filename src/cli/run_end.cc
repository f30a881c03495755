#include "cli/run_end.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/journal.h"
#include "cli/json_summary.h"

namespace korvu::cli {
namespace {

// A report line on stderr: its CR LF breaks become LF.
void PrintReportLine(std::FILE* err, std::string_view line) {
  std::string text(line);
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  std::fprintf(err, "%s\n", text.c_str());
}

// The error of a stream so far, once its buffer is flushed: 0 when every
// byte written to it went out.
int StreamError(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) != 0) return errno != 0 ? errno : EIO;
  return std::ferror(stream) ? EIO : 0;
}

// Whether the loss of stdout's bytes was told already.
bool g_stdout_error_told = false;

// Says that standard output lost bytes, once (not for a reader that closed
// its end of a pipe: it wanted no more, as with `| head`).
void ReportStdoutError(int error) {
  if (error != EPIPE && !g_stdout_error_told) {
    PrintError(std::string("cannot write standard output: ") + std::strerror(error));
  }
  g_stdout_error_told = true;
}

}  // namespace

int CloseStdout(int status) {
  int error = StreamError(stdout);
  // Closed here, so that an error of the close itself is seen, not lost at
  // exit.
  errno = 0;
  if (std::fclose(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) return status;
  ReportStdoutError(error);
  return status == 0 ? 1 : status;
}

RunEnd MakeRunEnd(const app::Session& s, bool interrupted, std::string command, bool preview, bool dry_run,
                  int64_t elapsed_ms) {
  RunEnd end;
  end.session = &s;
  end.verdict = VerdictOf(s, interrupted);
  end.exit_status = ExitStatusOf(end.verdict);
  end.command = std::move(command);
  end.preview = preview;
  end.dry_run = dry_run;
  end.batch_list = s.locations.CurrentBatchPath;
  end.elapsed_ms = elapsed_ms;
  return end;
}

int FinishRun(const RunEnd& end, const CliArgs& args, std::FILE* out, std::FILE* err) {
  const app::Session& s = *end.session;
  // The to-do list is the result of a run: on stdout unless it goes to a
  // file or stdout carries the JSON object.
  if (!args.quiet && !args.json && args.todo_out.empty()) {
    for (const model::TodoLine& line : s.todo.lines()) {
      std::fprintf(out, "%d\t%s\n", static_cast<int>(line.State), line.Text.c_str());
    }
  }
  if (args.json) std::fprintf(out, "%s\n", JsonSummary(end).c_str());
  // The to-do list or the JSON object is the run's result: a run whose
  // result did not arrive did not end as done.
  Verdict verdict = end.verdict;
  if (const int error = StreamError(out); error != 0) {
    if (out == stdout) ReportStdoutError(error);
    std::clearerr(out);
    if (verdict == Verdict::kDone) verdict = Verdict::kDoneWithErrors;
  }
  if (args.verbose) {
    for (const std::string& line : s.report.lines) PrintReportLine(err, line);
  }
  std::fprintf(err, "%s\n", SummaryLine(verdict, s, end.preview, end.elapsed_ms).c_str());
  std::fflush(err);
  return verdict == end.verdict ? end.exit_status : ExitStatusOf(verdict);
}

}  // namespace korvu::cli
