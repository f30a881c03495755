// The session: all state the engines share during a run (the job, the
// to-do list, the report, the run flags and counters), plus the seams to the
// host, the file system and the drive map. Engines receive it by reference.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "model/job_settings.h"
#include "model/todo_list.h"
#include "sys/drive_map.h"
#include "sys/fs.h"

namespace korvu::app {

struct Report {
  std::vector<std::string> lines;
  bool error_mark = false;  // set by Execute on errors, cleared by the clear button
};

// The facts that decide how a run ended, gathered while it runs. The exit
// status of an unattended run is made from these, never from report texts:
// a run "done" is one where every job ran and every enabled line succeeded.
struct RunOutcome {
  int JobsRun = 0;          // jobs previewed (and, in a run, executed)
  int JobsSkipped = 0;      // jobs not run: drive not ready, source missing or unreadable,
                            // target not created, invalid line, target in use by another run
  int FailedLines = 0;      // enabled lines that execution could not carry out
  int UnlistedFolders = 0;  // source folders the walk could not list
  int HeldDeletions = 0;    // jobs whose deletion lines a safety rule wrote disabled
  int FileErrors = 0;       // files met with an error line outside execution: a wrong date, times
                            // or contents that could not be compared
  int Warnings = 0;         // warning lines of the preview (app::NoteWarningLine) and of execution
                            // (a copy of a changing source, ...)
  int ErrorBreaks = 0;      // breaks an error asked for, not the user (a target folder that could
                            // not be created): the run ended with errors, it was not stopped
  int ChangedSincePreview = 0;  // lines not carried out: their files changed since the preview
  int64_t DeletedFiles = 0; // deletions carried out (trash, final or shred)
  int64_t DeletedDirs = 0;
  int Conflicts = 0;        // files changed on both sides of a two-way sync that the preview left
                            // for the user to decide (SyncConflicts=ask): written disabled
  int UnwrittenOutputs = 0; // what the user asked to have written that could not be: the report
                            // saved after the run, the usage log entry, a file or stream of the front end
  int ErrorLines = 0;       // lines reported that name an error (AddReportLine): however they came,
                            // a run that told of an error did not end without one

  bool HasErrors() const {
    return JobsSkipped > 0 || FailedLines > 0 || UnlistedFolders > 0 || HeldDeletions > 0 || FileErrors > 0 ||
           ChangedSincePreview > 0 || UnwrittenOutputs > 0 || ErrorLines > 0;
  }

  // Calls visit(name, member pointer) for every count above, in order, so
  // that a summary lists them all by name (korvu-cli --json) and a job's
  // share is the difference of two outcomes. A new count gets its line here.
  template <typename Visit>
  static void ForEachCount(Visit&& visit) {
    visit("JobsRun", &RunOutcome::JobsRun);
    visit("JobsSkipped", &RunOutcome::JobsSkipped);
    visit("FailedLines", &RunOutcome::FailedLines);
    visit("UnlistedFolders", &RunOutcome::UnlistedFolders);
    visit("HeldDeletions", &RunOutcome::HeldDeletions);
    visit("FileErrors", &RunOutcome::FileErrors);
    visit("Warnings", &RunOutcome::Warnings);
    visit("ErrorBreaks", &RunOutcome::ErrorBreaks);
    visit("DeletedFiles", &RunOutcome::DeletedFiles);
    visit("DeletedDirs", &RunOutcome::DeletedDirs);
    visit("Conflicts", &RunOutcome::Conflicts);
    visit("ChangedSincePreview", &RunOutcome::ChangedSincePreview);
    visit("UnwrittenOutputs", &RunOutcome::UnwrittenOutputs);
    visit("ErrorLines", &RunOutcome::ErrorLines);
  }
};

// The counts of a run that grow job by job.
struct RunCounts {
  RunOutcome Outcome;
  int64_t PlannedFiles = 0;
  int64_t PlannedBytes = 0;
  int64_t CopiedFiles = 0;
  int64_t CopiedBytes = 0;  // RunState::CompletedBytes: copies put in place only
};

// One job line of a batch run as it ended, with what it added to the run's
// counts (its share).
struct JobRecord {
  std::string List;  // the batch list it belongs to (CurrentBatchPath)
  std::string Line;  // the line as the list holds it
  bool Ran = false;  // counted in JobsRun; else in JobsSkipped
  RunCounts Share;
};

// A two-way sync job as its preview wrote it: the job header line, and the
// folder pair (drive form, no trailing backslash).
struct PendingSync {
  std::string header;
  std::string left;
  std::string right;
  bool subdirs = true;  // IncludeSubdirs
};

// Run state shared by the long loops and the Break/Esc handlers.
struct RunState {
  bool Busy = false;
  bool BreakFlag = false;
  int CopyStatus = 0;       // -1 = cancel the running copy
  int CopyErrno = 0;        // the system's error number behind a failed copy's status, 0 when none
  int ChecksumError = 0;    // 1 from outside = stop the running checksum
  int64_t RunStartTime = 0; // milliseconds on the steady clock (Session::TickMs)
  int64_t JobStartTime = 0;
  int WarningCount = 0;
  int64_t PlannedFiles = 0;
  int64_t PlannedBytes = 0;
  int64_t CopiedFiles = 0;
  int64_t CopiedBytes = 0;     // bytes written so far, failed and broken-off copies too (the progress)
  int64_t CompletedBytes = 0;  // bytes of the copies put in place: what was copied
  std::string DateFolderName;
  bool ReversePass = false;
  int ProgressPosition = 0;  // what the progress bar shows, 0-100
  // Threads that make copies ahead of the execute driver: 0 the program's
  // choice, 1 none (every copy made on the driver's own thread).
  int CopyWorkers = 0;
  RunOutcome Outcome;        // reset by the start of a batch run or of an interactive Execute
  std::vector<JobRecord> Jobs;  // the job lines of the last batch run, in order (RecordJobLine)
  // Temporary files of copies that an earlier run left unfinished, as the
  // preview met them in the folders it listed (drive form). Execute removes
  // those of the folders it copies into; it empties the set when it ends.
  std::set<std::string> StrayTempFiles;
  // Two-way syncs previewed whose folders' state is recorded once a run
  // carries their lines out to the end without an error.
  std::vector<PendingSync> PendingSyncs;
};

// The counts of `run` as they stand.
RunCounts CountsOf(const RunState& run);

// Adds the counts of `more` to *total.
void AddRunCounts(RunCounts* total, const RunCounts& more);

// Sets the counts of `run` to `counts` (the totals of several runs).
void SetRunCounts(RunState& run, const RunCounts& counts);

// After a line of a batch run: when it was a job line (it ran or was
// skipped since `before` was taken), appends its JobRecord to run.Jobs.
void RecordJobLine(RunState& run, std::string_view list, std::string_view line, const RunCounts& before);

// Where the program keeps its files.
struct Locations {
  std::string ProgramDir;       // drive form, no trailing backslash
  std::string DataDir;
  std::string BatchDir;
  std::string SettingsFile;     // Korvu.ini
  std::string CurrentBatchPath;
  std::string TempDir;          // no trailing backslash
  std::string BackupDir = "c:\\Backup";
  std::string ReadmeFile;       // the Help tab's readme; empty = none (app::ReadmeFile)
  // Proposed for "?:" in batch lines: the first removable drive, else z.
  std::string LastDriveLetter = "z";
};

class Session {
 public:
  Session(Host& host, sys::Fs& fs, sys::DriveMap& drives) : host(host), fs(fs), drives(drives) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Host& host;
  sys::Fs& fs;
  sys::DriveMap& drives;

  model::JobSettings job;
  model::TodoList todo;
  Report report;
  RunState run;
  Locations locations;
  // Why a run as root did not read its settings file (app/root_inputs.h);
  // empty when it did.
  std::string RefusedAsRoot;

  // Wall clock for time stamps and date folders; tests may replace it.
  std::function<std::time_t()> now = [] { return std::time(nullptr); };
  // Milliseconds on a steady clock, for elapsed times and throttling.
  std::function<int64_t()> tick_ms = DefaultTickMs;

  int64_t TickMs() const { return tick_ms(); }
  std::time_t Now() const { return now(); }

  static int64_t DefaultTickMs();
};

}  // namespace korvu::app
