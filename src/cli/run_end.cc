#include "cli/run_end.h"

#include <string_view>

#include "cli/json_summary.h"

namespace korvu::cli {
namespace {

// A report line on stderr: its CR LF breaks become LF.
void PrintReportLine(std::FILE* err, std::string_view line) {
  std::string text(line);
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  std::fprintf(err, "%s\n", text.c_str());
}

}  // namespace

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

void FinishRun(const RunEnd& end, const CliArgs& args, std::FILE* out, std::FILE* err) {
  const app::Session& s = *end.session;
  // The to-do list is the result of a run: on stdout unless it goes to a
  // file or stdout carries the JSON object.
  if (!args.quiet && !args.json && args.todo_out.empty()) {
    for (const model::TodoLine& line : s.todo.lines()) {
      std::fprintf(out, "%d\t%s\n", static_cast<int>(line.State), line.Text.c_str());
    }
  }
  if (args.json) std::fprintf(out, "%s\n", JsonSummary(end).c_str());
  std::fflush(out);
  if (args.verbose) {
    for (const std::string& line : s.report.lines) PrintReportLine(err, line);
  }
  std::fprintf(err, "%s\n", SummaryLine(end.verdict, s, end.preview, end.elapsed_ms).c_str());
  std::fflush(err);
}

}  // namespace korvu::cli
