#include "preview/preview.h"

#include <random>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/network_check.h"
#include "app/report.h"
#include "model/todo_list.h"
#include "preview/batch_line_builder.h"
#include "preview/file_checks.h"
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

// A mirror's line that deletes a target file or folder (not the source
// of a move, nor an erased source file).
bool IsTargetDeletion(std::string_view line) {
  const char kind = model::Kind(line);
  return (kind == '*' || kind == '$') && StartsWith(model::LeftField(line), "## delete target ");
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
    // 1, 2.
    if (app::BusyQuestion(s)) return;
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
    // 3, 4.
    if (!StartsWith(job.SourceDir, "\\\\")) {
      const std::string root = job.SourceDir.substr(0, sys::ByteOffsetOfUnits(job.SourceDir, 3));
      if (!sys::DriveReady(s.drives, root)) {
        app::AddTodoLine(s, "#-ERROR: Src Drive not ready: " + root);
        return;
      }
    }
    if (!StartsWith(job.TargetDir, "\\\\")) {
      const std::string root = job.TargetDir.substr(0, sys::ByteOffsetOfUnits(job.TargetDir, 3));
      if (!sys::DriveReady(s.drives, root)) {
        app::AddTodoLine(s, "#-ERROR: Trg Drive not ready: " + root);
        return;
      }
    }
  } else {
    // 5.
    run.ProgressPosition = 0;
    s.host.SetProgress(0);
  }

  // 6. The job header; the filter texts are tidied.
  BuildBatchLine(s, job);

  // 7-9. Mode; date and size texts.
  const char mode = job.Mode;
  run.ReversePass = false;
  if (job.DateFilter) {
    int from = 0;
    int to = 0;
    if (!ParseFilterDate(job.DateFrom, &from) || !ParseFilterDate(job.DateTo, &to)) {
      run.Busy = false;
      run.BreakFlag = true;
      app::ErrorBox(s, "Bad date given");
      job.DateFilter = false;
      return;
    }
  }
  if (job.SizeFilter) {
    int32_t from = 0;
    int32_t to = 0;
    if (!ParseFilterSize(job.SizeFromKB, &from) || !ParseFilterSize(job.SizeToKB, &to)) {
      run.Busy = false;
      run.BreakFlag = true;
      app::ErrorBox(s, "Bad number given");
      job.SizeFilter = false;
      return;
    }
  }

  // 10-12. The folders; L is read, R is written.
  s.host.RepaintList();
  std::string L = job.SourceDir;
  std::string R = job.TargetDir;
  if (manual && job.IncludeSourcePath) R = sys::TargetWithSourcePath(L, R);
  if (mode == 'o') std::swap(L, R);

  // 13, 14.
  if (manual) {
    const app::NetworkResult left_result = app::TestNetworkLocation(s, L);
    const app::NetworkResult right_result = app::TestNetworkLocation(s, R);
    if (left_result == app::Unusable || right_result == app::Unusable) return;
  }
  if (!sys::DirExistsLong(s.fs, L)) app::AddTodoLine(s, "#-WARNING: Directory does not exist  " + L);
  if (options.source_was_missing && mode == 'm') {
    app::AddTodoLine(s, "#-WARNING: Source dir. did not exist - target deletions disabled: " + L);
  }

  // 15. Safety checks.
  if (sys::IsSystemFolder(R) || sys::IsSystemFolder(L)) {
    if (job.QuietMode != 2 &&
        app::QuestionBox(s, "DANGER -Process Windows directory ?", app::Buttons::kOkCancel, app::Icon::kStop) !=
            app::Answer::kOk) {
      return;
    }
    app::AddTodoLine(s, "#-WARNING: Process Windows directory ?");
  }
  if (job.QuietMode == 0 && (job.DelSource != 0 || mode == 'e')) {
    if (IsEmptyFolder(s.fs, L)) {
      job.DelSource = 0;
      return;
    }
    if (app::QuestionBox(s, "WARNING: Source data will be lost ?\r\n\r\n" + L, app::Buttons::kOkCancel,
                         app::Icon::kWarning) != app::Answer::kOk) {
      job.DelSource = 0;
      return;
    }
  }
  if (mode == 'e' && sys::SpecLength(L) < 4) {
    if (job.QuietMode != 2 &&
        app::QuestionBox(s, "WARNING: ERASE SOURCE <ROOT> FILES ?\r\n\r\n" + L, app::Buttons::kOkCancel,
                         app::Icon::kWarning) != app::Answer::kOk) {
      return;
    }
    app::AddTodoLine(s, "#-WARNING: ERASE SOURCE <ROOT> FILES ?");
  }
  if (mode == 'm' && job.QuietMode == 0 && !sys::EqualsNoCase(LastFolderName(L), LastFolderName(R))) {
    app::AddTodoLine(s, "#-WARNING: MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES!");
  }
  if ((mode == 'e' || mode == 'm') && !job.UseRecycleBin) {
    app::AddTodoLine(s, "#-WARNING: RECYCLE BIN IS NOT USED - DELETE IS FINAL!");
  }
  if (mode == 'm' && sys::SpecLength(R) < 4 && job.QuietMode == 0) {
    if (app::QuestionBox(s, "MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES IN: \r\n\r\n" + R,
                         app::Buttons::kOkCancel, app::Icon::kQuestion) != app::Answer::kOk) {
      return;
    }
  }

  // 16. The dated folder (a root target gets no second backslash).
  if (mode == 'd') R = sys::AddTrailingBackslash(R) + "[" + run.DateFolderName + "]";

  // 17, 18. Options that do not fit the mode.
  const auto in = [mode](std::string_view letters) { return letters.find(mode) != std::string_view::npos; };
  if (job.ExistingDirsOnly && in("de")) {
    app::AddTodoLine(s, "#-WARNING: Existing dirs Only - not usable in this mode!");
    job.ExistingDirsOnly = false;
  }
  if (job.NewDirsOnly && in("dem")) {
    app::AddTodoLine(s, "#-WARNING: New dirs Only - not usable in this mode!");
    job.NewDirsOnly = false;
  }
  if (job.NewFilesOnly && in("eo")) {
    app::AddTodoLine(s, "#-WARNING: New Files Only - not usable in this mode!");
    job.NewFilesOnly = false;
  }
  if (job.ExistingFilesOnly && in("eo")) {
    app::AddTodoLine(s, "#-WARNING: Exist. Files Only - not usable in this mode!");
    job.ExistingFilesOnly = false;
  }
  if (job.KeepOldVersion && job.KeepInNewDir) {
    app::AddTodoLine(s, "#-WARNING: Keep old version - not needed with 'Keep in new dir'!");
    job.KeepOldVersion = false;
  }
  // A two-way sync keeps old versions too: what it overwrites may be an
  // edit of its own.
  if (job.KeepOldVersion && in("emo")) {
    app::AddTodoLine(s, "#-WARNING: Keep old version - not usable in this mode!");
    job.KeepOldVersion = false;
  }
  if (job.KeepInNewDir && in("eo")) {
    app::AddTodoLine(s, "#-WARNING: Keep in new dir - not usable in this mode!");
    job.KeepInNewDir = false;
  }
  if (job.CopySysHidden) app::AddTodoLine(s, "#-WARNING: System and Hidden files will be processed too!");

  // 19.
  if (manual) {
    run.Busy = true;
    s.host.SetBreakButtonVisible(true);
  }

  // 20. The walks.
  const size_t walk_start = s.todo.size();
  WalkTally tally;
  if (!job.Bidirectional) {
    tally = PreviewPair(s, job, L, R, options);
  } else if (mode == 'U' || mode == 'u') {
    tally = PreviewPair(s, job, L, R, options);
    const size_t header = app::AddTodoLine(s, "# == <<<<<<<<<<< - " + R + "\t >  " + L);
    run.ReversePass = true;
    if (!run.BreakFlag) tally.Add(PreviewPair(s, job, R, L, options));
    run.ReversePass = false;
    if (header + 1 == s.todo.size() && StartsWith(s.todo[header].Text, "# == <")) s.todo.Erase(header);
  } else {
    app::ErrorBox(s, "This Mode is not <> Bidirectional !");
    run.Busy = false;
    if (manual) s.host.SetBreakButtonVisible(false);
    return;
  }
  // The deletion limit is known only now that every target file is
  // counted.
  const bool over_limit = OverDeletionLimit(job, tally);
  if (over_limit) HoldTargetDeletions(s, walk_start, job, tally, R);
  NoteOutcome(s, tally, over_limit);

  // 21-25. Summary.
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

}  // namespace korvu::preview
