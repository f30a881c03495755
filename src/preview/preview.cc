#include "preview/preview.h"

#include <optional>
#include <random>
#include <utility>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/network_check.h"
#include "app/report.h"
#include "model/todo_list.h"
#include "preview/batch_line_builder.h"
#include "preview/file_checks.h"
#include "preview/sync_plan.h"
#include "sys/locale_format.h"
#include "sys/paths.h"
#include "sys/special_folders.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::preview {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whole bytes with thousands separators, rounded to at most 12 significant
// digits.
std::string FormatPlannedBytes(int64_t bytes) {
  int64_t limit = 1'000'000'000'000;  // 10^12
  int64_t scale = 1;
  while (bytes >= limit * scale && scale <= INT64_MAX / 100) scale *= 10;
  if (scale > 1) bytes = (bytes + scale / 2) / scale * scale;
  return sys::FormatThousands(bytes);
}

// The same folder on disk: both exist and share device and inode. Catches
// two names for one folder, as a drive letter and the path it maps to.
bool SameFolderOnDisk(sys::Fs& fs, std::string_view left, std::string_view right) {
  sys::DirEntry a;
  sys::DirEntry b;
  if (fs.Stat(sys::RemoveTrailingBackslash(left), &a) != 0 || fs.Stat(sys::RemoveTrailingBackslash(right), &b) != 0) {
    return false;
  }
  return a.IsDirectory() && b.IsDirectory() && a.dev == b.dev && a.ino == b.ino;
}

// Last folder name of a path without its trailing backslash.
std::string LastFolderName(std::string_view path) {
  return sys::ExtractFileName(sys::RemoveTrailingBackslash(path));
}

// The tail of every manual preview: busy state, colours, status bar.
void ManualDone(app::Session& s) {
  s.run.Busy = false;
  s.host.SetBreakButtonVisible(false);
  s.host.SetPanelColour(app::PanelColour::kPreview);
  std::string done = "# LIST done!  Time: " + app::FormatElapsed(app::ElapsedMs(s));
  if (s.run.WarningCount > 0) done += " # WARNINGS: " + std::to_string(s.run.WarningCount);
  s.host.SetStatus(1, done);
}

// A mirror's line that deletes a target file or folder, or a two-way
// sync's that deletes a file the other side deleted (not the source of a
// move, nor an erased source file).
bool IsTargetDeletion(std::string_view line) {
  const char kind = model::Kind(line);
  const std::string_view field = model::LeftField(line);
  return (kind == '*' || kind == '$') && (StartsWith(field, "## delete target ") || field == kSyncDeleteField);
}

// More of the target's files would go than the deletion limit allows.
bool OverDeletionLimit(const model::JobSettings& job, const WalkTally& tally) {
  return job.MaxDeletePercent > 0 && tally.deleted_files * 100 > job.MaxDeletePercent * tally.target_files;
}

// Writes every enabled target deletion of the job (its lines from `first`
// on) disabled, in one pass, and puts the reason in front of them.
void HoldTargetDeletions(app::Session& s, size_t first, const model::JobSettings& job, const WalkTally& tally,
                         const std::string& target) {
  for (size_t i = first; i < s.todo.size(); ++i) {
    model::TodoLine& line = s.todo[i];
    if (line.State != model::kDisabled && IsTargetDeletion(line.Text)) line.State = model::kDisabled;
  }
  // The share shown is rounded up, so that it is above the limit it broke.
  const int64_t percent =
      tally.target_files > 0 ? (tally.deleted_files * 100 + tally.target_files - 1) / tally.target_files : 100;
  app::InsertTodoLine(s, first,
                      "#-WARNING: Would delete " + std::to_string(tally.deleted_files) + " of " +
                          std::to_string(tally.target_files) + " target files (" + std::to_string(percent) +
                          "%), more than MaxDeletePercent=" + std::to_string(job.MaxDeletePercent) +
                          " - target deletions disabled: " + target);
}

// What the job's walks found, as facts of the run's outcome.
void NoteOutcome(app::Session& s, const WalkTally& tally, bool over_limit) {
  app::RunOutcome& outcome = s.run.Outcome;
  if (tally.top_unlisted) ++outcome.JobsSkipped;
  outcome.UnlistedFolders += tally.unlisted_folders;
  if (tally.deletions_held || over_limit) ++outcome.HeldDeletions;
}

}  // namespace

// The start of a manual preview: the list and the report are cleared and
// the run's clock, totals and dated folder name are set.
void StartManualPreview(app::Session& s, model::JobSettings& job) {
  app::RunState& run = s.run;
  run.PlannedBytes = 0;
  run.PlannedFiles = 0;
  job.VersionMarker = '@';
  run.RunStartTime = s.TickMs();
  run.WarningCount = 0;
  app::ClearTodoList(s);
  run.BreakFlag = false;
  s.host.SetPanelColour(app::PanelColour::kRunning);
  if (job.QuietMode == 2) {
    app::AddTodoLine(s, "#-WARNING: Quietmode Max may overwrite system and drive root files, use system folders");
  }
  app::ClearReport(s);
  run.JobStartTime = static_cast<int64_t>(s.Now());
  if (job.DirDateNameFormat == 0) job.DirDateNameFormat = 1;
  run.DateFolderName = sys::FormatDateTime(model::DirDateNamePattern(job.DirDateNameFormat),
                                           sys::LocalTime(static_cast<std::time_t>(run.JobStartTime)));
}

namespace {

// A folder on a drive needs the drive ready (a network path is tested
// later); `side` names it in the error line.
bool DriveOfFolderReady(app::Session& s, const std::string& folder, std::string_view side) {
  if (StartsWith(folder, "\\\\")) return true;
  const std::string root = folder.substr(0, sys::ByteOffsetOfUnits(folder, 3));
  if (sys::DriveReady(s.drives, root)) return true;
  app::AddTodoLine(s, "#-ERROR: " + std::string(side) + " Drive not ready: " + root);
  return false;
}

// A filter whose texts cannot be used stops the preview and is switched
// off; the box says which field is wrong and that the filter is off.
// Always false.
bool RejectFilter(app::Session& s, bool* filter, const std::string& message) {
  s.run.Busy = false;
  s.run.BreakFlag = true;
  app::ErrorBox(s, message);
  *filter = false;
  return false;
}

// The date and size texts of the job can be read (and the size range can
// list a file).
bool FilterTextsReadable(app::Session& s, model::JobSettings& job) {
  if (job.DateFilter) {
    const std::string problem = DateFilterProblem(job);
    if (!problem.empty()) return RejectFilter(s, &job.DateFilter, problem);
  }
  if (job.SizeFilter) {
    const std::string problem = SizeFilterProblem(job);
    if (!problem.empty()) return RejectFilter(s, &job.SizeFilter, problem);
  }
  return true;
}

// Both folders of a manual preview are tested as network locations; false
// when one of them cannot be used.
bool NetworkFoldersUsable(app::Session& s, const std::string& L, const std::string& R) {
  const app::NetworkResult left_result = app::TestNetworkLocation(s, L);
  const app::NetworkResult right_result = app::TestNetworkLocation(s, R);
  return left_result != app::Unusable && right_result != app::Unusable;
}

// Warnings about the source folder before the walk.
void WarnAboutSource(app::Session& s, const model::JobSettings& job, const std::string& L,
                     const PreviewOptions& options) {
  if (!sys::DirExistsLong(s.fs, L)) app::AddTodoLine(s, "#-WARNING: Directory does not exist  " + L);
  if (options.source_was_missing && job.Mode == 'm') {
    app::AddTodoLine(s, "#-WARNING: Source dir. did not exist - target deletions disabled: " + L);
  }
}

// A safety question answered with anything but OK: the job stops before
// its walk and is not carried out, so it counts as skipped, never as run.
bool Declined(app::Session& s) {
  ++s.run.Outcome.JobsSkipped;
  return false;
}

// A system folder on either side is processed only when the user says so
// (or the quiet mode is Max).
bool ConfirmSystemFolder(app::Session& s, const model::JobSettings& job, const std::string& L, const std::string& R) {
  if (!sys::IsSystemFolder(R) && !sys::IsSystemFolder(L)) return true;
  if (job.QuietMode != 2 &&
      app::QuestionBox(s, "DANGER -Process Windows directory ?", app::Buttons::kOkCancel, app::Icon::kStop) !=
          app::Answer::kOk) {
    return Declined(s);
  }
  app::AddTodoLine(s, "#-WARNING: Process Windows directory ?");
  return true;
}

// A job that deletes source files asks first; an empty source leaves
// nothing to do. Either way out switches the source deletion off.
bool ConfirmSourceLoss(app::Session& s, model::JobSettings& job, const std::string& L) {
  if (job.QuietMode != 0 || (job.DelSource == 0 && job.Mode != 'e')) return true;
  if (IsEmptyFolder(s.fs, L)) {
    job.DelSource = 0;
    return false;
  }
  if (app::QuestionBox(s, "WARNING: Source data will be lost ?\r\n\r\n" + L, app::Buttons::kOkCancel,
                       app::Icon::kWarning) != app::Answer::kOk) {
    job.DelSource = 0;
    return Declined(s);
  }
  return true;
}

// Erasing the files of a drive's root asks first (unless the quiet mode is
// Max).
bool ConfirmRootErase(app::Session& s, const model::JobSettings& job, const std::string& L) {
  if (job.Mode != 'e' || sys::SpecLength(L) >= 4) return true;
  if (job.QuietMode != 2 &&
      app::QuestionBox(s, "WARNING: ERASE SOURCE <ROOT> FILES ?\r\n\r\n" + L, app::Buttons::kOkCancel,
                       app::Icon::kWarning) != app::Answer::kOk) {
    return Declined(s);
  }
  app::AddTodoLine(s, "#-WARNING: ERASE SOURCE <ROOT> FILES ?");
  return true;
}

// Warnings about what a mirror or an erase deletes.
void WarnAboutDeletions(app::Session& s, const model::JobSettings& job, const std::string& L, const std::string& R) {
  const char mode = job.Mode;
  if (mode == 'm' && job.QuietMode == 0 && !sys::EqualsNoCase(LastFolderName(L), LastFolderName(R))) {
    app::AddTodoLine(s, "#-WARNING: MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES!");
  }
  if ((mode == 'e' || mode == 'm') && !job.UseRecycleBin) {
    app::AddTodoLine(s, "#-WARNING: RECYCLE BIN IS NOT USED - DELETE IS FINAL!");
  }
}

// A mirror onto a drive's root asks first.
bool ConfirmMirrorRoot(app::Session& s, const model::JobSettings& job, const std::string& R) {
  if (job.Mode != 'm' || sys::SpecLength(R) >= 4 || job.QuietMode != 0) return true;
  if (app::QuestionBox(s, "MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES IN: \r\n\r\n" + R,
                       app::Buttons::kOkCancel, app::Icon::kQuestion) != app::Answer::kOk) {
    return Declined(s);
  }
  return true;
}

// A job that deletes at its target, whose source lies inside that target,
// would plan the deletion of its own source (the folder the target lacks):
// it is not run. A two-way sync deletes on both sides, so either folder
// inside the other counts. The same folder twice has its own error.
bool DeletesOwnSource(app::Session& s, const model::JobSettings& job, const std::string& L, const std::string& R) {
  const bool nested = job.Bidirectional ? FolderHoldsFolder(s.fs, R, L) || FolderHoldsFolder(s.fs, L, R)
                                        : job.Mode == 'm' && FolderHoldsFolder(s.fs, R, L);
  if (!nested || IsSameFolder(s, L, R)) return false;
  app::AddTodoLine(s, "#-ERROR: the source folder lies inside the target of a mirror: " + L + " > " + R);
  ++s.run.Outcome.JobsSkipped;
  return true;
}

// The safety checks, in order; false when the user (or an empty source)
// stops the preview.
bool PassesSafetyChecks(app::Session& s, model::JobSettings& job, const std::string& L, const std::string& R) {
  if (!ConfirmSystemFolder(s, job, L, R) || !ConfirmSourceLoss(s, job, L) || !ConfirmRootErase(s, job, L)) {
    return false;
  }
  WarnAboutDeletions(s, job, L, R);
  return ConfirmMirrorRoot(s, job, R);
}

// Switches off an option (*option) that does not fit the job, with its
// warning line.
void SwitchOff(app::Session& s, bool* option, bool unfit, const char* warning) {
  if (!*option || !unfit) return;
  app::AddTodoLine(s, warning);
  *option = false;
}

// Options that do not fit the mode are switched off, each with a warning.
// A two-way sync keeps old versions too: what it overwrites may be an edit
// of its own.
void DropUnfitOptions(app::Session& s, model::JobSettings& job) {
  const auto in = [mode = job.Mode](std::string_view letters) { return letters.find(mode) != std::string_view::npos; };
  SwitchOff(s, &job.ExistingDirsOnly, in("de"), "#-WARNING: Existing dirs Only - not usable in this mode!");
  SwitchOff(s, &job.NewDirsOnly, in("dem"), "#-WARNING: New dirs Only - not usable in this mode!");
  SwitchOff(s, &job.NewFilesOnly, in("eo"), "#-WARNING: New Files Only - not usable in this mode!");
  SwitchOff(s, &job.ExistingFilesOnly, in("eo"), "#-WARNING: Exist. Files Only - not usable in this mode!");
  SwitchOff(s, &job.KeepOldVersion, job.KeepInNewDir,
            "#-WARNING: Keep old version - not needed with 'Keep in new dir'!");
  SwitchOff(s, &job.KeepOldVersion, in("emo"), "#-WARNING: Keep old version - not usable in this mode!");
  SwitchOff(s, &job.KeepInNewDir, in("eo"), "#-WARNING: Keep in new dir - not usable in this mode!");
  if (job.CopySysHidden) app::AddTodoLine(s, "#-WARNING: System and Hidden files will be processed too!");
}

// A two-way sync: the walk from L to R, then the walk back under its own
// header (dropped again when the walk back writes nothing).
// With the state of the pair's last sync, both walks plan by what changed
// since; the job is noted so that its run records the state anew.
WalkTally PreviewBothWays(app::Session& s, model::JobSettings& job, const std::string& L, const std::string& R,
                          const PreviewOptions& options) {
  SyncPlan plan;
  PreviewOptions both = options;
  const bool remembers = job.Mode == 'U';
  if (remembers && LoadSyncPlan(s, job, L, R, &plan)) both.sync = &plan;
  WalkTally tally = PreviewPair(s, job, L, R, both);
  const size_t header = app::AddTodoLine(s, "# == <<<<<<<<<<< - " + R + "\t >  " + L);
  s.run.ReversePass = true;
  if (!s.run.BreakFlag) tally.Add(PreviewPair(s, job, R, L, both));
  s.run.ReversePass = false;
  if (header + 1 == s.todo.size() && StartsWith(s.todo[header].Text, "# == <")) s.todo.Erase(header);
  if (remembers && !s.run.BreakFlag) NoteSyncJob(s, job, L, R);
  return tally;
}

// Device and inode of the folder a pair's walk writes into: the target, or
// for a dated backup whose dated folder is still to be made, the folder
// that holds the dated ones.
std::optional<std::pair<uint64_t, uint64_t>> TargetFolderId(app::Session& s, const model::JobSettings& job,
                                                             const std::string& right) {
  std::string folder = sys::RemoveTrailingBackslash(right);
  sys::DirEntry e;
  if (s.fs.Stat(folder, &e) == 0 && e.IsDirectory()) return std::pair<uint64_t, uint64_t>{e.dev, e.ino};
  const size_t cut = folder.rfind('\\');
  if (job.Mode != 'd' || cut == std::string::npos) return std::nullopt;
  folder.resize(cut);
  if (s.fs.Stat(folder, &e) == 0 && e.IsDirectory()) return std::pair<uint64_t, uint64_t>{e.dev, e.ino};
  return std::nullopt;
}

}  // namespace

// The summary in the status bar and the progress bar.
void ShowSummary(app::Session& s, bool manual) {
  app::RunState& run = s.run;
  if (manual) ManualDone(s);
  s.host.SetStatus(0, std::to_string(s.todo.size()) + "  Lines, Copy: " + std::to_string(run.PlannedFiles) +
                          ",  Bytes: " + FormatPlannedBytes(run.PlannedBytes) + ", Now [Execute]");
  if (run.BreakFlag) {
    s.host.SetPanelColour(app::PanelColour::kError);
    s.host.SetStatus(1, " # BREAK #");
  } else {
    run.ProgressPosition = manual ? 100 : 75;
    s.host.SetProgress(run.ProgressPosition);
  }
  if (run.WarningCount > 0 && !s.report.lines.empty()) s.host.ShowReportTab();
  s.host.RepaintList();
}


bool IsSameFolder(app::Session& s, std::string_view left, std::string_view right) {
  bool result = sys::EqualsNoCase(sys::AddTrailingBackslash(left), sys::AddTrailingBackslash(right));
  if (!result) result = SameFolderOnDisk(s.fs, left, right);
  const auto positions_2_3 = [](std::string_view p) {
    const size_t from = sys::ByteOffsetOfUnits(p, 1);
    return p.substr(from, sys::ByteOffsetOfUnits(p, 3) - from);
  };
  if (positions_2_3(left) == positions_2_3(right) || !sys::DirExistsLong(s.fs, right)) return result;
  // One side is a network path, the other a local one.
  const std::string_view network = left.size() > 1 && left[1] == '\\' ? left : right;
  if (!StartsWith(sys::UpperCase(network), "\\\\" + sys::UpperCase(sys::GetComputerNameText()))) return result;
  std::random_device seed;
  std::mt19937 random(seed());
  const std::string name = std::to_string(random() % 10000000) + "@.tmp";
  const std::string probe = sys::AddTrailingBackslash(right) + name;
  std::unique_ptr<sys::File> file;
  if (s.fs.OpenWrite(probe, sys::OpenMode::kCreateNew, &file) != 0) return result;
  (void)file->Close();  // empty probe: nothing to lose
  result = FileExistsAnyKind(s.fs, sys::AddTrailingBackslash(left) + name);
  (void)s.fs.DeleteFile(probe);  // a probe left behind does no harm
  return result;
}

WalkTally PreviewPair(app::Session& s, model::JobSettings& settings, const std::string& left,
                      const std::string& right, const PreviewOptions& options) {
  PairWalk w(s, settings, options);
  if (IsSameFolder(s, left, right) && settings.Mode != 'e') {
    app::ErrorBox(s, "File(s) cannot be copied to themselves ! \r\n\r\n" + left + "\r\n" + right);
    s.run.BreakFlag = true;
  } else {
    sys::DirEntry top;
    if (s.fs.Stat(sys::RemoveTrailingBackslash(left), &top) == 0) w.path_ids.emplace_back(top.dev, top.ino);
    w.target_id = TargetFolderId(s, settings, right);
    WalkFolder(w, left, right);
  }
  s.host.SetBusyCursor(false);
  // End of the batched update: the list is shown once with all its lines.
  w.ListBatched = false;
  s.host.RepaintList();
  return w.tally;
}

void RunPreview(app::Session& s, model::JobSettings& settings, bool manual, const PreviewOptions& options) {
  app::RunState& run = s.run;
  model::JobSettings& job = settings;
  if (manual) {
    if (app::BusyQuestion(s)) return;
    StartManualPreview(s, job);
    if (!DriveOfFolderReady(s, job.SourceDir, "Src") || !DriveOfFolderReady(s, job.TargetDir, "Trg")) return;
  } else {
    run.ProgressPosition = 0;
    s.host.SetProgress(0);
  }
  // The job header; the filter texts are tidied.
  BuildBatchLine(s, job);
  run.ReversePass = false;
  if (!FilterTextsReadable(s, job)) return;

  // The folders; L is read, R is written.
  s.host.RepaintList();
  std::string L = job.SourceDir;
  std::string R = job.TargetDir;
  if (manual && job.IncludeSourcePath) R = sys::TargetWithSourcePath(L, R);
  if (job.Mode == 'o') std::swap(L, R);
  if (manual && !NetworkFoldersUsable(s, L, R)) return;
  if (DeletesOwnSource(s, job, L, R)) return;
  WarnAboutSource(s, job, L, options);
  if (!PassesSafetyChecks(s, job, L, R)) return;
  // The dated folder (a root target gets no second backslash).
  if (job.Mode == 'd') R = sys::AddTrailingBackslash(R) + "[" + run.DateFolderName + "]";
  DropUnfitOptions(s, job);

  if (manual) {
    run.Busy = true;
    s.host.SetBreakButtonVisible(true);
  }
  if (job.Bidirectional && job.Mode != 'U' && job.Mode != 'u') {
    app::ErrorBox(s, "This Mode is not <> Bidirectional !");
    run.Busy = false;
    if (manual) s.host.SetBreakButtonVisible(false);
    return;
  }
  const size_t walk_start = s.todo.size();
  const WalkTally tally =
      job.Bidirectional ? PreviewBothWays(s, job, L, R, options) : PreviewPair(s, job, L, R, options);
  // The deletion limit is known only now that every target file is
  // counted.
  const bool over_limit = OverDeletionLimit(job, tally);
  if (over_limit) HoldTargetDeletions(s, walk_start, job, tally, R);
  NoteOutcome(s, tally, over_limit);
  // Hidden entries are listed only on request; a job that left some out
  // says so once.
  if (tally.hidden_left_out > 0 && !run.BreakFlag) app::AddTodoLine(s, HiddenLeftOutNote(tally.hidden_left_out));
  ShowSummary(s, manual);
}

}  // namespace korvu::preview
