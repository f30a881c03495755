// The walk of one folder pair and the state it shares with the file
// comparison and the line emitter. RunPreview (preview.h) is the entry
// point; the pieces here are public so that tests and the driver can reach
// them, but they expect the state PreviewPair sets up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "model/job_settings.h"
#include "preview/dir_lister.h"
#include "preview/masks.h"
#include "preview/pair_sums.h"
#include "sys/fs.h"

namespace korvu::preview {

struct SyncPlan;

// What the driver and the batch interpreter tell the walk besides the job.
struct PreviewOptions {
  // The source folder did not exist when the job began (the batch run has
  // just created it): a mirror must not plan the deletion of the backup, so
  // its deletion lines are written disabled.
  bool source_was_missing = false;
  // List each target folder on a second thread while the source folder is
  // listed and compared (and the next folders ahead), and read the content
  // comparison's checksums on worker threads. Off = every file-system call
  // on the calling thread.
  bool background_listing = true;
  // A two-way sync with a state of its last run: its files are planned by
  // what changed since (sync_plan.h). Null: by the date rules alone.
  const SyncPlan* sync = nullptr;
};

// Outcome of a line handed to EmitLine.
enum class Outcome { kNotWritten, kDisabled, kEnabled };

// A folder's entries held in memory, looked up without regard to case.
struct Listing {
  enum class Status {
    kListed,   // entries are valid
    kMissing,  // the folder does not exist (or is not a folder)
    kDenied,   // access denied
    kFailed,   // another error: nothing is known about the entries
  };
  Status status = Status::kMissing;
  sys::Error error = 0;
  std::vector<sys::DirEntry> entries;  // sorted by sys::CompareNoCase, then bytes

  // Sets the listing from Fs::ListDir's result (sorts when needed).
  void Assign(sys::Error err, std::vector<sys::DirEntry>&& list);
  // Entries whose names equal `name` without regard to case: [first, last).
  // With a cursor, names looked up in ascending order cost a step each: the
  // search starts at *cursor and leaves it at `first`.
  std::pair<size_t, size_t> EqualRange(std::string_view name, size_t* cursor = nullptr) const;
};

// What a walk found that decides how its job ended and whether the job's
// deletions stay within the deletion limit. Kept by the walk on the calling
// thread and handed to the session by the driver (the lister's thread
// never sees it).
struct WalkTally {
  // Files of the target a mirror compared, and the files inside the
  // surplus target folders it plans to delete (counted only under a
  // deletion limit).
  int64_t target_files = 0;
  // Files the enabled deletion lines would delete: one for each target file
  // line, the files inside the folder for each target folder line (counted
  // only under a deletion limit).
  int64_t deleted_files = 0;
  // A deletion line was written disabled because the source may have lost
  // its files (missing, unreadable or empty source folder).
  bool deletions_held = false;
  // The top folder of the walk could not be read: nothing was compared.
  bool top_unlisted = false;
  // Folders below the top that could not be listed (their subtree skipped
  // or their files not compared).
  int unlisted_folders = 0;
  // Hidden entries (names beginning with ".") of the source that the job
  // leaves out because it does not list hidden entries: files that its
  // file masks would take, and folders it would enter. Counted on the
  // forward walk only.
  int64_t hidden_left_out = 0;

  void Add(const WalkTally& other);
};

// The walk state of one pair of folders (PreviewPair).
struct PairWalk {
  PairWalk(app::Session& session, model::JobSettings& settings, const PreviewOptions& opts);

  app::Session& s;
  model::JobSettings& job;
  PreviewOptions options;

  int WalkDepth = 0;
  size_t RootLength = 0;    // in units as sys::SpecLength counts
  std::string IncludeRoot;
  int64_t LastTick = 0;
  bool ListBatched = false;  // the list's display is frozen for appends

  // Filters decoded once per pair.
  MaskList include_files;    // IncludeFileMasks
  bool include_all_files = false;  // one of them is "*.*" or "*"
  MaskList exclude_files;    // ExcludeFileMasks
  MaskList include_dirs;     // IncludeDirMasks
  MaskList exclude_dirs;     // ExcludeDirMasks
  bool date_filter = false;
  int date_from = 0;         // yyyymmdd
  int date_to = 0;
  bool size_filter = false;
  int64_t size_from_kb = 0;
  int64_t size_to_kb = 0;

  // Device and inode of every source folder on the current path.
  std::vector<std::pair<uint64_t, uint64_t>> path_ids;
  // Device and inode of the target folder (for a dated backup, the folder
  // that receives the dated ones), when it exists: a target inside its own
  // source is never walked as part of it.
  std::optional<std::pair<uint64_t, uint64_t>> target_id;

  DirLister lister;
  PairSums sums;  // the content comparison's checksums
  WalkTally tally;
  // A target that keeps no file times was named in a warning line.
  bool times_note_written = false;
};

// One folder pair as the walk sees it: both listings (read once and shared
// by every include mask) and why deletions must not be planned here.
struct FolderScan {
  std::string L;  // source folder, no trailing backslash
  std::string R;  // target folder, no trailing backslash
  Listing left;
  Listing right;
  bool left_via_link = false;   // the source folder was reached through a link
  bool right_via_link = false;  // the target folder was reached through a link
  bool source_unreadable = false;
  // A mirror's source folder lists no entry at all: deleting what the
  // target holds would empty the backup on the word of a source that may
  // have lost its files (a drive not mounted, a folder just made).
  bool source_empty = false;
  bool empty_warning_written = false;

  // Deletions of target entries (mirror) are written disabled.
  bool target_deletions_blocked = false;
  // ... and that counts as deletions held back (not so for a target reached
  // through a link, which is how the tree is made, not a sign of loss).
  bool deletions_held = false;
  // Deletions of source files (erase, move) are written disabled.
  bool source_deletions_blocked = false;
  // Whether the target folder's file system ignores case: asked only when
  // names that differ in case only meet, then kept for the folder.
  std::optional<bool> target_ignores_case;
  // Whether files in the target folder keep the time they are given:
  // asked only when files of one size but other times meet.
  std::optional<bool> target_keeps_times;
};

// Whether the target folder of `f` (or, while it is still to be made, the
// nearest folder above it) lies on a file system that ignores case.
bool TargetIgnoresCase(PairWalk& w, FolderScan& f);

// The entry of a listing that equals `name` without regard to case but not
// exactly, of the kind asked (folder or not); null when there is none.
const sys::DirEntry* CaseTwin(const Listing& listing, std::string_view name, bool folder);

// The state of one CompareFolder call that EmitLine reads and writes.
struct CompareCall {
  FolderScan& folder;
  int N = 1;                  // mask number
  uint64_t current_size = 0;  // size of the file whose line is written
  bool LabelWritten = false;
  int64_t NewFolderLine = -1;
};

// The entry `name` of a folder (`folder` is the folder's path): looked up in
// its listing without regard to case, preferring the exact name. The
// platform is asked only when the listing cannot tell: the listing failed,
// or it holds the name in another case only (a case-insensitive file system
// would find it). Null when there is no such entry; *scratch may hold the
// result. `cursor` as for Listing::EqualRange.
const sys::DirEntry* FindEntry(sys::Fs& fs, const Listing& listing, std::string_view folder,
                               std::string_view name, sys::DirEntry* scratch, size_t* cursor = nullptr);

// Walks one source folder paired with its target twin, then its subfolders.
void WalkFolder(PairWalk& w, std::string_view left, std::string_view right, bool left_via_link = false,
                bool right_via_link = false);

// Compares the files of one folder pair for one include mask and writes
// their lines.
void CompareFolder(PairWalk& w, FolderScan& f, std::string_view mask, int mask_number);

// The comparison of a source file with its target: 0 same, 1 source newer,
// 2 target newer, 3 no target file, 10 same time but other size, 255 the
// times cannot be compared. `target` is the target file found (null when
// there is none); `target_path` is its full path.
int CompareFileDates(PairWalk& w, CompareCall& c, const sys::DirEntry& source,
                     std::string_view target_path, const sys::DirEntry* target,
                     bool ignore_daylight);

// Appends one line with its folder label, version marker and tab, keeps the
// totals and echoes it into the report. A line with two fields is passed
// with its tab in front of the arrow (model::kTabArrow...), so that names
// holding " >>" cannot move the column break; a text without a tab gets it
// in front of its first " >>". Returns the line's index, or 0 when the
// outcome is kNotWritten.
size_t EmitLine(PairWalk& w, CompareCall& c, std::string text, Outcome outcome);

// "yyyy-mm-dd hh:nn:ss " + the size right-aligned in 8 after a blank; "?"
// when nothing is found at `path`.
std::string FileInfo(app::Session& s, std::string_view path);

// The filter texts as the driver reads them, each trimmed first: a date in
// the user's short date format (as yyyymmdd) and a 32-bit signed whole
// number (decimal, or hexadecimal after "$" or "0x"). False when unreadable.
bool ParseFilterDate(std::string_view text, int* yyyymmdd);
bool ParseFilterSize(std::string_view text, int32_t* value);
// The job's date range (DateFrom, DateTo) and size range in KB (SizeFromKB,
// SizeToKB) as the two above read them. False when a text is unreadable.
bool ParseDateRange(const model::JobSettings& job, int* from, int* to);
bool ParseSizeRange(const model::JobSettings& job, int32_t* from, int32_t* to);

// Why the job's date filter (DateFrom, DateTo) or size filter (SizeFromKB,
// SizeToKB) cannot be used, as the error box says it: the first line is the
// classic one ("Bad date given", "Bad number given"), then the field, what
// it holds and what was expected (the user's short date format, a whole
// number), and that the filter is switched off. A size range whose start is
// above its end, which could list no file, is refused the same way. Empty
// when the filter can be used.
std::string DateFilterProblem(const model::JobSettings& job);
std::string SizeFilterProblem(const model::JobSettings& job);

// The "#-" line of a job that left hidden entries out: how many, and how
// to include them.
std::string HiddenLeftOutNote(int64_t count);

// The DOS date-time value (local time, even seconds) of a time in
// nanoseconds since 1970 UTC; 0 for a year outside 1980-2107.
uint32_t DosDateTime(int64_t ns);

}  // namespace korvu::preview
