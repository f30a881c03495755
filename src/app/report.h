// The report log and the to-do list's line appender. The report is a list
// of time-stamped lines in memory (Session::report); warnings and errors
// always go in, everything else only when "Make Report" is on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/session.h"

namespace korvu::app {

// Appends a line to the to-do list (state Disabled; the caller sets the
// state it wants through the returned index). A line beginning "#-" is a
// warning: WarningCount goes up by one and the line goes to the report. A
// line beginning "#'" (a note) goes to the report without being counted.
// The list is not repainted here; callers repaint when they are done.
size_t AddTodoLine(Session& s, std::string text);
// The same for a line put in front of the line at `index`.
void InsertTodoLine(Session& s, size_t index, std::string text);

// A "#-" line of the to-do list: WarningCount goes up by one, and so does
// RunOutcome::Warnings unless the line names an error or closes a run
// ("#-== ..."); the line goes to the report (AddReportLine).
void NoteWarningLine(Session& s, std::string_view text);

// Appends one line to the report. Without MakeReport only lines beginning
// "#-" or holding "ERROR" among their first ten characters are kept. The
// first CR LF in the text becomes a blank and an empty line follows the
// line; the line itself begins with FormatReportTimestamp. A line that
// names an error or a warning (one beginning "#-", or holding "ERROR" or
// "WARNING" among its first ten characters) is handed to the host's
// ProblemLine as well, whether or not the report keeps it; one that names
// an error ("ERROR" among its first ten characters) is counted in
// RunOutcome::ErrorLines, so that no run that told of an error ends as done.
void AddReportLine(Session& s, std::string_view text);

// A line that marks where a run starts or ends ("#-# Batch START ..."): it
// begins "#-" only to stand out in the report. Kept as AddReportLine keeps
// it, but never handed to the host as a problem.
void AddReportHeading(Session& s, std::string_view text);

// "yyyy-mm-dd_hh:nn:ss " of the session's clock in local time, with the
// trailing blank.
std::string FormatReportTimestamp(const Session& s);

// Empties the report. The error mark stays (the clear button resets it).
void ClearReport(Session& s);

// Empties the to-do list and repaints it. Nothing else is reset: no
// BreakFlag, no WarningCount, no status texts or colours (that is the
// window's clear command, which calls this).
void ClearTodoList(Session& s);
// The clear that a command does before it writes its own lines in the
// to-do list: the list, the report's error mark, the cursor, colour,
// application title, progress and BreakFlag.
void ClearTodoByCommand(Session& s);

// The name the save dialog proposes: batch folder + "\" + the current
// batch list's name without folder and extension + "@" + the time as
// "yyyy-mm-dd_hh-nn-ss" + ".txt".
std::string ProposedReportFileName(const Session& s);

// Writes the report to `path` (drive form), lines ended by CR LF: with
// `unicode` as UTF-16 little-endian with its byte-order mark, else in the
// ANSI character set without a mark. Failures are not reported to the user;
// the result (false on any failure) is for tests. The report is unchanged.
bool SaveReport(Session& s, std::string_view path, bool unicode);

// The save after a command-line run with "/Rs": batch folder + "\" + the
// batch list's name without folder and extension + ".txt", ANSI, each run
// overwriting the last. A failure counts in RunOutcome::UnwrittenOutputs
// and adds the error line "ERROR - Report not saved (REASON): PATH" to the
// report (and so to the host's problem lines).
void SaveReportAfterRun(Session& s);

// Where SaveReportAfterRun saves the report (drive form).
std::string ReportAfterRunPath(const Session& s);

}  // namespace korvu::app
