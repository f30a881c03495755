#include "batch/interpreter.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "app/busy.h"
#include "app/dialogs.h"
#include "app/job_lock.h"
#include "app/network_check.h"
#include "app/report.h"
#include "batch/batch_line.h"
#include "batch/job_line.h"
#include "batch/usage_log.h"
#include "execute/execute.h"
#include "preview/preview.h"
#include "sys/drive_names.h"
#include "sys/locale_format.h"
#include "sys/network.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::batch {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first `units` characters (UTF-16 units) of a text.
std::string Head(std::string_view text, size_t units) {
  return std::string(text.substr(0, sys::ByteOffsetOfUnits(text, units)));
}

// True when the second character is ":" (a drive path).
bool HasDriveColon(std::string_view path) {
  const size_t second = sys::ByteOffsetOfUnits(path, 1);
  return second > 0 && second < path.size() && path[second] == ':';
}

// How the handling of one line ends.
enum class LineEnd {
  kNext,   // skip: go on with the next line
  kBreak,  // set BreakFlag and end the loop
  kStop,   // a stop line: end the loop without a break
};

// What a step of a job line hands on: nothing to go on with the next step,
// or how the handling of the line ends.
using Step = std::optional<LineEnd>;

// The texts of one job line as its steps work them out.
struct JobText {
  std::string line;     // after definitions and substitutions
  std::string paths;    // the part before the options
  std::string options;  // the options after " /"
  std::string source;   // the source folder
  std::string target;   // the target folder
  bool source_created = false;   // the missing source was created
  bool created_unasked = false;  // ... without a question (QuietMode 2)
};

// One run: the state of BatchRunState and the steps over it.
class BatchRun {
 public:
  BatchRun(app::Session& s, BatchState& state, BatchKind kind)
      : s_(s), state_(state), kind_(kind), lines_(state.editor.lines) {}

  BatchRunResult Run();

 private:
  void Start();
  LineEnd Line(ptrdiff_t* index);
  LineEnd Segment(ptrdiff_t* index, const std::string& line);
  LineEnd DriveDefinitionLine(const std::string& line);
  // A job line, step by step: each step returns the end of the line's
  // handling, or nothing to go on with the next step.
  LineEnd Job(std::string line);
  Step Definitions(JobText& j);       // replace and swap pairs, drive names
  Step DefineDrive(JobText& j);       // a drive definition line
  Step CheckLine(JobText& j);         // path variables, then the line's form
  Step AskDefinedDrive(JobText& j);   // the "?:" drive letter
  Step SplitAndAsk(JobText& j);       // paths and options; the "y" question
  Step DecodeJobOptions(JobText& j);  // the options into the job settings
  Step ResolvePaths(JobText& j);      // direction, source, mask and target
  Step CheckLocations(JobText& j);    // network, restore and target drive
  Step EnsureSource(JobText& j);      // a missing source: ask, create or skip
  Step EnsureTarget(JobText& j);      // a missing target: ask, create or skip
  LineEnd PreviewAndExecute(const JobText& j);  // preview, and in a run execute
  // A replace or swap definition line, taken into the definitions.
  LineEnd TakeDefinition(const std::string& line, bool (*take)(std::string_view, LineDefinitions*, std::string*));
  // A line that grew too long by a substitution: noted and skipped.
  LineEnd TooLong(const std::string& line);
  // The drive-not-ready note and question of a source or target root.
  LineEnd DriveNotReady(std::string_view what, std::string_view root);
  void End(BatchRunResult* result);

  // A job line that is not run: counted for the run's outcome; `end` is
  // how the handling of the line ends.
  LineEnd Skipped(LineEnd end = LineEnd::kNext) {
    ++s_.run.Outcome.JobsSkipped;
    return end;
  }

  void Note(std::string text) { app::AddTodoLine(s_, std::move(text)); }

  app::Session& s_;
  BatchState& state_;
  const BatchKind kind_;
  // The editor's lines as they were when the run started.
  const std::vector<std::string> lines_;

  std::string defined_drive_;
  LineDefinitions defs_;
  bool reverse_ = false;
  app::Answer source_missing_answer_ = app::Answer::kNo;
  int saved_date_format_ = 0;
  bool saved_sys_hidden_ = false;
  PathVariables vars_;
  std::string program_drive_;
};

void BatchRun::Start() {
  app::RunState& run = s_.run;
  // 3.
  run.WarningCount = 0;
  run.Outcome = app::RunOutcome();
  run.Jobs.clear();
  run.JobStartTime = static_cast<int64_t>(s_.Now());
  run.RunStartTime = s_.TickMs();
  // 4.
  ClearTodoByCommand(s_);
  // 5.
  if (s_.job.Altlook > 1 || s_.job.MakeReport) {
    app::AddReportHeading(s_, "#-# Batch START " + std::string(BatchKindText(kind_)) + ": " +
                                  s_.locations.CurrentBatchPath);
  }
  // 6.
  bool has_bar = false;
  for (const std::string& line : lines_) {
    if (line.find('|') != std::string::npos) has_bar = true;
  }
  if (has_bar) {
    state_.drive_names = sys::FillDriveNameTable(s_.drives);
  } else {
    state_.drive_names.clear();
  }
  // 7.
  ResetFilters(s_.job);
  s_.host.SetStatus(0, "");
  defined_drive_.clear();
  run.PlannedFiles = 0;
  run.PlannedBytes = 0;
  run.CopiedBytes = 0;
  run.CompletedBytes = 0;
  run.CopiedFiles = 0;
  source_missing_answer_ = app::Answer::kNo;
  run.Busy = true;
  s_.host.SetBusyCursor(true);
  s_.host.SetBreakButtonVisible(true);
  reverse_ = false;
  defs_ = LineDefinitions();
  saved_date_format_ = s_.job.DirDateNameFormat;
  saved_sys_hidden_ = s_.job.CopySysHidden;
  vars_ = GetPathVariables(s_.drives, s_.locations.BackupDir);
  program_drive_ = ProgramDrive(s_.locations.ProgramDir);
  // 8.
  if (s_.job.QuietMode > 1) {
    Note("#-WARNING: Quietmode Max may overwrite system and drive root files, use system folders");
  }
  // 9.
  s_.host.PumpMessages();
}

BatchRunResult BatchRun::Run() {
  Start();
  // The line index starts before the first line and runs up to the last.
  const ptrdiff_t last = static_cast<ptrdiff_t>(lines_.size()) - 1;
  ptrdiff_t index = -1;
  while (index < last && !s_.run.BreakFlag) {
    ++index;
    // A "j" letter turns CopySysHidden on for its own line only; a line
    // skipped before its preview must not hand it on to the next one.
    s_.job.CopySysHidden = saved_sys_hidden_;
    const std::string& text = lines_[static_cast<size_t>(index)];
    const app::RunCounts before = app::CountsOf(s_.run);
    const LineEnd end = Line(&index);
    app::RecordJobLine(s_.run, s_.locations.CurrentBatchPath, text, before);
    if (end == LineEnd::kStop) break;
    if (end == LineEnd::kBreak) {
      s_.run.BreakFlag = true;
      break;
    }
  }
  BatchRunResult result;
  result.started = true;
  End(&result);
  return result;
}

LineEnd BatchRun::Line(ptrdiff_t* index) {
  // 1.
  std::string line = PrepareLine(lines_[static_cast<size_t>(*index)]);
  if (ClassifyLine(line) == LineKind::kTooLong) {
    const std::string note = TooLongLineNote(line);
    s_.host.SetStatus(1, note);
    Note(note);
    return Skipped();
  }
  s_.host.SetStatus(1, line);
  // 2.
  if (StartsWith(line, "<=>")) {
    reverse_ = true;
    Note(ReverseNote(line));
    return LineEnd::kNext;
  }
  // 3.
  if (StartsWith(line, "##")) {
    Note(StopNote(line));
    return LineEnd::kStop;
  }
  // 4.
  if (StartsWith(line, "#'")) Note(line);
  // 5.
  if (StartsWith(line, "#'?") && !StartsWith(line, "#'?.")) {
    const LineEnd end = Segment(index, line);
    if (end != LineEnd::kNext) return end;
  }
  // 6.
  if (StartsWith(line, "#") || sys::SpecLength(line) < 3) return LineEnd::kNext;
  // 7.
  if (s_.job.QuietMode != 2) state_.editor.selected_line = static_cast<int>(*index);
  return Job(std::move(line));
}

LineEnd BatchRun::Segment(ptrdiff_t* index, const std::string& line) {
  const app::Answer answer =
      app::QuestionBox(s_, SegmentQuestion(line), app::Buttons::kYesNoCancel, app::Icon::kQuestion);
  if (answer == app::Answer::kYes) {
    if (!s_.todo.empty()) s_.todo[s_.todo.size() - 1].Text += "  [YES]";
    return LineEnd::kNext;
  }
  if (answer != app::Answer::kNo) return LineEnd::kBreak;
  // Reading resumes with the line after the new index.
  const SegmentSkip skip = SkipSegment(lines_, static_cast<size_t>(*index));
  if (!skip.closed) Note(NoSegmentClosingNote(line));
  *index = static_cast<ptrdiff_t>(skip.index);
  return LineEnd::kNext;
}

LineEnd BatchRun::DriveNotReady(std::string_view what, std::string_view root) {
  const std::string note = "#-SKIPPED: " + std::string(what) + " drive not ready: " + std::string(root) + "   ";
  Note(note);
  if (s_.job.QuietMode != 0) return Skipped();
  const app::Answer answer =
      app::QuestionBox(s_, note + "\r\n\r\n" + "Continue ?", app::Buttons::kOkCancel, app::Icon::kWarning);
  return Skipped(answer == app::Answer::kOk ? LineEnd::kNext : LineEnd::kBreak);
}

LineEnd BatchRun::DriveDefinitionLine(const std::string& line) {
  // 1, 2.
  const std::string kept = defined_drive_;
  const DriveDefinition def = ParseDriveDefinition(line);
  // 3. The result is not used; a break set there ends the run before the
  // next line.
  app::TestNetworkLocation(s_, def.root);
  // 4.
  if (sys::DriveReady(s_.drives, def.root)) {
    const std::string volume = def.network ? std::string() : "[" + sys::VolumeLabelOf(s_.drives, def.letter) + "]";
    defined_drive_ = DefinedDrive(def);
    Note(DefinedDriveNote(defined_drive_, volume));
    return LineEnd::kNext;
  }
  // 5.
  Note(DriveNotReadyNote(def.root));
  defined_drive_ = kept;
  if (s_.job.QuietMode != 0) return LineEnd::kNext;
  const app::Answer answer =
      app::QuestionBox(s_, DriveNotReadyQuestion(def.root), app::Buttons::kOkCancel, app::Icon::kStop);
  return answer == app::Answer::kOk ? LineEnd::kNext : LineEnd::kBreak;
}

LineEnd BatchRun::Job(std::string line) {
  JobText j;
  j.line = std::move(line);
  if (const Step end = Definitions(j)) return *end;
  if (const Step end = DefineDrive(j)) return *end;
  if (const Step end = CheckLine(j)) return *end;
  if (const Step end = AskDefinedDrive(j)) return *end;
  if (const Step end = SplitAndAsk(j)) return *end;
  if (const Step end = DecodeJobOptions(j)) return *end;
  if (const Step end = ResolvePaths(j)) return *end;
  if (const Step end = CheckLocations(j)) return *end;
  if (const Step end = EnsureSource(j)) return *end;
  if (const Step end = EnsureTarget(j)) return *end;
  return PreviewAndExecute(j);
}

LineEnd BatchRun::TooLong(const std::string& line) {
  Note(TooLongLineNote(line));
  return Skipped();
}

LineEnd BatchRun::TakeDefinition(const std::string& line,
                                 bool (*take)(std::string_view, LineDefinitions*, std::string*)) {
  std::string note;
  take(line, &defs_, &note);
  if (!note.empty()) Note(note);
  return LineEnd::kNext;
}

Step BatchRun::Definitions(JobText& j) {
  if (IsReplaceDefinition(j.line)) return TakeDefinition(j.line, TakeReplaceDefinition);
  if (!ApplyReplacePairs(&j.line, defs_)) return TooLong(j.line);
  if (IsSwapDefinition(j.line)) return TakeDefinition(j.line, TakeSwapDefinition);
  if (!ApplySwapPair(&j.line, defs_)) return TooLong(j.line);
  if (!ReplaceProgramDrive(&j.line, program_drive_)) return TooLong(j.line);
  std::string note;
  const DriveNameResult names = ReplaceDriveNames(&j.line, state_.drive_names, &note);
  if (names == DriveNameResult::kNotFound) {
    Note(note);
    return Skipped();
  }
  if (names == DriveNameResult::kTooLong) return TooLong(j.line);
  return std::nullopt;
}

Step BatchRun::DefineDrive(JobText& j) {
  if (IsConditionalDriveDefinition(j.line)) {
    if (!defined_drive_.empty()) {
      Note(AlreadyDefinedNote(j.line));
      return LineEnd::kNext;
    }
    j.line.erase(0, 1);
  }
  if (IsDriveDefinition(j.line)) return DriveDefinitionLine(j.line);
  return std::nullopt;
}

Step BatchRun::CheckLine(JobText& j) {
  if (!ReplacePathVariables(&j.line, vars_)) return TooLong(j.line);
  std::string drive_form = PosixJobLineToDriveForm(j.line, s_.drives);
  if (drive_form.size() > kMaxLineBytes) return TooLong(j.line);
  j.line = std::move(drive_form);
  if (IsValidJobLine(j.line)) return std::nullopt;
  const app::Answer answer =
      app::QuestionBox(s_, InvalidLineQuestion(j.line), app::Buttons::kOkCancel, app::Icon::kStop);
  return Skipped(answer == app::Answer::kOk ? LineEnd::kNext : LineEnd::kBreak);
}

Step BatchRun::AskDefinedDrive(JobText& j) {
  if (!HasDefinedDriveCode(j.line)) return std::nullopt;
  std::string& last = s_.locations.LastDriveLetter;
  if (defined_drive_.empty()) {
    std::string answer = last;
    if (!app::InputBox(s_, "Specify drive letter for ?:", last, &answer)) return LineEnd::kBreak;
    Note("#' DEFINED DRIVE ?=" + sys::UpperCase(answer) + "   " + "[" + sys::VolumeLabelOf(s_.drives, answer) + "]");
    defined_drive_ = sys::Trim(answer);
  }
  last = defined_drive_;
  if (!ReplaceDefinedDrive(&j.line, defined_drive_)) return TooLong(j.line);
  return std::nullopt;
}

Step BatchRun::SplitAndAsk(JobText& j) {
  if (SplitOptions(j.line, &j.paths, &j.options)) {
    s_.host.SetStatus(1, j.line);
    if (AsksBeforeProcessing(j.options)) {
      const app::Answer answer = app::QuestionBox(s_, ProcessLineQuestion(j.paths, j.options),
                                                  app::Buttons::kYesNoCancel, app::Icon::kQuestion);
      if (answer == app::Answer::kNo) return LineEnd::kNext;
      if (answer != app::Answer::kYes) return LineEnd::kBreak;
    }
  }
  j.paths = ExpandTargetShortcut(j.paths);
  return std::nullopt;
}

Step BatchRun::DecodeJobOptions(JobText& j) {
  model::JobSettings& job = s_.job;
  // Only this job's lines are to be executed.
  if (kind_ == BatchKind::kRun) {
    for (size_t i = 0; i < s_.todo.size(); ++i) s_.todo[i].State = model::kDisabled;
    s_.host.SetPanelColour(app::PanelColour::kRunning);
  }
  OptionsInfo info;
  std::string error;
  if (DecodeOptions(j.options, TodayShortDate(s_.Now()), &job, &info, &error) != JobLineError::kNone) {
    app::ErrorBox(s_, error);
    return Skipped();
  }
  for (std::string& note : info.notes) Note(std::move(note));
  // Every dated job of one run writes to a folder of the same name.
  s_.run.DateFolderName = sys::FormatDateTime(model::DirDateNamePattern(job.DirDateNameFormat),
                                              sys::LocalTime(static_cast<std::time_t>(s_.run.JobStartTime)));
  if (!info.filter_description.empty()) Note(FiltersNote(info.filter_description));
  return std::nullopt;
}

Step BatchRun::ResolvePaths(JobText& j) {
  if (reverse_ && s_.job.Mode != 'e') j.paths = ReverseDirection(j.paths);
  j.paths = TurnBackwardForm(j.paths);
  if (!HasForwardArrow(j.paths)) {
    app::ErrorBox(s_, NoArrowMessage(j.paths));
    return Skipped();
  }
  const JobPaths parts = SplitJobPaths(j.paths);
  if (HasDriveColon(parts.source_side)) {
    const std::string root = Head(parts.source_side, 3);
    if (!sys::DriveReady(s_.drives, root)) return DriveNotReady("Source", root);
  }
  s_.job.IncludeFileMasks = parts.mask;
  j.source = parts.source_dir;
  const std::string mask_note = CheckMaskNote(parts.mask);
  if (!mask_note.empty()) Note(mask_note);
  j.target = parts.target;
  if (!JobPathsValid(parts)) {
    const std::string message = InvalidPathsMessage(j.paths);
    app::ErrorBox(s_, message);
    Note("#-SKIPPED: " + message);
    return Skipped();
  }
  return std::nullopt;
}

Step BatchRun::CheckLocations(JobText& j) {
  const app::NetworkResult source_net = app::TestNetworkLocation(s_, j.source);
  const app::NetworkResult target_net =
      source_net == app::Unusable ? app::NotNetwork : app::TestNetworkLocation(s_, j.target);
  if (source_net == app::Unusable || target_net == app::Unusable) {
    return Skipped(s_.run.BreakFlag ? LineEnd::kBreak : LineEnd::kNext);
  }
  if (s_.job.Mode == 'o' && !sys::DirExistsLong(s_.fs, j.target)) {
    const std::string message = "Restore location does not exist (skipped) " + j.target;
    app::ErrorBox(s_, message);
    Note("#-SKIPPED: " + message);
    return Skipped();
  }
  if (s_.job.Mode == 'e') {
    j.target = sys::DirExistsLong(s_.fs, s_.locations.BackupDir) ? s_.locations.BackupDir : s_.locations.TempDir;
  }
  if (HasDriveColon(j.target)) {
    const std::string root = Head(j.target, 3);
    if (!sys::DriveReady(s_.drives, root)) return DriveNotReady("Target", root);
  }
  return std::nullopt;
}

Step BatchRun::EnsureSource(JobText& j) {
  if (sys::DirExistsLong(s_.fs, j.source)) return std::nullopt;
  app::Answer answer = app::Answer::kYes;
  if (s_.job.QuietMode != 2) {
    if (source_missing_answer_ != app::Answer::kNoToAll) {
      source_missing_answer_ =
          s_.host.MessageBox(kWarningDialogTitle,
                             "Source Directory not found: \r\n\r\n" + j.source + "\r\n\r\n" + "(No=Skip line)" +
                                 "\r\n\r\n" + "Create directory ?",
                             app::Buttons::kYesNoAbortNoToAll, app::Icon::kWarning, app::Answer::kNone);
    }
    answer = source_missing_answer_;
  }
  if (answer == app::Answer::kYes) sys::ForceDirsLong(s_.fs, j.source);
  if (!sys::DirExistsLong(s_.fs, j.source)) {
    Note("#-# WARNING: Source Directory not found: " + j.source);
    return Skipped(answer == app::Answer::kAbort ? LineEnd::kBreak : LineEnd::kNext);
  }
  j.source_created = true;
  // Created without asking anybody: the job backs up nothing, and the
  // missing source is a fault the run's outcome must show.
  j.created_unasked = s_.job.QuietMode == 2;
  if (j.created_unasked) Note("#-# WARNING: Source Directory not found, created empty: " + j.source);
  return std::nullopt;
}

Step BatchRun::EnsureTarget(JobText& j) {
  const std::string& target = j.target;
  if (sys::DirExistsLong(s_.fs, target)) return std::nullopt;
  if (s_.job.ExistingDirsOnly && s_.job.QuietMode > 0) {
    Note("#-SKIPPED creating Target dir. (/p option): " + target);
    return Skipped();
  }
  app::Answer answer = app::Answer::kNo;
  if (s_.job.QuietMode == 0) {
    const std::string question =
        "Create Target directory now: \r\n\r\n(No=Create later, Cancel=Skip line)\r\n\r\n" + target;
    answer = s_.host.MessageBox(kConfirmDialogTitle, question, app::Buttons::kYesNoCancelAbort, app::Icon::kQuestion,
                                app::Answer::kNone);
  }
  if (answer == app::Answer::kYes) {
    const sys::Error err = s_.fs.CreateDirs(sys::LongPathForm(target));
    if (!sys::DirExistsLong(s_.fs, target)) {
      Note("#-# ERROR: Unable to create Target Dir. (" + sys::ErrorMessageText(err) + "): " + target);
      return Skipped();
    }
  } else if (answer == app::Answer::kNo) {
    Note("#-New Target Directory: " + target);
  } else {
    Note("#-# WARNING Skip create Target Directory: " + target);
    return Skipped(answer == app::Answer::kAbort ? LineEnd::kBreak : LineEnd::kNext);
  }
  return std::nullopt;
}

LineEnd BatchRun::PreviewAndExecute(const JobText& j) {
  model::JobSettings& job = s_.job;
  job.SourceDir = CompleteDriveRoot(j.source);
  job.TargetDir = CompleteDriveRoot(j.target);
  job.IncludeSourcePath = false;
  // The target is this run's until the job ends: a second run on it skips
  // the job. An erase job has no target.
  sys::TargetLock target_lock;
  if (kind_ == BatchKind::kRun && job.Mode != 'e' && !app::LockJobTarget(s_, job.TargetDir, &target_lock)) {
    return LineEnd::kNext;
  }
  // A source that had to be created just now holds nothing: a mirror
  // from it must not plan to delete the backup.
  preview::PreviewOptions preview_options;
  preview_options.source_was_missing = j.source_created;
  const int skipped_before = s_.run.Outcome.JobsSkipped;
  preview::RunPreview(s_, job, false, preview_options);
  if (kind_ == BatchKind::kRun && !s_.run.BreakFlag) {
    s_.host.SetStatus(0, j.paths);
    execute::Execute(s_, execute::ExecSender::kBatchRun);
    s_.host.RepaintList();
  }
  job.CopySysHidden = saved_sys_hidden_;
  // A job an error broke off (its target folder could not be made) did
  // not run; the run ends here either way.
  if (s_.run.BreakFlag) return s_.run.Outcome.ErrorBreaks > 0 ? Skipped(LineEnd::kBreak) : LineEnd::kBreak;
  // A job whose source had to be created unasked ran on an empty folder.
  if (j.created_unasked) return Skipped();
  // The preview skipped it (a safety question not answered OK, a source
  // folder that could not be listed): skipped, not run as well.
  if (s_.run.Outcome.JobsSkipped > skipped_before) return LineEnd::kNext;
  ++s_.run.Outcome.JobsRun;
  return LineEnd::kNext;
}

void BatchRun::End(BatchRunResult* result) {
  app::RunState& run = s_.run;
  model::JobSettings& job = s_.job;
  // 1.
  s_.host.SetBusyCursor(false);
  s_.host.SetBreakButtonVisible(false);
  state_.editor.selected_line = -1;
  job.CopySysHidden = saved_sys_hidden_;
  // 2.
  if (state_.mnSettings2Manual1) {
    result->manual_left_dir = job.SourceDir;
    result->manual_right_dir = sys::DirExistsLong(s_.fs, job.TargetDir)
                                  ? job.TargetDir
                                  : sys::ExtractFileDir(sys::RemoveTrailingBackslash(job.TargetDir));
  } else {
    ResetFilters(job);
  }
  // 3.
  job.DirDateNameFormat = saved_date_format_;
  run.Busy = false;
  // 4.
  if (kind_ == BatchKind::kList) {
    bool warnings = false;
    for (size_t i = 0; i < s_.todo.size(); ++i) {
      if (StartsWith(s_.todo[i].Text, "#-")) warnings = true;
    }
    if (warnings) {
      Note("# == PREVIEW DONE WITH WARNINGS (SEE REPORT): " + std::to_string(run.WarningCount));
      result->todo_top_index = std::max(0, static_cast<int>(s_.todo.size()) - 5);
      s_.host.ShowReportTab();
    }
  } else {
    result->todo_top_index = std::max(0, static_cast<int>(s_.todo.size()) - 5);
  }
  // 5.
  std::string panel1;
  if (run.BreakFlag) {
    panel1 = " # BREAK #";
  } else {
    // Deletions carried out, not those planned or left unchecked.
    panel1 = BatchDoneText(kind_, run.Outcome.DeletedFiles, run.Outcome.DeletedDirs, app::ElapsedMs(s_));
    run.ProgressPosition = 100;
    s_.host.SetProgress(100);
  }
  // 6.
  if (run.WarningCount > 0) panel1 += " # WARNINGS: " + std::to_string(run.WarningCount);
  s_.host.SetStatus(1, panel1);
  s_.host.RepaintList();
  // 7.
  app::AddReportLine(s_, "#=# " + std::string(BatchKindText(kind_)) + " " + s_.host.StatusText(0));
  app::AddReportLine(s_, "#=" + panel1);
}

}  // namespace

std::string_view BatchKindText(BatchKind kind) { return kind == BatchKind::kRun ? "run" : "list"; }

std::string BatchDoneText(BatchKind kind, int64_t deleted_files, int64_t deleted_dirs, int64_t elapsed_ms) {
  return "# BATCH " + sys::UpperAscii(BatchKindText(kind)) + " done! " + "Del. files: " +
         std::to_string(deleted_files) + ", dirs: " + std::to_string(deleted_dirs) + ",  Time: " +
         app::FormatElapsed(elapsed_ms);
}

BatchRunResult InterpretBatch(app::Session& s, BatchState& state, BatchKind kind) {
  // 1, 2.
  if (app::BusyQuestion(s)) return {};
  if (state.editor.lines.empty()) {
    app::InfoBox(s, "Batch command list is empty !");
    return {};
  }
  BatchRun run(s, state, kind);
  return run.Run();
}

}  // namespace korvu::batch
