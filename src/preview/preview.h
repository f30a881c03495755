// The preview driver: turns one job into to-do lines. It validates the job,
// asks the safety questions, writes the job header and the job-wide
// warnings, switches off options that do not fit the mode, and walks the
// folder pair once (twice for mode "U").
#pragma once

#include <string>
#include <string_view>

#include "app/session.h"
#include "model/job_settings.h"
#include "preview/walk.h"

namespace korvu::preview {

// The preview of `settings` (normally s.job; the report's filter reads
// s.job.MakeReport). `manual` = started by the Preview button: the list and
// the report are cleared first, the busy state is owned here and the
// summary goes to the status bar; a batch preview appends to the list and
// leaves the busy state to the batch run. Options that do not fit the mode,
// and a date or size filter whose text cannot be read, are switched off in
// `settings`. The outcome is in the to-do list, the report, the status bar
// and s.run.BreakFlag; s.run.Outcome counts a job whose top folder could
// not be read as skipped, and so a job stopped at a safety question (a
// system folder, source files to be deleted, a root to erase or to mirror
// onto) that was not answered OK; each other folder that could not be listed, and
// a job whose target deletions a safety rule held back (a source folder
// missing, unreadable or empty; more deletions than MaxDeletePercent
// allows, which disables every target deletion of the job).
void RunPreview(app::Session& s, model::JobSettings& settings, bool manual, const PreviewOptions& options = {});

// The start of a manual preview: the list and the report are cleared and
// the run's clock, totals and dated folder name are set.
void StartManualPreview(app::Session& s, model::JobSettings& job);
// The end of a preview: the summary in the status bar and the progress bar
// (and, for a manual one, the busy state and colours).
void ShowSummary(app::Session& s, bool manual);

// One walk from a left to a right folder (the driver's settings and run
// state apply). Refuses, with an error box and BreakFlag, to walk a folder
// onto itself unless the mode is "e". Returns what the walk found for the
// job's outcome and deletion limit.
WalkTally PreviewPair(app::Session& s, model::JobSettings& settings, const std::string& left, const std::string& right,
                 const PreviewOptions& options = {});

// True when `left` and `right` name the same folder: the same text without
// regard to case and trailing backslash, the same folder on disk (device
// and inode), or, for a network path on this computer's own name beside a
// local path, a folder in which a file made in `right` shows up in `left`.
bool IsSameFolder(app::Session& s, std::string_view left, std::string_view right);

}  // namespace korvu::preview
