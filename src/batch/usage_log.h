// The batch usage log: for every batch list, when it was last executed, how
// much that execution copied, and after how many days it is due again. It
// lives in the settings file, one section per list named after the list's
// full path without its drive letter and colon (so a list on a removable
// drive keeps its log when the letter changes). Nothing is kept in memory:
// every summary reads the file anew.
//
// Logging levels (the "SaveLastExecDate" option, app::Settings): 0 off,
// 1 on, 2 on and overdue lists offered for running at start-up.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/report.h"
#include "app/session.h"
#include "execute/power.h"

namespace korvu::batch {

inline constexpr std::string_view kLastExecDateKey = "LastExecDate";
inline constexpr std::string_view kWarnDaysAgoKey = "WarnDaysAgo";
inline constexpr std::string_view kTotCopykByteKey = "TotCopykByte";

inline constexpr std::string_view kUsageLoggingOffLine = "#--- WARNING - LOGGING BATCH USE IS NOT ENABLED ---";
inline constexpr std::string_view kUsageHeaderLine = "# ==    BATCH NAME   LAST USED DATE";
inline constexpr std::string_view kRunOverdueQuestion = "Do you want to run all overdue batch jobs now ?";
inline constexpr std::string_view kDueIntervalPrompt = "Interval between backups in days (0=disable)";

// The section of a batch list: its full path without the first two
// characters ("E:\Korvu\daily.bal" -> "\Korvu\daily.bal").
std::string UsageSectionName(std::string_view batch_path);

// One-line summary of a list's use: empty when the settings file does not
// exist; else "yyyy-mm-dd (   N days ago)" + "/int." + interval (not with
// Altlook 1) + "  >OVERDUE DAYS: " + excess (when overdue) + "  kB: " +
// the stored kilobytes (when stored). A stored date that is shorter than ten
// characters or not a date in the "yyyy-mm-dd" form gives no date part.
// Days are counted from the session's clock in local time.
std::string UsageSummary(app::Session& s, std::string_view batch_path);

// True when a summary says the list is overdue (">OVERDUE " after its
// first character).
bool IsOverdueSummary(std::string_view summary);

// Records in the list's section: value "@" = an execution (LastExecDate =
// today, TotCopykByte = CopiedBytes / 1024 rounded, with thousands
// separators); any other value is trimmed and stored as WarnDaysAgo. Other
// lines of the file stay as they are. False when the file cannot be read
// (it is then left alone, not replaced) or written.
bool UpdateUsageLog(app::Session& s, std::string_view batch_path, std::string_view value);
// The same, with the error that stopped it (0 when written).
sys::Error WriteUsageLog(app::Session& s, std::string_view batch_path, std::string_view value);

// TotCopykByte's text for a byte count: kilobytes (1024 bytes), rounded to
// a whole number (halves up) and to at most 12 significant digits, with the
// locale's thousands separator.
std::string FormatCopiedKB(int64_t bytes);

// True when the run really ran its jobs: it went to its end without a
// break and skipped no job (a drive not ready, a source or target folder
// missing, an invalid line, ...). Lines that failed inside a job that ran
// do not count against it: the job was carried out, and its failures show
// in the exit status and the report.
bool RanEveryJob(const app::Session& s);

// The end of "Execute B" and "Batch Run": with the logging level above 0,
// records the execution when the run ran every job (RanEveryJob), so that
// a skipped backup keeps showing as overdue; then sets the caption
// " Korvu - " + CurrentBatchPath + "  " + its summary (recorded or not).
// A record that cannot be written counts in RunOutcome::UnwrittenOutputs
// and adds "ERROR - Usage log not written (REASON): SETTINGS FILE" to the
// report.
void LogBatchExecution(app::Session& s, int logging_level);

// The window caption of the current list: " Korvu - " + path, with "  " +
// its summary appended when the logging level is above 0.
std::string BatchCaption(app::Session& s, int logging_level);

// The batch file list: names of the "*.bal" files of the batch folder
// (Session::locations.BatchDir), in the list's order (by name without
// regard to case); hidden files, folders and special entries are left out.
std::vector<std::string> BatchFileList(app::Session& s);

// The to-do list's clear command as the program calls it internally
// (app/report.h): the batch code calls it by its short name.
using app::ClearTodoByCommand;

// The batch folder + "\" + name, without doubling the backslash of a
// folder that is a drive root.
std::string InBatchDir(const app::Session& s, std::string_view name);

// One line of "LIST jobs Usage details": "# " + the list's name without
// extension, right aligned in 16 columns, three blanks and its
// UsageSummary; an overdue list's line begins "#-".
std::string UsageDetailLine(app::Session& s, std::string_view batch_path);

// The names of the overdue lists of the batch file list, in its order.
std::vector<std::string> OverdueBatchLists(app::Session& s);

// "LIST jobs Usage details": clears the to-do list (clear command) and
// lists every batch list of the batch file list with its summary, right
// aligned names, overdue ones as "#-" warning lines.
void ListUsageDetails(app::Session& s, int logging_level);

// "Set job due Interval ..." for the selected file `batch_path`: an input
// box titled "SET: " + file name offers the stored interval ("0" when
// none); OK stores the answer unchecked. False when cancelled.
bool SetDueInterval(app::Session& s, std::string_view batch_path);

// Runs one batch list for "RUN Overdue jobs ...": loads it into the batch
// editor, makes it the current list (SetCurrentBatch) and runs "Batch Run"
// without a sender (which updates the usage log itself).
using RunBatchList = std::function<void(const std::string& batch_path)>;

// "RUN Overdue jobs ...": asks first; clears the report; for each overdue
// list of the batch file list in order: clear command, the report line
// "\r\n# **** FILE: " + path, `run_list`; stops after a break, else waits
// 500 ms before the next one. Then "LIST jobs Usage details" and the power
// action of `power` (may be null). False when the question was not
// answered Yes.
bool RunOverdueJobs(app::Session& s, int logging_level, const RunBatchList& run_list,
                            execute::PowerMenu* power);

// The start-up reminder (logging level above 0, no second command-line
// parameter): "LIST jobs Usage details"; when a line begins "#-" and the
// level is 2, `show_batch_tab` (may be empty) and "RUN Overdue jobs ...".
// True when overdue jobs were offered.
bool UsageReminder(app::Session& s, int logging_level, const RunBatchList& run_list, execute::PowerMenu* power,
                   const std::function<void()>& show_batch_tab = {});

}  // namespace korvu::batch
