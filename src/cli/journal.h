// Under systemd, stderr may be a stream into the journal; the journal then
// reads a "<N>" at the start of a line as the line's priority.
#pragma once

#include <string_view>

namespace korvu::cli {

// True when stderr is the journal's stream: JOURNAL_STREAM ("DEVICE:INODE",
// set by systemd for a service whose output goes to the journal) names the
// file stderr is. A service whose stderr goes elsewhere (a file, a pipe)
// inherits the variable but gets plain lines.
bool StderrIsJournal();

// The pure test behind it: `journal_stream` as systemd sets it, against
// stderr's device and inode.
bool IsJournalStream(std::string_view journal_stream, unsigned long long device, unsigned long long inode);

// The priority prefix of a problem line in the journal: "<3>" (error) for a
// line that names an ERROR, else "<4>" (warning).
std::string_view ProblemPriority(std::string_view line);

// The prefix of the program's own error messages: "<3>".
inline constexpr std::string_view kErrorPriority = "<3>";

// Prints "korvu-cli: MESSAGE" as a line on stderr, with kErrorPriority in
// front when stderr is the journal.
void PrintError(std::string_view message);

}  // namespace korvu::cli
