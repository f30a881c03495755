// A two-way sync that remembers: the preview of mode "U" plans by what
// changed on each side since the last run that ended without an error
// (app/sync_state.h), and that run's end records the pair's state anew.
//
// Each pass of the sync decides the files its source side lists. Against
// the last state a side's file is new, unchanged or changed (size or
// modification time), or deleted:
//   - changed on one side only, or changed on one side and deleted on the
//     other: copied to the other side, whatever the dates say;
//   - deleted on one side and unchanged on the other: deleted on the
//     other side too ("*_## delete synced file", to the trash when it is
//     used);
//   - changed on both sides, or new on both with other contents: a
//     conflict. By default the newer file wins the name and the other is
//     first copied to "name@conflict@yyyy-mm-dd_hh-nn-ss.ext" (its own
//     time) on both sides; with SyncConflicts=ask both copy lines are
//     written disabled under a "#-CONFLICT:" line for the user to decide.
// A file new on one side only is copied, as on a first run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/session.h"
#include "app/sync_state.h"
#include "model/job_settings.h"
#include "preview/walk.h"

namespace korvu::preview {

// The state a sync's preview plans by.
struct SyncPlan {
  app::SyncState state;
  std::string left_root;   // the job's folders, drive form, no trailing backslash
  std::string right_root;
  bool ask = false;        // SyncConflicts=ask
};

// The left field of a line that deletes a file because the other side
// deleted it since the last sync.
inline constexpr std::string_view kSyncDeleteField = "## delete synced file";

// Loads the last state of the pair `left` and `right` into *plan. False
// when the pair has none (its first run) or it holds no file, or when it
// cannot be used: the file is damaged or of another version, or a folder
// of the pair is missing, unreadable or empty, where deletions would
// follow a drive that is not there. The job is then compared by dates
// alone, with a warning line in the last two cases.
bool LoadSyncPlan(app::Session& s, const model::JobSettings& job, std::string_view left, std::string_view right,
                  SyncPlan* plan);

// The lines of a source file of the current pass as the state decides
// them. `b` is the date comparison (CompareFileDates); `arrow` the pass's
// arrow with its tab. False when the state leaves the file to the date
// rules (it is new on this side only, or changed here and deleted there).
bool PlanSyncedFile(PairWalk& w, CompareCall& c, const sys::DirEntry& source, int b, std::string_view arrow);

// Notes a two-way sync just previewed (its job header is the last one in
// the list), so that the run that carries its lines out records its state.
void NoteSyncJob(app::Session& s, const model::JobSettings& job, std::string_view left, std::string_view right);

// The end of an execute run over the list from `first_line`: when the run
// went to its end without an error (`completed`), every noted sync job of
// those lines records the state of its folders. A run that broke off
// keeps the state before it.
void RecordSyncStates(app::Session& s, size_t first_line, bool completed);

// The state of a folder pair as it is now: each file both folders hold
// alike (size equal, times within 5 seconds); the records of `last` for
// files that one side lacks or holds otherwise, or that lie in folders
// that could not be read, so that what was not done stays to do.
app::SyncState ScanSyncedPair(sys::Fs& fs, const std::string& left, const std::string& right, bool subdirs,
                              const app::SyncState& last);

}  // namespace korvu::preview
