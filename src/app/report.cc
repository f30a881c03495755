#include "app/report.h"

#include "app/dialogs.h"
#include "sys/encoding.h"
#include "sys/locale_format.h"
#include "sys/network.h"
#include "sys/utf.h"

namespace korvu::app {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The batch list's file name without folder and extension.
std::string BatchListBaseName(std::string_view path) {
  const size_t sep = path.find_last_of("\\:");
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

// Batch folder + "\" + name, without doubling a backslash the folder ends in.
std::string InBatchFolder(const Session& s, std::string_view name) {
  std::string out = s.locations.BatchDir;
  if (out.empty() || out.back() != '\\') out += '\\';
  out += name;
  return out;
}

// The first ten characters of a line, where its kind is told.
std::string_view Head(std::string_view text) { return text.substr(0, sys::ByteOffsetOfUnits(text, 10)); }

bool NamesAnError(std::string_view text) { return Head(text).find("ERROR") != std::string_view::npos; }

// A line that names an error or a warning: a "#-" line, or one whose first
// ten characters hold "ERROR" or "WARNING".
bool NamesAProblem(std::string_view text) {
  if (StartsWith(text, "#-")) return true;
  return NamesAnError(text) || Head(text).find("WARNING") != std::string_view::npos;
}

// What every line a writer adds outside the comparison goes through: a
// warning is counted, warnings and notes go to the report.
void NoteTodoLine(Session& s, const std::string& text) {
  if (StartsWith(text, "#-")) {
    NoteWarningLine(s, text);
  } else if (StartsWith(text, "#'")) {
    AddReportLine(s, text);
  }
}

}  // namespace

void NoteWarningLine(Session& s, std::string_view text) {
  ++s.run.WarningCount;
  // The run's facts count the warnings of the plan as those of execution;
  // errors and the closing lines of a run ("#-== ...") are told elsewhere.
  if (!StartsWith(text, "#-==") && !NamesAnError(text)) ++s.run.Outcome.Warnings;
  AddReportLine(s, text);
}

size_t AddTodoLine(Session& s, std::string text) {
  NoteTodoLine(s, text);
  return s.todo.Add(std::move(text));
}

void InsertTodoLine(Session& s, size_t index, std::string text) {
  NoteTodoLine(s, text);
  s.todo.Insert(index, std::move(text));
}

std::string FormatReportTimestamp(const Session& s) {
  // The colons stand for the locale's time separator, which is ":" here.
  return sys::FormatDateTime("yyyy-mm-dd_hh:nn:ss ", sys::LocalTime(s.Now()));
}

void AddReportLine(Session& s, std::string_view text) {
  if (NamesAnError(text)) ++s.run.Outcome.ErrorLines;
  if (NamesAProblem(text)) s.host.ProblemLine(text);
  AddReportHeading(s, text);
}

void AddReportHeading(Session& s, std::string_view text) {
  if (!s.job.MakeReport && !StartsWith(text, "#-") && !NamesAnError(text)) return;
  std::string line = FormatReportTimestamp(s);
  const size_t crlf = text.find("\r\n");
  if (crlf == std::string_view::npos) {
    line.append(text);
    s.report.lines.push_back(std::move(line));
    return;
  }
  line.append(text.substr(0, crlf));
  line += ' ';
  line.append(text.substr(crlf + 2));
  s.report.lines.push_back(std::move(line));
  s.report.lines.emplace_back();
}

void ClearReport(Session& s) { s.report.lines.clear(); }

void ClearTodoList(Session& s) {
  s.todo.Clear();
  s.host.RepaintList();
}

void ClearTodoByCommand(Session& s) {
  ClearTodoList(s);
  s.report.error_mark = false;
  s.host.SetBusyCursor(false);
  s.host.SetPanelColour(PanelColour::kRunning);
  s.host.SetAppTitle(kMainCaption);
  s.run.ProgressPosition = 0;
  s.host.SetProgress(0);
  s.run.BreakFlag = false;
}

std::string ProposedReportFileName(const Session& s) {
  const std::string stamp = sys::FormatDateTime("yyyy-mm-dd_hh-nn-ss", sys::LocalTime(s.Now()));
  return InBatchFolder(s, BatchListBaseName(s.locations.CurrentBatchPath) + "@" + stamp + ".txt");
}

namespace {

sys::Error WriteReport(Session& s, std::string_view path, bool unicode) {
  const std::string text = sys::JoinCrLf(s.report.lines);
  const std::string bytes = unicode ? sys::EncodeText(text, sys::TextEncoding::kUtf16Le, true)
                                    : sys::EncodeText(text, sys::TextEncoding::kAnsi, false);
  return sys::WriteFileBytes(s.fs, path, bytes, true);
}

}  // namespace

bool SaveReport(Session& s, std::string_view path, bool unicode) { return WriteReport(s, path, unicode) == 0; }

std::string ReportAfterRunPath(const Session& s) {
  return InBatchFolder(s, BatchListBaseName(s.locations.CurrentBatchPath) + ".txt");
}

void SaveReportAfterRun(Session& s) {
  const std::string path = ReportAfterRunPath(s);
  const sys::Error err = WriteReport(s, path, false);
  if (err == 0) return;
  // Nobody watches an unattended run: the report it was asked for is its
  // only account, so a report that is not there is an error of the run.
  ++s.run.Outcome.UnwrittenOutputs;
  AddReportLine(s, "ERROR - Report not saved (" + sys::ErrorMessageText(err) + "): " + path);
}

}  // namespace korvu::app
