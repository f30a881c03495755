// The execute driver: carries out the to-do list from top to bottom, once.
// Creates folders, copies files (either direction), deletes or shreds files
// and folders, keeps old versions, rewrites each carried-out line with its
// done mark, writes one report line per action, asks on special files and
// copy errors, collects copies to retry in a console script, and writes the
// summary.
#pragma once

#include <string>
#include <string_view>

#include "app/session.h"
#include "execute/power.h"

namespace korvu::execute {

// Who started the run.
enum class ExecSender {
  kBatchRun,            // the batch interpreter, once per job (no sender)
  kExecuteButton,       // "&Execute" (refreshes the folder panels after '[' lines)
  kExecuteBatchButton,  // "&Execute B" of the Batch tab
};

// Carries out the to-do list of `s`. Interactive runs (a button as sender)
// ask the busy question, reset the run counters, refuse an empty list, and
// end with the summary line, Busy cleared and, when `power` has an item
// checked and no break happened, the power action. Batch runs start just
// above the first line that is not Disabled and leave the progress bar at
// 75. No result: the outcome is in the list, the report and the colours.
void Execute(app::Session& s, ExecSender sender, PowerMenu* power = nullptr);

// A path quoted for a POSIX shell: in single quotes, each single quote
// written as '\'' , so that no name can change the command it stands in.
std::string ShellQuote(std::string_view text);

// The error line of a failed copy (status above 0), by the status table.
// `note` is the target's attribute note (empty when it had none).
std::string CopyErrorLine(int status, std::string_view source, std::string_view target, std::string_view note);
// The same with the system's text of `reason` (an errno value; 0 for none)
// after it in brackets, where the line does not carry that text already.
std::string CopyErrorLine(int status, std::string_view source, std::string_view target, std::string_view note,
                          int reason);

}  // namespace korvu::execute
