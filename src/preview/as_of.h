// Restoring a folder as it was at a point in time. A backup folder holds,
// beside the current copy of each file, the versions it replaced: renamed
// aside ("report@bak@2021-03-04_05-06-08.doc", named by its own date),
// moved into dated old-versions folders ("@bak@\[2021-05-06]\report.doc",
// named by the run that replaced or deleted it), and whole dated copies of
// the source made by "Backup [Date]" ("[2021-05-06_07-08-09]\..."). Reading
// them gives each file's history: which version was current from when to
// when. The restore plan takes, for each file, the version current at the
// moment asked for, and lists the files that did not exist then.
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"

namespace korvu::preview {

inline constexpr int64_t kStillCurrent = std::numeric_limits<int64_t>::max();

// One stored version of a file.
struct StoredVersion {
  std::string path;              // drive form: the file that holds this version
  uint64_t size = 0;
  int64_t mtime_ns = 0;          // its modification time
  int64_t from_ns = 0;           // when it became current (its date, or the run that renamed it)
  int64_t until_ns = kStillCurrent;  // when it was replaced or deleted
};

// The versions of one file, oldest first.
struct FileHistory {
  std::string rel;  // path below the backup folder ("sub\report.doc")
  std::vector<StoredVersion> versions;
};

struct BackupHistory {
  std::vector<FileHistory> files;         // in listing order of their folders
  std::vector<std::string> unreadable;    // folders that could not be listed
};

// Reads the history of everything under `backup` (drive form). False (and
// nothing read) when `backup` itself cannot be listed; folders below it
// that cannot be listed are named in `unreadable`.
[[nodiscard]] bool ReadBackupHistory(sys::Fs& fs, std::string_view backup, BackupHistory* out);

// The version of `file` current at `at_ns`: the newest one that had become
// current by then and was not yet replaced or deleted. Null when the file
// did not exist at that moment.
const StoredVersion* VersionAt(const FileHistory& file, int64_t at_ns);

// The moments at which the backup changed (a version became current or
// ended), oldest first, without repeats: the points worth restoring to.
std::vector<int64_t> ChangeMoments(const BackupHistory& history);

// Reads a date-time stamp of the old-versions names and dated folders
// ("yyyy-mm-dd_hh-nn-ss" down to "yyyy"), in local time, as the start of the
// period it names. False for any other text.
bool ParseVersionStamp(std::string_view text, std::time_t* at);

// Reads "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (local time); the time
// may be left out (midnight). False for any other text.
bool ParseAsOfTime(std::string_view text, std::time_t* at);

// The preview of restoring `backup` as it was at `at` into `target` (drive
// forms): a job header, then per folder a label, a create line when the
// target folder is missing, and for each file an information line naming
// the version it takes and a copy line from that version to the file's own
// name; files that did not exist at that moment get "# not restored" lines.
// A target folder that already holds files is only written into after a
// question; declining (or an unreadable backup) breaks the preview. The
// lines are appended to the to-do list and the planned totals.
void PreviewRestoreAsOf(app::Session& s, std::string_view backup, std::string_view target, std::time_t at);

// The folder a restore proposes: a new folder beside `original`, named
// after it and the moment ("C:\home\ann\Thesis as of 2026-12-08 18-00").
std::string DefaultAsOfFolder(std::string_view original, std::time_t at);

// The restore as of `at` started from the window: PreviewRestoreAsOf as a
// manual preview (list and report cleared first, busy state, summary).
void RunRestoreAsOfPreview(app::Session& s, std::string_view backup, std::string_view target, std::time_t at);

}  // namespace korvu::preview
