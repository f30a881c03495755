#include "execute/execute.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/busy.h"
#include "app/checksum.h"
#include "app/dialogs.h"
#include "app/job_lock.h"
#include "app/report.h"
#include "execute/copy.h"
#include "execute/copy_pool.h"
#include "execute/delete.h"
#include "execute/durable_copies.h"
#include "execute/dos_time.h"
#include "execute/launch.h"
#include "execute/old_versions.h"
#include "model/temp_names.h"
#include "model/todo_paths.h"
#include "preview/file_checks.h"
#include "preview/sync_plan.h"
#include "sys/locale_format.h"
#include "sys/paths.h"
#include "sys/posix_fs.h"
#include "sys/private_folder.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

using model::TodoLine;

constexpr std::string_view kConsoleNotice = "Try copy from DOS after you close KORVU (Enter/ Ctrl-C)";
// The left fields of the lines that delete (or shred) the source of a move
// after its copy; position 2 holds '!', a version marker or a done mark.
constexpr std::string_view kMoveDeleteField = "## delete SRC (move)";
constexpr std::string_view kMoveShredField = "## SHRED SRC (move)";
constexpr size_t kNoLine = std::numeric_limits<size_t>::max();
// How far apart two modification times may be and still count as the
// same (5 s, as the preview compares them).
constexpr int64_t kSameTimeNs = int64_t{5} * 1'000'000'000;
// Copies and bytes put in place between two flushes of their volumes at
// most (see FlushCopies): each flush costs a disk round trip, and until it
// the sources of moves wait.
constexpr size_t kFlushEveryCopies = 50'000;
constexpr int64_t kFlushEveryBytes = int64_t{4} << 30;
// How long a drive found ready is believed without asking again.
constexpr int64_t kDriveReadyMs = 1000;
// Files up to this size may be copied by the copy pool; larger ones are
// copied on the driver's thread, with the progress and the wait window
// following their bytes.
constexpr uint64_t kPoolMaxBytes = uint64_t{1} << 20;
// How long a temporary copy file must have been left alone before it counts
// as the debris of a run that ended without removing it.
constexpr int64_t kStrayTempMinAgeNs = 60LL * 1'000'000'000;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool IsMoveDeletion(std::string_view text) {
  if (model::Kind(text) != '*') return false;
  const std::string_view field = model::LeftField(text);
  return field == kMoveDeleteField || field == kMoveShredField;
}

// The job header a preview writes first: "# == " + a mode's caption + " - ".
// True for such a line, with *two_way set for a two-way sync and *restore
// for a restore.
bool ReadJobHeader(std::string_view text, bool* two_way, bool* restore) {
  if (!StartsWith(text, "# == ")) return false;
  for (int index = 0; model::ModeLetter(index) != '\0'; ++index) {
    const char letter = model::ModeLetter(index);
    const std::string head = "# == " + std::string(model::ModeCaption(letter)) + " - ";
    if (StartsWith(text, head)) {
      *two_way = letter == 'U';
      *restore = letter == 'o';
      return true;
    }
  }
  return false;
}

// The target already holds the source's file: a regular file that is not
// older than the source and, when of the same time, of the same size.
bool TargetHoldsSource(sys::Fs& fs, std::string_view source, std::string_view target) {
  sys::DirEntry from;
  sys::DirEntry to;
  if (fs.Stat(source, &from) != 0 || fs.Stat(target, &to) != 0) return false;
  if (from.kind != sys::EntryKind::kFile || to.kind != sys::EntryKind::kFile) return false;
  if (from.dev == to.dev && from.ino == to.ino) return false;  // one file under two names
  const int64_t newer_by = to.mtime_ns - from.mtime_ns;
  if (newer_by < -kSameTimeNs) return false;
  return newer_by > kSameTimeNs || from.size == to.size;
}

// "\\?\" in front of a path (the UNC form for network paths).
std::string LongForm(std::string_view path) {
  if (StartsWith(path, "\\\\?\\")) return std::string(path);
  if (StartsWith(path, "\\\\")) return "\\\\?\\UNC\\" + std::string(path.substr(2));
  return "\\\\?\\" + std::string(path);
}

// Something that is not a folder is at the path (a file, a link, a
// special entry).
bool FileExists(sys::Fs& fs, std::string_view path, sys::DirEntry* entry) {
  return fs.Stat(path, entry) == 0 && !entry->IsDirectory();
}

// 64 bits from the system's random source: nobody can plant a file under
// the name before the script is written.
std::string RandomScriptName() {
  std::random_device source;
  const uint64_t number = (static_cast<uint64_t>(source()) << 32) ^ source();
  return "$_" + std::to_string(number) + ".sh";
}

// The running program's own file, in drive form.
std::string OwnExecutable(const app::Session& s) {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return s.drives.ToDriveForm(std::string_view(buffer, static_cast<size_t>(n)));
}

// One run of the driver.
class ExecRun {
 public:
  ExecRun(app::Session& s, ExecSender sender)
      : s_(s), interactive_(sender != ExecSender::kBatchRun), refresh_panels_(sender == ExecSender::kExecuteButton) {}

  void Run(PowerMenu* power);

 private:
  // kDeferred: the line waits for the next flush (FlushCopies), which
  // carries it out.
  enum class Outcome { kDone, kKeepState, kSkipLine, kLeave, kRetry, kDeferred };

  // The steps of a run: an interactive run's checks and counters (false
  // when it does not start), the common start, the lines, the end.
  bool StartInteractive();
  void StartRun();
  void CarryOutLines();
  // Follows the job header of the current line: the job kind, the caption.
  void FollowJobHeader();
  // The current line, carried out (again while the answer is Retry).
  Outcome CarryOutCurrentLine();
  void EndRun(PowerMenu* power);

  TodoLine& Line(size_t i) { return s_.todo[i]; }
  std::string LeftPath(size_t i);
  std::string RightPath(size_t i);
  void Mark(size_t i, char mark) { model::SetCode(&Line(i).Text, mark); }
  void Report(std::string_view text) { app::AddReportLine(s_, text); }
  void SetStatus1(std::string text) {
    status1_ = std::move(text);
    s_.host.SetStatus(1, status1_);
  }
  app::Answer ErrorDialog(std::string_view text, app::Buttons buttons);
  bool DriveReadyCached(std::string_view target);
  // The job's target folder, when it is there as the run starts and no
  // line of the list makes it, to watch (see TargetFolderGone).
  void WatchTargetFolder();
  // True (reported, counted, the job stopped) when `dir`, a folder to make,
  // lies in the job's target folder and that folder is gone since the
  // preview: a drive unmounted meanwhile would have it made again on the
  // disk below its mount point.
  bool TargetFolderGone(std::string_view dir);
  // Makes folder `dir` of a copy's target when it is missing, opened up
  // like the copy's source folder `source_dir`; false when it must not be
  // made (TargetFolderGone).
  bool EnsureFolder(std::string_view dir, std::string_view source_dir);
  // A folder is made closed (0700), then given the mode of its source
  // folder: exactly when attributes are copied, else the usual mode of a
  // new folder but never more open than the source. Its owner can always
  // fill it: the copies into it come next. Stays closed when the source
  // cannot be asked.
  void OpenFolderLike(std::string_view target, std::string_view source);
  // One more line that could not be carried out.
  void CountFailedLine() {
    ++errors_;
    ++s_.run.Outcome.FailedLines;
  }

  // Moves: each line that deletes the source of a move is paired with the
  // copy line of the same file (the nearest copy line above it, in its
  // folder, whose source is that file). Lines from `first` on.
  void PairMoveLines(size_t first);
  // Whether the source of the move deletion line `i` may go: kGo, kWait
  // (its copy is not carried out: the line keeps its state), or kKeep (the
  // source stays and the line fails: its target does not hold the file).
  enum class MoveSource { kGo, kWait, kKeep };
  MoveSource CheckMoveSource(size_t i, std::string_view source);
  // The deletion line of the move whose copy line `i` failed is passed over.
  void DisableMoveDeletion(size_t i);
  // The source of a move goes only once its copy is on the disk: the
  // deletion line `i` waits for the next flush.
  Outcome DeferMove(size_t i);
  // Puts the copies made since the last flush on the disk, gives them their
  // own times, and carries out the moves that waited for them. Copies on a
  // volume that cannot be flushed keep their early time (the next run copies
  // them again), and the sources waiting for them stay.
  void FlushCopies();
  // Flushes when enough copies or bytes wait for it.
  void FlushCopiesWhenDue();
  void CarryOutDeferredMoves(bool flushed);

  // Two-way sync: whether the line being carried out belongs to a job of
  // mode "U", read from the job header above it.
  void FindJobKind(size_t first);
  // What a copy is about to overwrite at `target` is kept first: its old
  // version by the line's version marker, or, in a two-way sync with the
  // recycle bin on, in the trash. False when it could not be kept (the
  // copy must then not overwrite it).
  bool KeepOverwritten(std::string_view text, std::string_view target);

  // The plan check: whether the file at `path` of line `i` (its left or
  // right file), as `now` shows it (null when nothing is there), is still
  // what the preview saw. Lines without a record of the preview, and files
  // this run has written or deleted itself, pass.
  bool SameAsPreview(size_t i, bool left, std::string_view path, const sys::DirEntry* now);
  // The same, asking the file system about `path` once.
  bool SameAsPreview(size_t i, bool left, std::string_view path);
  // A file to delete is the very file the preview saw (its inode), not
  // another one of its name, size and time put there since (a folder
  // swapped for a link to someone else's files).
  bool SameFileAsPreview(size_t i, const sys::DirEntry& now);
  // A line whose file changed since the preview: not carried out, it stays
  // enabled for a new preview.
  Outcome ChangedSincePreview(std::string_view path);
  // This run has written or deleted the file at `path`.
  void Touched(std::string_view path) { touched_.push_back(PathHash(path)); }
  static uint64_t PathHash(std::string_view path) { return std::hash<std::string_view>{}(path); }

  Outcome CarryOut(size_t i);
  Outcome CreateFolder(size_t i);
  Outcome DeleteFolder(size_t i);
  Outcome DeleteFile(size_t i);
  Outcome CopyFile(size_t i);
  // The first copy of a job asks whether its target keeps file times; one
  // that does not is named in the report (the preview then compares its
  // files by size).
  void CheckTimesKept(std::string_view target);
  // Gives a target entry the case of its source's name (model::CaseRenameLine).
  Outcome RenameCase(size_t i);


  // One copy line as its steps carry it out.
  struct FileCopy {
    size_t line = 0;
    bool reverse = false;     // copied from right to left
    bool expect_new = false;  // a "+-" line: the target was missing
    std::string text;         // the line's text when the copy started
    std::string source;
    std::string target;
    std::string note;  // the attribute note of an existing target
    PendingCopy copy;  // the copy beside the target, until put in place
    bool dated = false;  // the copy pool has done its date step
    CopySource copied;  // what the copy read about its source
    DurableCopies::Held held;  // the copy's own times until its volume is flushed
    int64_t bytes_before = 0;  // RunState::CopiedBytes before this copy's bytes
  };
  // The copy pool: copy lines ahead of the current one whose copies may be
  // made by other threads. They are handed over up to the first line that
  // is not such a copy (a folder to create, a deletion, a job header, ...)
  // and taken back, in order, when the driver comes to them.
  void StartPool();
  bool StartPoolFor(std::string_view target);
  void FeedPool();
  bool SubmitToPool(size_t j);
  // The target folder of a handed-over copy exists (asked once per folder).
  bool PoolFolderExists(std::string_view folder);
  // Line `i` carried on with the copy the pool made for it; nothing when it
  // must be carried out as if the pool had not made it (the copy failed, or
  // a file changed since the preview: the driver's own steps say so).
  std::optional<Outcome> CopyFromPool(size_t i, PooledCopy& made);
  // The steps of a copy after its data is written, with `status` so far.
  Outcome FinishCopy(FileCopy& c, int status);

  // The steps of a copy line. Each status step returns the copy status.
  FileCopy CopyOfLine(size_t i);
  // False (reported, counted) when the target's drive is not ready.
  bool TargetDriveReady(std::string_view target);
  int WriteCopy(FileCopy& c);   // the data into a temporary file
  int DateCopy(FileCopy& c);    // its times, bits and attributes
  int VerifyCopy(FileCopy& c);  // flushed and compared with the source
  // Puts a complete copy in place (keeping what it replaces), or drops an
  // incomplete one; an outcome when the line ends here.
  std::optional<Outcome> PutCopyInPlace(FileCopy& c, int* status);
  // A target whose old version could not be kept: not overwritten.
  Outcome NotOverwritten(FileCopy& c);
  Outcome CopyDone(const FileCopy& c);
  // The error line and question of a failed copy.
  Outcome CopyFailedLine(const FileCopy& c, int status);
  // The attribute note of an existing target and, for a special one, the
  // overwrite question: kDone to go on, kSkipLine for No, kLeave when the
  // question was closed.
  Outcome AskOverwrite(std::string_view target, std::string* note);
  // The same with the target's status already asked (null: nothing there).
  Outcome AskOverwrite(std::string_view target, const sys::DirEntry* existing, std::string* note);
  // Removes the temporary files of unfinished copies that the preview met
  // in `dir`, once per folder and run.
  void RemoveStrayTempFiles(std::string_view dir);
  // Says once per job that the target's file system keeps no extended
  // attributes, when a copy met one that dropped its source's.
  void NoteDroppedAttributes(const CopySource& copied, std::string_view target);
  // The same for the owners of a copy made as root.
  void NoteDroppedOwners(const CopySource& copied, std::string_view target);
  void UpdateProgress();
  void AddConsoleCopy(std::string_view source, std::string_view target);
  void StartConsoleScript();

  app::Session& s_;
  const bool interactive_;
  const bool refresh_panels_;  // the folder panels show each folder made (the Execute button)
  size_t index_ = 0;
  size_t header_ = 0;
  int errors_ = 0;
  app::Answer overwrite_answer_ = app::Answer::kNo;
  app::Answer copy_error_answer_ = app::Answer::kRetry;
  int loop_status_ = 0;
  std::vector<std::string> console_;  // the lines of the console copy script
  std::string script_name_;
  std::string label_left_;  // left folder of the last carried-out label line
  std::string status0_;
  std::string status1_;
  int line_percent_ = 0;
  int shown_position_ = -1;
  std::string known_folder_;  // a target folder known to exist
  std::string target_root_;   // the job's target folder that the preview found; empty: none to watch
  bool attributes_noted_ = false;  // this job's copies dropped attributes, and the report says so
  bool owners_noted_ = false;      // the same for owners
  bool times_checked_ = false;     // this job's target was asked whether it keeps file times
  std::map<std::string, int64_t> ready_roots_;  // drive root -> when it was found ready
  bool two_way_ = false;                 // the current job is a two-way sync
  bool restore_ = false;                 // the current job is a restore
  std::vector<size_t> copy_of_move_;     // move deletion line -> its copy line, or kNoLine
  std::vector<size_t> move_of_copy_;     // copy line -> the deletion line of its move, or kNoLine
  std::vector<bool> copied_now_;         // copy lines carried out by this run
  std::vector<uint64_t> touched_;        // hashes of the paths this run wrote or deleted (PathHash)
  sys::TargetLock target_lock_;  // an interactive run's hold on the job's target
  std::unique_ptr<CopyPool> pool_;  // none: every copy on this thread
  // How the pool dates copies, until it starts with the first copy it can
  // take (its size depends on the target's disk); none: no pool to start.
  std::optional<PoolDating> pool_dating_;
  size_t feed_ = 0;                 // the next line to hand to the pool
  std::string pool_folder_;         // a target folder of the pool known to exist
  DurableCopies durable_{s_.fs};    // copies in place whose data may not be on the disk yet
  int64_t flushed_bytes_ = 0;       // CopiedBytes at the last flush
  // Move deletion lines waiting for the flush of their copies, with the
  // folder label line each was read under.
  std::vector<std::pair<size_t, size_t>> deferred_moves_;
};

void ExecRun::PairMoveLines(size_t first) {
  const size_t lines = s_.todo.size();
  copy_of_move_.assign(lines, kNoLine);
  move_of_copy_.assign(lines, kNoLine);
  copied_now_.assign(lines, false);
  bool any = false;
  for (size_t j = first; j < lines && !any; ++j) any = IsMoveDeletion(Line(j).Text);
  if (!any) return;
  // From the folder label at or above the first line.
  while (first > 0 && model::Kind(Line(first).Text) != '=') --first;
  std::unordered_map<std::string, size_t> copies;  // source path -> copy line, in the current folder
  int label = -1;
  for (size_t j = first; j < lines; ++j) {
    const std::string& text = Line(j).Text;
    const char kind = model::Kind(text);
    if (kind == '=' || StartsWith(text, "# ==")) {
      copies.clear();
      label = kind == '=' ? static_cast<int>(j) : -1;
    } else if (kind == '+') {
      copies[model::GetLeftPath(s_.todo, static_cast<int>(j), label)] = j;
    } else if (IsMoveDeletion(text)) {
      const auto copy = copies.find(model::GetRightPath(s_.todo, static_cast<int>(j), label));
      if (copy == copies.end()) continue;
      copy_of_move_[j] = copy->second;
      move_of_copy_[copy->second] = j;
    }
  }
}

ExecRun::MoveSource ExecRun::CheckMoveSource(size_t i, std::string_view source) {
  const size_t copy = i < copy_of_move_.size() ? copy_of_move_[i] : kNoLine;
  std::string target;
  if (copy != kNoLine) {
    if (copied_now_[copy]) return MoveSource::kGo;
    const char code = model::Code(Line(copy).Text);
    // Failed, declined, skipped or unchecked: the source waits for its copy.
    if (code != '>' && code != '<') return MoveSource::kWait;
    // Copied by an earlier run: the source goes only if the copy is still
    // there as it was made.
    target = model::GetRightPath(s_.todo, static_cast<int>(copy), static_cast<int>(header_));
  } else {
    // No copy line: the preview found the target already holding the file
    // (identical or newer). That is checked again now.
    if (model::Kind(Line(header_).Text) != '=') return MoveSource::kKeep;
    const std::string left = model::GetLeftPath(s_.todo, static_cast<int>(header_), -1);
    if (FolderOf(source) != sys::RemoveTrailingBackslash(left)) return MoveSource::kKeep;
    target = sys::AddTrailingBackslash(model::GetRightPath(s_.todo, static_cast<int>(header_), -1)) +
             std::string(NameOf(source));
  }
  return TargetHoldsSource(s_.fs, source, target) ? MoveSource::kGo : MoveSource::kKeep;
}

void ExecRun::DisableMoveDeletion(size_t i) {
  if (i < move_of_copy_.size() && move_of_copy_[i] != kNoLine) Line(move_of_copy_[i]).State = model::kDisabled;
}

void ExecRun::FindJobKind(size_t first) {
  // A list without a job header (written by hand, or its header removed)
  // belongs to the job of the current settings.
  two_way_ = s_.job.Bidirectional;
  restore_ = s_.job.Mode == 'o';
  for (size_t j = std::min(first + 1, s_.todo.size()); j-- > 0;) {
    if (ReadJobHeader(Line(j).Text, &two_way_, &restore_)) return;
  }
}

bool ExecRun::KeepOverwritten(std::string_view text, std::string_view target) {
  const char marker = model::Code(text);
  const bool version = model::IsVersionMarker(marker);
  // A restore puts the older backup over a local file edited since the
  // backup (a "+*" line): that edit is kept too, in the trash or, without
  // one, as an old version beside it.
  const bool newer_local = restore_ && marker == '*';
  // A two-way sync overwrites an edit made on the other side: without an
  // old version it stays restorable from the trash.
  const bool trash = !version && (two_way_ || newer_local) && s_.job.UseRecycleBin;
  if (!version && !trash && !newer_local) return true;
  sys::DirEntry existing;
  const sys::Error err = s_.fs.Stat(target, &existing);
  if (err == ENOENT || err == ENOTDIR || (err == 0 && existing.IsDirectory())) return true;  // nothing to keep
  if (err != 0) {
    Report("ERROR - " + SystemErrorText(err) + ": " + std::string(target));
    return false;
  }
  if (version) {
    return model::Arrow(text) == model::kArrowNewDir ? MoveToOldVersionsDir(s_, target, FolderOf(target), marker)
                                               : KeepOldVersionInPlace(s_, target, marker);
  }
  if (trash && DeleteToRecycleBin(s_.fs, target, true)) {
    Report("  @trash: " + std::string(target));
    return true;
  }
  if (trash) Report("ERROR - recycle bin: " + std::string(target));
  // Where the trash refuses, a restore's local edit is kept beside it.
  return newer_local && KeepOldVersionInPlace(s_, target, '@');
}

std::string ExecRun::LeftPath(size_t i) {
  std::string error;
  std::string path = model::GetLeftPath(s_.todo, static_cast<int>(i), static_cast<int>(header_), &error);
  if (!error.empty()) Report(error);
  return path;
}

std::string ExecRun::RightPath(size_t i) {
  std::string error;
  std::string path = model::GetRightPath(s_.todo, static_cast<int>(i), static_cast<int>(header_), &error);
  if (!error.empty()) Report(error);
  return path;
}

app::Answer ExecRun::ErrorDialog(std::string_view text, app::Buttons buttons) {
  std::string shown(text);
  shown += app::kBoxTextTail;
  return s_.host.MessageBox(app::kErrorTitle, shown, buttons, app::Icon::kStop, app::Answer::kNone);
}

bool ExecRun::DriveReadyCached(std::string_view target) {
  const std::string root = sys::UpperCase(target.substr(0, 3));
  const int64_t now = s_.TickMs();
  const auto found = ready_roots_.find(root);
  if (found != ready_roots_.end() && now - found->second < kDriveReadyMs) return true;
  if (!sys::DriveReady(s_.drives, root)) {
    ready_roots_.erase(root);
    return false;
  }
  ready_roots_[root] = now;
  return true;
}

void ExecRun::WatchTargetFolder() {
  target_root_ = sys::RemoveTrailingBackslash(s_.job.TargetDir);
  if (target_root_.empty()) return;
  // A target that is not there as the run starts (a dated backup's first
  // run makes it below its own folder) has nothing to watch; nor has one
  // that the list itself makes.
  if (!IsDirectory(s_.fs, target_root_)) {
    target_root_.clear();
    return;
  }
  for (size_t j = index_; j < s_.todo.size(); ++j) {
    if (model::Kind(Line(j).Text) != '[') continue;
    std::string error;
    const std::string made = model::GetRightPath(s_.todo, static_cast<int>(j), -1, &error);
    if (sys::EqualsNoCase(sys::RemoveTrailingBackslash(made), target_root_)) {
      target_root_.clear();
      return;
    }
  }
}

bool ExecRun::TargetFolderGone(std::string_view dir) {
  if (target_root_.empty() || !sys::StartsWithNoCase(dir, target_root_)) return false;
  if (dir.size() > target_root_.size() && dir[target_root_.size()] != '\\') return false;
  if (IsDirectory(s_.fs, target_root_)) return false;
  Report("ERROR - Target folder gone since the preview, not made again (job stopped): " + target_root_);
  CountFailedLine();
  ++s_.run.Outcome.ChangedSincePreview;
  loop_status_ = kCopyTargetNotMade;
  target_root_.clear();  // said once
  return true;
}

bool ExecRun::EnsureFolder(std::string_view dir, std::string_view source_dir) {
  if (dir == known_folder_) return true;
  if (!IsDirectory(s_.fs, dir)) {
    if (TargetFolderGone(dir)) return false;
    // A folder that cannot be made fails the copy into it, which reports it.
    if (s_.fs.CreateDirs(dir) == 0) OpenFolderLike(dir, source_dir);
  }
  known_folder_ = dir;
  return true;
}

void ExecRun::OpenFolderLike(std::string_view target, std::string_view source) {
  uint32_t mode = 0;
  if (s_.fs.GetMode(source, &mode) != 0) return;
  if (!s_.job.CopyFileAttrib) mode &= sys::OpenFolderMode();
  mode |= 0700;
  uint32_t now = 0;
  if (s_.fs.GetMode(target, &now) == 0 && now == mode) return;
  (void)s_.fs.SetMode(target, mode);  // the folder's attributes are best effort
}

ExecRun::Outcome ExecRun::CarryOut(size_t i) {
  switch (model::Kind(Line(i).Text)) {
    case '=':
      label_left_ = model::GetLeftPath(s_.todo, static_cast<int>(i), -1);
      return Outcome::kDone;
    case '[':
      return CreateFolder(i);
    case '$':
      return DeleteFolder(i);
    case '*':
      return DeleteFile(i);
    case '+':
      return CopyFile(i);
    case model::kCaseRenameKind:
      return RenameCase(i);
    default:
      return Outcome::kDone;
  }
}

ExecRun::Outcome ExecRun::RenameCase(size_t i) {
  const std::string target = RightPath(i);
  const std::string folder(FolderOf(target));
  const std::string old_path = folder + "\\" + std::string(model::LeftField(Line(i).Text));
  // A file system that ignores case may take a rename onto the entry's
  // own other-case name for no change at all: the entry goes through a
  // temporary name, and back to its old name should the second step fail.
  const std::string temp = folder + "\\" + model::CopyTempName(NameOf(target), static_cast<uint32_t>(i));
  sys::Error err = s_.fs.Rename(old_path, temp, false);
  if (err == 0) {
    err = s_.fs.Rename(temp, target, false);
    if (err != 0 && s_.fs.Rename(temp, old_path, false) != 0) {
      Report("ERROR - left under a temporary name: " + temp);
    }
  }
  if (err != 0) {
    Report("ERROR - rename (" + SystemErrorText(err) + "): " + old_path);
    CountFailedLine();
    return Outcome::kDone;
  }
  Touched(target);
  Report("  ~rename F: " + old_path + " >> " + std::string(NameOf(target)));
  Mark(i, '>');
  return Outcome::kDone;
}

ExecRun::Outcome ExecRun::CreateFolder(size_t i) {
  const std::string target = RightPath(i);
  if (TargetFolderGone(target)) return Outcome::kKeepState;
  // Not on a drive that is not mounted: the folders would land in its
  // empty mount point.
  const bool existed = IsDirectory(s_.fs, target);
  const sys::Error err =
      StartsWith(target, "\\\\") || DriveReadyCached(target) ? s_.fs.CreateDirs(target) : ENODEV;
  // Success of CreateDirs means the folder exists now.
  if (err == 0 || IsDirectory(s_.fs, target)) {
    const std::string source = LeftPath(i);
    // A folder that was there keeps its mode unless attributes are copied.
    if (!existed || s_.job.CopyFileAttrib) OpenFolderLike(target, source);
    EntryTimes times;
    if (s_.job.SetNTCreationDate && GetFileTimesLocal(s_.fs, source, &times)) {
      SetFileTimesLocal(s_.fs, target, times.creation_ns, times.access_ns, times.write_ns);
    }
    Report("  [create D: " + target);
    Mark(i, '>');
    known_folder_ = target;
    if (refresh_panels_) s_.host.RefreshFolderPanels();
  } else {
    const std::string message = "ERROR create dir. (" + SystemErrorText(err) + ") : " + target;
    app::ErrorBox(s_, message);
    Report(message);
    s_.run.BreakFlag = true;
    ++s_.run.Outcome.ErrorBreaks;
    loop_status_ = 1;
    CountFailedLine();
  }
  return Outcome::kDone;
}

ExecRun::Outcome ExecRun::DeleteFolder(size_t i) {
  known_folder_.clear();
  const std::string& text = Line(i).Text;
  std::string target = RightPath(i);
  if (sys::SpecLength(target) > 255) target = LongForm(target);
  if (!IsDirectory(s_.fs, target)) return Outcome::kDone;
  // Never the source being copied from, nor a folder around it: a list
  // whose target holds its own source would delete what it backs up.
  if (preview::FolderHoldsFolder(s_.fs, target, label_left_)) {
    Report("ERROR - not deleted, it holds the source: " + target);
    CountFailedLine();
    return Outcome::kDone;
  }

  const bool allowed =
      preview::IsEmptyFolder(s_.fs, target) || (s_.job.DelNonEmptyDirsMir && sys::SpecLength(target) > 3);
  if (!allowed) {
    // The folder gained an entry since the preview found it empty: the
    // line was not carried out.
    Report("ERROR - option not set to allow del.Dir: " + target);
    CountFailedLine();
    return Outcome::kDone;
  }
  const char marker = model::Code(text);
  if (model::Arrow(text) == model::kArrowNewDir && model::IsVersionMarker(marker)) {
    // Judged below by what is left at the target.
    static_cast<void>(MoveToOldVersionsDir(s_, target, FolderOf(target), marker));
  } else {
    bool deleted = DeleteToRecycleBin(s_.fs, target, s_.job.UseRecycleBin);
    // A final deletion that failed may still go entry by entry; a trash
    // that failed never becomes a final deletion.
    if (!deleted && !s_.job.UseRecycleBin && sys::SpecLength(target) > 255) {
      deleted = DeleteDirTree(s_.fs, target, true, true);
    }
    if (!deleted) Report("ERROR - recycle bin: " + target);
  }
  if (IsDirectory(s_.fs, target)) {
    Report("ERROR - unable to del. Dir: " + target);
    CountFailedLine();
  } else {
    ++s_.run.Outcome.DeletedDirs;
    Mark(i, '>');
    Report("  $delete D: " + target);
  }
  return Outcome::kDone;
}

ExecRun::Outcome ExecRun::DeleteFile(size_t i) {
  const std::string text = Line(i).Text;
  std::string target = RightPath(i);
  // The source of a move goes only after its own copy was carried out by
  // this run (which, with verification, means verified), or when its
  // target already holds it. A copy not carried out leaves the line as it
  // is, to go with its copy line.
  const bool move = IsMoveDeletion(text);
  const MoveSource move_source = move ? CheckMoveSource(i, target) : MoveSource::kGo;
  if (move_source == MoveSource::kWait) return Outcome::kKeepState;
  if (move && move_source == MoveSource::kGo && !durable_.empty()) return DeferMove(i);

  if (sys::SpecLength(target) > 259) target = LongForm(target);
  sys::DirEntry entry;
  if (!FileExists(s_.fs, target, &entry)) return Outcome::kDone;
  if (!SameAsPreview(i, false, target, &entry) || !SameFileAsPreview(i, entry)) return ChangedSincePreview(target);
  if (move_source == MoveSource::kKeep) {
    Report("ERROR - Source of move kept, its target does not hold it: " + target);
    CountFailedLine();
    return Outcome::kDone;
  }

  app::Answer answer = app::Answer::kYes;
  const uint32_t special = sys::kAttrSystem | sys::kAttrHidden | sys::kAttrReadOnly;
  if ((entry.attributes & special) != 0 && s_.job.QuietMode == 0) {
    answer = app::QuestionBox(s_, "Delete system/ hidden/ read-only file ? \r\n\r\n" + target,
                              app::Buttons::kYesNoCancel, app::Icon::kWarning);
    if (answer == app::Answer::kCancel || answer == app::Answer::kNone) s_.run.BreakFlag = true;
  }
  sys::Error shred_failure = 0;
  if (answer == app::Answer::kYes) {
    const char marker = model::Code(text);
    if (Contains(model::LeftField(text), "SHRED")) {
      SetStatus1("Shred WAIT.... +" + std::string(NameOf(target)));
      shred_failure = ShredFile(s_, target);
    } else if (model::Arrow(text) == model::kArrowNewDir && model::IsVersionMarker(marker)) {
      // Judged below by what is left at the target.
      static_cast<void>(MoveToOldVersionsDir(s_, target, FolderOf(target), marker));
    } else if (!DeleteToRecycleBin(s_.fs, target, s_.job.UseRecycleBin)) {
      // Long paths need no special form here: the trash takes them too.
      Report("ERROR - recycle bin: " + target);
    }
  }
  if (FileExists(s_.fs, target, &entry)) {
    Report("ERROR - Unable to delete file: " + target);
    CountFailedLine();
    return Outcome::kDone;
  }
  // A shred whose overwriting stopped short has still deleted the file
  // (kept under a temporary name, its data would only be harder to find),
  // but it did not do what it promised.
  if (shred_failure == EMLINK) {
    Report("#-WARNING: Not shredded, the file has other names (hard links) - only this name deleted: " + target);
    ++s_.run.Outcome.Warnings;
  } else if (shred_failure != 0) {
    Report("ERROR - Shred incomplete (" + SystemErrorText(shred_failure) + "): " + target);
    CountFailedLine();
  }
  ++s_.run.Outcome.DeletedFiles;
  Touched(target);
  Report("  *delete F: " + target);
  Mark(i, '>');
  return Outcome::kDone;
}

bool ExecRun::SameAsPreview(size_t i, bool left, std::string_view path) {
  const std::optional<model::PreviewSeen> seen = s_.todo.Seen(i);
  if (!seen || !(left ? seen->has_left : seen->has_right)) return true;
  sys::DirEntry now;
  return SameAsPreview(i, left, path, s_.fs.Stat(path, &now) == 0 ? &now : nullptr);
}

bool ExecRun::SameAsPreview(size_t i, bool left, std::string_view path, const sys::DirEntry* now) {
  const std::optional<model::PreviewSeen> seen = s_.todo.Seen(i);
  if (!seen || !(left ? seen->has_left : seen->has_right)) return true;
  const model::SeenFile& was = left ? seen->left : seen->right;
  if (now != nullptr && now->kind == sys::EntryKind::kFile && now->size == was.size &&
      now->mtime_ns == was.mtime_ns) {
    return true;
  }
  // What this run itself did to the file (a second line of the same file)
  // is no change behind its back.
  return std::find(touched_.begin(), touched_.end(), PathHash(path)) != touched_.end();
}

bool ExecRun::SameFileAsPreview(size_t i, const sys::DirEntry& now) {
  const std::optional<model::PreviewSeen> seen = s_.todo.Seen(i);
  return !seen || !seen->has_right || seen->right.ino == 0 || seen->right.ino == now.ino;
}

ExecRun::Outcome ExecRun::ChangedSincePreview(std::string_view path) {
  Report("#-WARNING: changed since preview, not carried out (preview again): " + std::string(path));
  ++s_.run.Outcome.ChangedSincePreview;
  return Outcome::kKeepState;
}

ExecRun::Outcome ExecRun::AskOverwrite(std::string_view target, std::string* note) {
  sys::DirEntry existing;
  return AskOverwrite(target, s_.fs.Stat(target, &existing) == 0 ? &existing : nullptr, note);
}

ExecRun::Outcome ExecRun::AskOverwrite(std::string_view target, const sys::DirEntry* existing, std::string* note) {
  note->clear();
  if (existing != nullptr) {
    if ((existing->attributes & (sys::kAttrSystem | sys::kAttrHidden)) != 0) {
      *note = " *SYSTEM OR HIDDEN FILE*  ";
    } else if ((existing->attributes & sys::kAttrReadOnly) != 0) {
      *note = " *R=Read-only file*  ";
    }
  }
  if (note->empty()) return Outcome::kDone;
  if (s_.job.QuietMode == 1) {
    if (*note == " *R=Read-only file*  " || s_.job.CopySysHidden) overwrite_answer_ = app::Answer::kAll;
  } else if (s_.job.QuietMode == 2) {
    overwrite_answer_ = app::Answer::kAll;
  }
  if (overwrite_answer_ != app::Answer::kAll) {
    overwrite_answer_ = ErrorDialog(*note + "\r\n\r\n" + std::string(target) + "\r\n\r\n" +
                                        "Overwrite this file anyway ([All]= all special files) ? ",
                                    app::Buttons::kYesNoAll);
  }
  if (overwrite_answer_ == app::Answer::kNo) return Outcome::kSkipLine;
  if (overwrite_answer_ != app::Answer::kYes && overwrite_answer_ != app::Answer::kAll) return Outcome::kLeave;
  // The old file is replaced by a rename, which its attributes do not
  // hinder, so they are left as they are until the new file is in place.
  return Outcome::kDone;
}

void ExecRun::StartPool() {
  pool_.reset();
  pool_dating_.reset();
  feed_ = 0;
  pool_folder_.clear();
  // Only the native copy, without verification: the verification reads
  // both files back on this thread after the copy anyway.
  if (s_.run.CopyWorkers == 1 || !s_.job.WinCopyMethod || s_.job.VerifyCopy) return;
  // The workers date the copies too, where the date step is the native
  // copy's alone (no creation date to carry over).
  PoolDating dating;
  dating.enabled = s_.job.Subtract1h || !s_.job.SetNTCreationDate;
  dating.copy_attributes = s_.job.CopyFileAttrib;
  dating.offset_minutes = s_.job.Subtract1h ? -60 : 0;
  dating.exact_times = s_.job.ExactFileTimes;
  pool_dating_ = dating;
}

bool ExecRun::StartPoolFor(std::string_view target) {
  int workers = s_.run.CopyWorkers;
  if (workers <= 0) {
    std::string posix;
    workers = DefaultCopyWorkers(s_.drives.ToPosix(FolderOf(target), &posix) && sys::OnLocalDisk(posix));
  }
  if (workers > 1) pool_ = std::make_unique<CopyPool>(s_.fs, workers, *pool_dating_);
  pool_dating_.reset();
  return pool_ != nullptr;
}

void ExecRun::FeedPool() {
  if (!pool_ && !pool_dating_) return;
  const size_t lines = s_.todo.size();
  if (feed_ <= index_) feed_ = index_ + 1;
  while (feed_ < lines && (!pool_ || pool_->HasRoom())) {
    const TodoLine& line = Line(feed_);
    const char kind = model::Kind(line.Text);
    if (StartsWith(line.Text, "# ==")) return;
    if (kind == '=' || line.State == model::kDisabled) {
      ++feed_;
      continue;
    }
    if (kind != '+' || !SubmitToPool(feed_)) return;
    ++feed_;
  }
}

bool ExecRun::SubmitToPool(size_t j) {
  const TodoLine& line = Line(j);
  if (line.State != model::kEnabled || two_way_ || model::IsVersionMarker(model::Code(line.Text))) return false;
  const std::optional<model::PreviewSeen> seen = s_.todo.Seen(j);
  if (!seen || !seen->has_left || seen->left.size > kPoolMaxBytes) return false;
  std::string error;
  std::string source = model::GetLeftPath(s_.todo, static_cast<int>(j), static_cast<int>(j), &error);
  if (!error.empty()) return false;
  std::string target = model::GetRightPath(s_.todo, static_cast<int>(j), static_cast<int>(j), &error);
  if (!error.empty() || sys::EqualsNoCase(source, target)) return false;
  if (!StartsWith(target, "\\\\") && !DriveReadyCached(target)) return false;
  if (!PoolFolderExists(FolderOf(target))) return false;
  if (!pool_ && !StartPoolFor(target)) return false;
  pool_->Submit(j, std::move(source), std::move(target));
  return true;
}

bool ExecRun::PoolFolderExists(std::string_view folder) {
  if (folder == pool_folder_) return true;
  if (!IsDirectory(s_.fs, folder)) return false;
  pool_folder_ = folder;
  return true;
}

std::optional<ExecRun::Outcome> ExecRun::CopyFromPool(size_t i, PooledCopy& made) {
  FileCopy c = CopyOfLine(i);
  sys::DirEntry read;
  read.size = made.facts.source_size;
  read.mtime_ns = made.facts.source.write_ns;
  // The copy may have been made long before the line's turn: the source
  // must still be now what the worker read (and the preview saw), or the
  // copy would put an old state in place.
  sys::DirEntry now;
  const bool source_as_read = s_.fs.Stat(c.source, &now) == 0 && now.kind == sys::EntryKind::kFile &&
                              now.size == read.size && now.mtime_ns == read.mtime_ns;
  if (made.err != 0 || c.reverse || c.source != made.source || c.target != made.target || !source_as_read ||
      !SameAsPreview(i, true, c.source, &read)) {
    DiscardCopy(&made.copy);
    return std::nullopt;
  }
  if (!c.expect_new) {
    sys::DirEntry existing;
    const sys::DirEntry* found = s_.fs.Stat(c.target, &existing) == 0 ? &existing : nullptr;
    const Outcome asked = SameAsPreview(i, false, c.target, found) ? AskOverwrite(c.target, found, &c.note)
                                                                    : ChangedSincePreview(c.target);
    if (asked != Outcome::kDone) {
      DiscardCopy(&made.copy);
      return asked;
    }
  }
  if (!TargetDriveReady(c.target)) {
    DiscardCopy(&made.copy);
    return Outcome::kDone;
  }
  // What the copy's own steps do on this thread, in the line's turn.
  if (!EnsureFolder(FolderOf(c.target), FolderOf(c.source))) {
    DiscardCopy(&made.copy);
    return Outcome::kKeepState;
  }
  RemoveStrayTempFiles(FolderOf(c.target));
  c.copy = std::move(made.copy);
  c.dated = made.dated;
  s_.run.CopyErrno = 0;
  c.bytes_before = s_.run.CopiedBytes;
  s_.run.CopiedBytes += static_cast<int64_t>(made.bytes);
  ExecUpdateProgress(s_, interactive_);
  KeepNativeCopy(s_, made.facts, &c.copy, &c.copied);
  c.copied.owner_dropped = made.owner_dropped;
  app::CloseWait(s_);
  return FinishCopy(c, s_.run.CopyStatus);
}

ExecRun::Outcome ExecRun::CopyFile(size_t i) {
  if (pool_) {
    if (std::optional<PooledCopy> made = pool_->Take(i)) {
      if (const std::optional<Outcome> done = CopyFromPool(i, *made)) return *done;
    }
  }
  FileCopy c = CopyOfLine(i);
  if (!SameAsPreview(i, !c.reverse, c.source)) return ChangedSincePreview(c.source);
  // A "+-" line copies a file the preview found missing: the copy is put in
  // place without replacing anything: a file that has appeared there since
  // is a change behind the preview's back (PutCopyInPlace).
  if (!c.expect_new) {
    sys::DirEntry existing;
    const sys::DirEntry* found = s_.fs.Stat(c.target, &existing) == 0 ? &existing : nullptr;
    if (!SameAsPreview(i, c.reverse, c.target, found)) return ChangedSincePreview(c.target);
    const Outcome asked = AskOverwrite(c.target, found, &c.note);
    if (asked != Outcome::kDone) return asked;
  }
  if (!TargetDriveReady(c.target)) return Outcome::kDone;
  if (!EnsureFolder(FolderOf(c.target), FolderOf(c.source))) return Outcome::kKeepState;
  c.bytes_before = s_.run.CopiedBytes;
  return FinishCopy(c, WriteCopy(c));
}

ExecRun::Outcome ExecRun::FinishCopy(FileCopy& c, int status) {
  if (status == kCopyOk && !c.dated) status = DateCopy(c);
  if (status == kCopyOk && s_.job.VerifyCopy) status = VerifyCopy(c);
  if (const std::optional<Outcome> left = PutCopyInPlace(c, &status)) return *left;
  if (status == kCopyOk) durable_.Add(c.target, c.held);
  s_.run.CopyStatus = status;
  loop_status_ = status;
  if (status == kCopyOk) {
    // CopiedBytes moves with the progress of every copy, the failed and
    // broken-off ones too; only a copy put in place counts as copied.
    s_.run.CompletedBytes += s_.run.CopiedBytes - c.bytes_before;
    return CopyDone(c);
  }
  if (status < 0) {
    s_.run.BreakFlag = true;
    return Outcome::kDone;
  }
  return CopyFailedLine(c, status);
}

ExecRun::FileCopy ExecRun::CopyOfLine(size_t i) {
  FileCopy c;
  c.line = i;
  c.reverse = Line(i).State == model::kReverse;
  c.text = Line(i).Text;
  c.source = LeftPath(i);
  c.target = RightPath(i);
  if (c.reverse) std::swap(c.source, c.target);
  c.expect_new = model::Code(c.text) == '-' && !c.reverse;
  return c;
}

bool ExecRun::TargetDriveReady(std::string_view target) {
  // The drive is asked first: creating the folder on a drive that is not
  // mounted would create it in the empty mount point instead.
  if (StartsWith(target, "\\\\") || DriveReadyCached(target)) return true;
  Report("ERROR - Trg Drive not ready on: " + std::string(target));
  CountFailedLine();
  return false;
}

int ExecRun::WriteCopy(FileCopy& c) {
  RemoveStrayTempFiles(FolderOf(c.target));
  if (s_.job.WinCopyMethod) {
    CopyFileNative(s_, c.source, c.target, &c.copy, interactive_, &c.copied);
  } else {
    CopyFileBuffered(s_, c.source, c.target, &c.copy, interactive_, &c.copied);
  }
  // Its time waits for its data to reach the disk (DurableCopies).
  if (c.copy) DurableCopies::OweTimes(*c.copy);
  return s_.run.CopyStatus;
}

int ExecRun::DateCopy(FileCopy& c) {
  // A time, bits or attributes that cannot be set fail the copy.
  if (s_.job.Subtract1h) return CopyFileDate(s_, c.source, *c.copy, s_.job.CopyFileAttrib, -60, &c.copied);
  EntryTimes times;
  if (s_.job.SetNTCreationDate && GetFileTimesLocal(s_.fs, c.source, &times)) {
    // The creation time cannot be set here; the access time goes
    // through the DOS form as SetFileTimesLocal sets it.
    if (const sys::Error err = c.copy->SetTimes(DosRoundNs(times.access_ns), sys::kTimeOmit); err != 0) {
      return CopyFailed(s_, err, CopyStep::kFinish);
    }
  }
  return CopyFileDate(s_, c.source, *c.copy, s_.job.CopyFileAttrib, 0, &c.copied);
}

int ExecRun::VerifyCopy(FileCopy& c) {
  // Verification reads back what the disk holds: the copy is flushed first,
  // and a flush that fails fails the copy.
  if (const sys::Error err = c.copy->Sync(); err != 0) return CopyFailed(s_, err, CopyStep::kFinish);
  int status = kCopyOk;
  SetStatus1("Verify WAIT.... +" + std::string(NameOf(c.target)));
  uint64_t size = 0;
  if (c.copy->Size(&size) == 0 && size > 4'000'000) app::ShowWait(s_, "Verify: " + std::string(NameOf(c.target)));
  s_.run.ChecksumError = 0;
  // Both files are read whatever their path length: the source was just
  // read for the copy, and the copy is the program's own.
  const uint32_t source_crc = app::FileChecksumAnyLength(s_, c.source);
  uint32_t copy_crc = 0;
  if (s_.run.ChecksumError == 0) copy_crc = ChecksumOfCopy(s_, *c.copy);
  if (s_.run.ChecksumError != 0 || source_crc != copy_crc) {
    // A verification cut short by a break has not verified anything: the
    // copy is not put in place either.
    status = s_.run.BreakFlag ? kCopyBreak : kCopyVerifyFailed;
  }
  app::CloseWait(s_);
  return status;
}

std::optional<ExecRun::Outcome> ExecRun::PutCopyInPlace(FileCopy& c, int* status) {
  if (*status != kCopyOk) {
    DiscardCopy(&c.copy);
    return std::nullopt;
  }
  if (const sys::Error err = durable_.Hold(*c.copy, &c.held); err != 0) {
    DiscardCopy(&c.copy);
    *status = CopyFailed(s_, err, CopyStep::kFinish);
    return std::nullopt;
  }
  if (!c.expect_new) {
    if (!KeepOverwritten(c.text, c.target)) return NotOverwritten(c);
    *status = CommitCopy(s_, &c.copy);
    return std::nullopt;
  }
  const sys::Error err = c.copy->Commit(/*replace=*/false);
  if (err == 0) {
    c.copy.reset();
    return std::nullopt;
  }
  if (err != EEXIST) {
    DiscardCopy(&c.copy);
    *status = CopyFailed(s_, err, CopyStep::kFinish);
    return std::nullopt;
  }
  // A file has appeared at the target since the preview: a new file's copy
  // never replaces it (a two-way sync then keeps both, and its next preview
  // sees the pair). Only a file this run wrote there itself may be replaced.
  // A folder in the way fails the copy below, as it always has.
  if (!IsDirectory(s_.fs, c.target) &&
      std::find(touched_.begin(), touched_.end(), PathHash(c.target)) == touched_.end()) {
    DiscardCopy(&c.copy);
    s_.run.CopyStatus = kCopyOk;
    return ChangedSincePreview(c.target);
  }
  const Outcome asked = AskOverwrite(c.target, &c.note);
  if (asked != Outcome::kDone) {
    DiscardCopy(&c.copy);
    s_.run.CopyStatus = kCopyOk;
    return asked;
  }
  if (!KeepOverwritten(c.text, c.target)) return NotOverwritten(c);
  *status = CommitCopy(s_, &c.copy);
  return std::nullopt;
}

ExecRun::Outcome ExecRun::NotOverwritten(FileCopy& c) {
  DiscardCopy(&c.copy);
  Report("ERROR - Not overwritten, its old version could not be kept: " + c.target);
  CountFailedLine();
  DisableMoveDeletion(c.line);
  return Outcome::kDone;
}

ExecRun::Outcome ExecRun::CopyDone(const FileCopy& c) {
  if (s_.job.Altlook == 30) {
    std::unique_ptr<sys::File> file;
    if (s_.fs.OpenRead(c.source, &file) == 0) {
      char head[256];
      size_t got = 0;
      // The setting asks for the source's head to be read once; what the
      // read gives is not used.
      (void)file->Read(head, sizeof head, &got);
      (void)file->Close();
    }
  }
  NoteDroppedAttributes(c.copied, c.target);
  NoteDroppedOwners(c.copied, c.target);
  if (c.copied.changed) {
    // The copy is in place but may mix old and new data; its date makes
    // the next run copy the source again. Not marked as done: the source
    // of a move stays.
    Report("#-WARNING: Source changed during copy (copied again next run): " + c.source);
    ++s_.run.Outcome.Warnings;
    return Outcome::kDone;
  }
  Mark(c.line, c.reverse ? '<' : '>');
  if (c.line < copied_now_.size()) copied_now_[c.line] = true;
  Touched(c.target);
  Report("  +copy OK: " + c.source + " > " + c.target);
  ++s_.run.CopiedFiles;
  if (!times_checked_) CheckTimesKept(c.target);
  return Outcome::kDone;
}

void ExecRun::CheckTimesKept(std::string_view target) {
  times_checked_ = true;
  const std::string folder(FolderOf(target));
  bool keeps = true;
  if (s_.fs.KeepsTimes(folder, &keeps) != 0 || keeps) return;
  Report("#-WARNING: " + folder + " does not keep file times - compared by size");
  ++s_.run.Outcome.Warnings;
}

ExecRun::Outcome ExecRun::CopyFailedLine(const FileCopy& c, int status) {
  const std::string error_line = CopyErrorLine(status, c.source, c.target, c.note, s_.run.CopyErrno);
  if (status == 9) {
    s_.run.BreakFlag = true;
    ++s_.run.Outcome.ErrorBreaks;
  }
  Report(error_line);
  ++errors_;

  app::Answer answer;
  if (s_.job.QuietMode != 0 && !sys::EqualsNoCase(c.target, OwnExecutable(s_))) {
    answer = app::Answer::kIgnore;
    s_.host.SetPanelColour(app::PanelColour::kError);
  } else {
    if (copy_error_answer_ != app::Answer::kAll) {
      copy_error_answer_ =
          ErrorDialog(error_line + "\r\n\r\n" + "(All = Ignore all copy errors but try to copy by console later)",
                      app::Buttons::kAbortRetryIgnoreAll);
    }
    answer = copy_error_answer_;
  }
  // The line has failed unless it is tried again; the source of its move
  // stays.
  if (answer != app::Answer::kRetry || s_.run.BreakFlag) {
    ++s_.run.Outcome.FailedLines;
    DisableMoveDeletion(c.line);
  }
  switch (answer) {
    case app::Answer::kIgnore:
      loop_status_ = 0;
      return Outcome::kDone;
    case app::Answer::kAll:
      loop_status_ = 0;
      AddConsoleCopy(c.source, c.target);
      return Outcome::kDone;
    case app::Answer::kRetry:
      loop_status_ = 0;
      return Outcome::kRetry;
    default:
      // Abort: the run ends here. The old target is still whole (the copy
      // went into a temporary file, which is gone), so nothing is deleted.
      s_.run.BreakFlag = true;
      return Outcome::kDone;
  }
}

void ExecRun::RemoveStrayTempFiles(std::string_view dir) {
  std::set<std::string>& strays = s_.run.StrayTempFiles;
  if (strays.empty()) return;
  const std::string prefix = std::string(dir) + "\\";
  auto it = strays.lower_bound(prefix);
  while (it != strays.end() && it->compare(0, prefix.size(), prefix) == 0) {
    const std::string& path = *it;
    sys::DirEntry entry;
    if (FolderOf(path) != dir || !model::IsCopyTempName(NameOf(path))) {
      ++it;  // in a subfolder: its own copies remove it
      continue;
    }
    // A file written to within the last minute may be the copy of another
    // run still under way: a later run removes it.
    const int64_t now_ns = static_cast<int64_t>(s_.Now()) * 1'000'000'000;
    // Asked again: only the program's own unfinished copy goes, and to the
    // trash where the job uses it.
    if (s_.fs.Stat(path, &entry) == 0 && entry.kind != sys::EntryKind::kDirectory &&
        now_ns - entry.mtime_ns >= kStrayTempMinAgeNs && sys::IsPendingCopy(s_.fs, path)) {
      if (DeleteToRecycleBin(s_.fs, path, s_.job.UseRecycleBin)) {
        Report("#-Removed stray temporary file of an interrupted copy: " + path);
      } else if (FileExists(s_.fs, path, &entry)) {
        Report("#-WARNING: Unable to remove stray temporary file: " + path);
        ++s_.run.Outcome.Warnings;
      }
    }
    it = strays.erase(it);
  }
}

void ExecRun::NoteDroppedAttributes(const CopySource& copied, std::string_view target) {
  if (!copied.attributes_dropped || attributes_noted_) return;
  attributes_noted_ = true;
  Report("#-WARNING: Target file system keeps no extended attributes or ACLs - copied without them: " +
         std::string(target));
  ++s_.run.Outcome.Warnings;
}

void ExecRun::NoteDroppedOwners(const CopySource& copied, std::string_view target) {
  if (!copied.owner_dropped || owners_noted_) return;
  owners_noted_ = true;
  Report("#-WARNING: Target file system keeps no owners - copies belong to root: " + std::string(target));
  ++s_.run.Outcome.Warnings;
}

ExecRun::Outcome ExecRun::DeferMove(size_t i) {
  deferred_moves_.emplace_back(i, header_);
  return Outcome::kDeferred;
}

void ExecRun::FlushCopiesWhenDue() {
  if (durable_.size() >= kFlushEveryCopies || deferred_moves_.size() >= kFlushEveryCopies ||
      s_.run.CopiedBytes - flushed_bytes_ >= kFlushEveryBytes) {
    FlushCopies();
  }
}

void ExecRun::FlushCopies() {
  flushed_bytes_ = s_.run.CopiedBytes;
  if (durable_.empty() && deferred_moves_.empty()) return;
  SetStatus1("Flush to disk WAIT....");
  const DurableCopies::FlushResult result = durable_.Flush();
  for (const DurableCopies::Failure& f : result.volumes) {
    Report("ERROR - Copies not flushed to disk (" + SystemErrorText(f.err) + "), copied again next run: " + f.path);
    CountFailedLine();
  }
  for (const DurableCopies::Failure& f : result.times) {
    Report("#-WARNING: Date not set (" + SystemErrorText(f.err) + "), copied again next run: " + f.path);
    ++s_.run.Outcome.Warnings;
  }
  CarryOutDeferredMoves(result.ok());
}

void ExecRun::CarryOutDeferredMoves(bool flushed) {
  std::vector<std::pair<size_t, size_t>> moves;
  moves.swap(deferred_moves_);
  if (s_.run.BreakFlag) return;  // the sources stay, as after any break
  const size_t header = header_;
  for (const auto& [line, label] : moves) {
    header_ = label;
    if (!flushed) {
      Report("ERROR - Source of move kept, its copy is not on the disk: " + RightPath(line));
      CountFailedLine();
    } else if (DeleteFile(line) == Outcome::kDone && loop_status_ == 0) {
      Line(line).State = model::kDisabled;
    }
  }
  header_ = header;
}

void ExecRun::AddConsoleCopy(std::string_view source, std::string_view target) {
  const std::string from = s_.fs.RealPath(source);
  const std::string to = s_.fs.RealPath(target);
  if (from.empty() || to.empty()) return;
  console_.push_back("cp -p -- " + ShellQuote(from) + " " + ShellQuote(to));
}

void ExecRun::StartConsoleScript() {
  std::string temp_dir = s_.locations.TempDir;
  if (temp_dir.empty()) {
    const char* tmp = getenv("TMPDIR");
    temp_dir = s_.drives.ToDriveForm(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
  }
  // In a folder nobody else can enter, made new (never truncating what is
  // there): a link planted under the name must not have the script, maybe
  // run as root, write through it.
  std::string temp_posix;
  std::string folder;
  bool made = false;
  sys::Error err = s_.drives.ToPosix(temp_dir, &temp_posix) ? sys::PrivateFolder(temp_posix, &folder, &made) : ENOENT;
  const std::string folder_drive = err == 0 ? s_.drives.ToDriveForm(folder) : temp_dir;
  const std::string path = sys::AddTrailingBackslash(folder_drive) + script_name_;
  std::string script = "#!/bin/sh\npause() { printf '%s ' \"$1\"; read -r korvu_answer; }\n";
  for (const std::string& line : console_) script += line + "\n";
  script += "pause 'Press Enter to continue . . .'\n";
  script += "rm -f -- " + ShellQuote(s_.fs.RealPath(path)) + "\n";
  if (made) script += "rmdir -- " + ShellQuote(folder) + "\n";
  // Only a script written in full is started; a part of one is removed.
  std::unique_ptr<sys::File> file;
  if (err == 0) err = s_.fs.OpenWrite(path, sys::OpenMode::kCreateNew, &file);
  if (file != nullptr) {
    err = file->Write(script.data(), script.size());
    if (const sys::Error closed = file->Close(); err == 0) err = closed;
    if (err != 0) static_cast<void>(s_.fs.DeleteFile(path));  // what is left of it is not run either
  }
  if (err != 0) {
    if (made) {
      // Made outside the file-system interface, so removed outside it too
      // (a dry run's interface refuses every change); empty again by now.
      std::error_code ignored;
      std::filesystem::remove(folder, ignored);
    }
    Report("ERROR - Console copy script not written (" + SystemErrorText(err) + "): " + path);
    ++errors_;
    return;
  }
  RunProgram(s_, path, "");
}

void ExecRun::UpdateProgress() {
  const int64_t elapsed = app::ElapsedMs(s_);
  std::string text = interactive_ ? std::to_string(line_percent_) + "%" : std::to_string(index_);
  text += " Ln, Copy: " + std::to_string(s_.run.CopiedFiles) + ", kB: " +
          sys::FormatThousands(std::llround(static_cast<double>(s_.run.CopiedBytes) / 1000.0)) + ", " +
          "Time: " + app::FormatElapsedHms(elapsed);
  const double ratio = static_cast<double>(s_.run.CopiedBytes) / (static_cast<double>(s_.run.PlannedBytes) + 0.0001);
  if (ratio > 0 && ratio < 0.9999) {
    text += ", Remain: " + app::FormatElapsedHms(static_cast<int64_t>(elapsed * (1 - ratio) / (ratio + 0.0001)));
  }
  const int64_t seconds = elapsed / 1000;
  if (seconds > 1) {
    text += ", kB/s: " +
            sys::FormatThousands(std::llround(static_cast<double>(s_.run.CopiedBytes) / (seconds * 1024.0)));
  }
  status0_ = std::move(text);
  s_.host.SetStatus(0, status0_);

  int position = line_percent_;
  if (s_.run.PlannedBytes > 0) {
    const int64_t p = s_.run.CopiedBytes * 100 / s_.run.PlannedBytes;
    position = static_cast<int>(p < 0 ? 0 : p > 100 ? 100 : p);
  }
  if (position != shown_position_) {
    shown_position_ = position;
    s_.run.ProgressPosition = position;
    s_.host.SetProgress(position);
    if (interactive_) s_.host.SetAppTitle("Korvu - " + std::to_string(position) + "%");
  }
}

void ExecRun::Run(PowerMenu* power) {
  s_.host.RepaintList();
  if (interactive_ && !StartInteractive()) return;
  StartRun();
  const size_t first = index_;
  CarryOutLines();
  // A two-way sync whose lines all went through remembers its folders.
  preview::RecordSyncStates(s_, first, index_ >= s_.todo.size() && errors_ == 0 && !s_.run.BreakFlag);
  EndRun(power);
}

bool ExecRun::StartInteractive() {
  if (s_.run.Busy) {
    app::BusyQuestion(s_);
    return false;
  }
  s_.run.CopiedBytes = 0;
  s_.run.CompletedBytes = 0;
  s_.run.CopiedFiles = 0;
  s_.run.RunStartTime = s_.TickMs();
  // The facts of this execution; those of the preview before it stay.
  s_.run.Outcome.FailedLines = 0;
  s_.run.Outcome.Warnings = 0;
  s_.run.Outcome.DeletedFiles = 0;
  s_.run.Outcome.DeletedDirs = 0;
  s_.run.Outcome.ChangedSincePreview = 0;
  if (s_.todo.empty()) {
    app::InfoBox(s_, "Nothing to do - You should Preview list first!");
    return false;
  }
  if (s_.job.Mode != 'e' && !app::LockJobTarget(s_, s_.job.TargetDir, &target_lock_)) {
    app::ErrorBox(s_, app::TargetInUseText(s_.job.TargetDir));
    return false;
  }
  s_.host.SetPanelColour(app::PanelColour::kRunning);
  s_.run.Busy = true;
  // The pause lets the window show the running colour; an unattended run
  // (maximum quiet) has nobody to show it to.
  if (s_.job.QuietMode != 2) WaitMs(s_, 128);
  return true;
}

void ExecRun::StartRun() {
  s_.run.ProgressPosition = 0;
  s_.host.SetProgress(0);
  s_.host.SetStatus(0, "");
  console_.assign(1, "pause " + ShellQuote(kConsoleNotice));
  s_.host.RepaintList();
  script_name_ = RandomScriptName();
  s_.host.SetBusyCursor(true);
  s_.run.BreakFlag = false;
  s_.run.CopyStatus = 0;
  s_.run.ChecksumError = 0;

  const size_t lines = s_.todo.size();
  index_ = 0;
  if (!interactive_ && lines > 0) {
    size_t first = 0;
    while (first + 1 < lines && s_.todo[first].State == model::kDisabled) ++first;
    index_ = first > 0 ? first - 1 : 0;
  }
  header_ = index_;
  WatchTargetFolder();
  PairMoveLines(index_);
  FindJobKind(index_);
  s_.host.SetBreakButtonVisible(true);
}

void ExecRun::CarryOutLines() {
  const size_t lines = s_.todo.size();
  int64_t last_pump = s_.TickMs();
  StartPool();
  while (index_ < lines && loop_status_ == 0 && !s_.run.BreakFlag) {
    // Each job ends with its copies on the disk.
    if (StartsWith(Line(index_).Text, "# ==")) FlushCopies();
    FollowJobHeader();
    FeedPool();
    if (Line(index_).State != model::kDisabled) {
      const Outcome outcome = CarryOutCurrentLine();
      if (outcome == Outcome::kLeave) break;
      if (outcome == Outcome::kSkipLine) {
        ++index_;
        continue;
      }
    }
    if (s_.TickMs() - last_pump > 500) {
      s_.host.RepaintList();
      s_.host.PumpMessages();
      last_pump = s_.TickMs();
    }
    FlushCopiesWhenDue();
    ++index_;
    line_percent_ = static_cast<int>(index_ * 100 / lines);
    UpdateProgress();
  }
  // A break or an error ends the workers too; copies they made that were
  // not taken are dropped.
  pool_.reset();
  // Nothing is reported done before it is on the disk.
  FlushCopies();
}

void ExecRun::FollowJobHeader() {
  const std::string& text = Line(index_).Text;
  if (model::Kind(text) == '=') header_ = index_;
  if (model::Kind(Line(header_).Text) != '=') header_ = index_;
  ReadJobHeader(text, &two_way_, &restore_);
  if (!StartsWith(text, "# ==")) return;
  attributes_noted_ = false;  // a new job
  owners_noted_ = false;
  times_checked_ = false;
  const size_t dash = text.find("- ");
  const std::string_view job = dash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(dash);
  s_.host.SetCaption(" Korvu - " + sys::ReplaceAllCase("\t", "   ", job));
}

ExecRun::Outcome ExecRun::CarryOutCurrentLine() {
  const std::string& text = Line(index_).Text;
  SetStatus1("WAIT..." + std::string(1, model::Kind(text)) + label_left_ + "\\" +
             std::string(NameOf(model::GetRightPath(s_.todo, static_cast<int>(index_), -1))));
  s_.host.SetBusyCursor(true);
  Outcome outcome;
  do {
    outcome = CarryOut(index_);
  } while (outcome == Outcome::kRetry && !s_.run.BreakFlag);
  if (outcome == Outcome::kLeave || outcome == Outcome::kSkipLine) return outcome;
  if (outcome != Outcome::kKeepState && outcome != Outcome::kDeferred && loop_status_ == 0) {
    Line(index_).State = model::kDisabled;
  }
  return outcome;
}

void ExecRun::EndRun(PowerMenu* power) {
  // Stray files of folders the run did not copy into stay for a later run
  // that does.
  s_.run.StrayTempFiles.clear();
  s_.host.SetAppTitle("Korvu");
  s_.host.SetBusyCursor(false);
  s_.host.SetBreakButtonVisible(false);
  s_.host.SetCaption(" Korvu - " + s_.locations.CurrentBatchPath);
  const int64_t elapsed = app::ElapsedMs(s_);
  if (interactive_) {
    app::AddTodoLine(s_, errors_ != 0 ? "#-== EXEC DONE WITH ERRORS (SEE REPORT): " + std::to_string(errors_)
                                      : std::string("# == EXEC done!"));
    s_.host.ScrollListTo(std::max(0, static_cast<int>(s_.todo.size()) - 5));
    s_.run.Busy = false;
    SetStatus1("# EXEC done! Del. files: " + std::to_string(s_.run.Outcome.DeletedFiles) + ",  dirs " +
               std::to_string(s_.run.Outcome.DeletedDirs) + ",  Time: " + app::FormatElapsed(elapsed));
    Report("#=# EXEC done! " + status0_);
  } else {
    s_.run.ProgressPosition = 75;
    s_.host.SetProgress(75);
  }
  if (s_.run.BreakFlag) {
    SetStatus1(" # BREAK # " + status1_);
  } else if (console_.size() > 1) {
    StartConsoleScript();
  }
  if (!s_.report.lines.empty()) s_.host.ShowReportTab();
  if (errors_ > 0) s_.report.error_mark = true;
  s_.host.SetPanelColour(errors_ > 0 || s_.run.BreakFlag ? app::PanelColour::kError : app::PanelColour::kDone);
  s_.host.RepaintList();
  if (interactive_ && power != nullptr) PowerActionWhenDone(s_, *power);
}

}  // namespace

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string CopyErrorLine(int status, std::string_view source, std::string_view target, std::string_view note,
                          int reason) {
  std::string line = CopyErrorLine(status, source, target, note);
  if (reason != 0 && reason != ECANCELED && status < kCopySystemBase) line += " (" + SystemErrorText(reason) + ")";
  return line;
}

std::string CopyErrorLine(int status, std::string_view source, std::string_view target, std::string_view note) {
  const std::string src(source);
  const std::string trg(target);
  const std::string nt(note);
  switch (status) {
    case 2: return "ERROR - Unable to read file: " + src;
    case 5: return "ERROR - File access denied: " + src;
    case 6: return "ERROR - File sharing violation " + src;
    case 7: return "ERROR - File access denied: " + trg;
    case 8:
    case 32: return "ERROR - File sharing violation: " + trg;
    case 9: return "ERROR - File copy src: " + src;
    case 101:
    case 102: return "ERROR - Unable to write file: " + nt + trg;
    case 512: return "ERROR - Verify copy failed: " + nt + trg;
    default: return "ERROR - File copy (" + std::to_string(status) + "=" + CopyStatusText(status) + "): " + trg;
  }
}

void Execute(app::Session& s, ExecSender sender, PowerMenu* power) {
  ExecRun run(s, sender);
  s.host.ExecuteBegins();
  run.Run(power);
  s.host.ExecuteEnded();
}

}  // namespace korvu::execute
