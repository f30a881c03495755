// The planning of a two-way sync by the state of its last run.
#include "preview/sync_plan.h"

#include <cerrno>
#include <ctime>

#include "app/checksum.h"
#include "app/report.h"
#include "model/temp_names.h"
#include "model/todo_list.h"
#include "sys/locale_format.h"
#include "sys/paths.h"

namespace korvu::preview {
namespace {

using sys::DirEntry;

// A side's file against the last state.
enum class Side { kAbsent, kNew, kUnchanged, kChanged, kDeleted };

bool HoldsAnything(const std::vector<DirEntry>& entries) {
  for (const DirEntry& e : entries) {
    if (!model::IsCopyTempName(e.name)) return true;
  }
  return false;
}

// A folder of the pair lists something: without that, deletions planned by
// the state would follow a drive that is not mounted or a folder emptied
// by mistake.
bool FolderUsable(sys::Fs& fs, std::string_view folder) {
  std::vector<DirEntry> entries;
  return fs.ListDir(folder, &entries) == 0 && HoldsAnything(entries);
}

// The file's path below the pass's top folder; empty when the folder does
// not lie below it.
std::string RelativePath(const SyncPlan& plan, bool reverse, std::string_view folder, std::string_view name) {
  const std::string& root = reverse ? plan.right_root : plan.left_root;
  if (folder.substr(0, root.size()) != root) return {};
  std::string_view below = folder.substr(root.size());
  if (!below.empty() && below.front() != '\\') return {};
  if (!below.empty()) below.remove_prefix(1);
  std::string rel(below);
  if (!rel.empty()) rel += '\\';
  rel += name;
  return rel;
}

Side SideOf(const DirEntry* e, bool known, uint64_t size, int64_t mtime_ns) {
  if (e == nullptr) return known ? Side::kDeleted : Side::kAbsent;
  if (!known) return Side::kNew;
  return e->size == size && e->mtime_ns == mtime_ns ? Side::kUnchanged : Side::kChanged;
}

// The code of a copy line by how the times compare (CompareFileDates):
// newer, over a newer file, same time but other size or contents, or
// regardless of the dates.
char CopyCode(int b) {
  switch (b) {
    case 1: return ' ';
    case 2: return '*';
    case 10: return '^';
    case 11: return '"';
    default: return '=';
  }
}

// The same comparison seen from the other side.
int Mirrored(int b) { return b == 1 ? 2 : b == 2 ? 1 : b; }

// One file of the pass with everything its lines need.
struct SyncedFile {
  PairWalk& w;
  CompareCall& c;
  const DirEntry& source;
  const DirEntry* twin;  // the file of the other side, null when it has none
  int b;
  std::string_view arrow;
  std::string LP;  // full paths of the source's and the twin's file
  std::string RP;
};

// Both files hold the same bytes: equal sizes and checksums. A checksum
// that cannot be made counts as a difference, so nothing is lost.
bool SameContents(SyncedFile& f) {
  if (f.source.size != f.twin->size) return false;
  app::Session& s = f.w.s;
  s.run.ChecksumError = 0;
  const uint32_t left = app::FileChecksum(s, f.LP);
  if (s.run.ChecksumError != 0) return false;
  const uint32_t right = app::FileChecksum(s, f.RP);
  return s.run.ChecksumError == 0 && left == right;
}

// The other side deleted the file, which is unchanged here: it goes here
// too, as deleted files go (trash, or the separate folder of old versions).
void WriteDeletion(SyncedFile& f) {
  const std::string_view arrow = f.w.job.KeepInNewDir ? model::kTabArrowNewDir : model::kTabArrowNormal;
  EmitLine(f.w, f.c, "*_" + std::string(kSyncDeleteField) + std::string(arrow) + f.LP,
           Outcome::kEnabled);
  ++f.w.tally.deleted_files;  // measured against the deletion limit, as a mirror's
}

// Changed on this side only: copied over the other side's file.
void WriteCopy(SyncedFile& f) {
  const std::string& name = f.source.name;
  EmitLine(f.w, f.c, "+" + std::string(1, CopyCode(f.b)) + name + std::string(f.arrow) + f.twin->name,
           Outcome::kEnabled);
}

// Where the version that loses a conflict is kept: a name beside the file,
// name@conflict@yyyy-mm-dd_hh-nn-ss.ext by its own modification time, and
// on which sides it still has to be copied there. A name that a side
// already holds for this very version (an earlier run broke off after the
// copy) is used again; one that holds anything else is passed over.
struct ConflictCopy {
  std::string name;
  bool to_left = true;
  bool to_right = true;
};

bool HoldsVersion(const DirEntry* e, const DirEntry& version) {
  return e != nullptr && e->kind == sys::EntryKind::kFile && e->size == version.size &&
         e->mtime_ns == version.mtime_ns;
}

ConflictCopy ConflictName(const FolderScan& folder, sys::Fs& fs, const DirEntry& loser) {
  const std::string_view name = loser.name;
  const size_t dot = name.rfind('.');
  const bool has_ext = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = has_ext ? name.substr(0, dot) : name;
  const std::string_view ext = has_ext ? name.substr(dot) : std::string_view();
  int64_t seconds = loser.mtime_ns / 1'000'000'000;
  if (loser.mtime_ns % 1'000'000'000 < 0) --seconds;
  const std::string stamp =
      sys::FormatDateTime("yyyy-mm-dd_hh-nn-ss", sys::LocalTime(static_cast<std::time_t>(seconds)));
  DirEntry left_scratch;
  DirEntry right_scratch;
  for (int n = 1;; ++n) {
    ConflictCopy copy;
    copy.name = std::string(stem) + "@conflict@" + stamp;
    if (n > 1) copy.name += "-" + std::to_string(n);
    copy.name += ext;
    const DirEntry* left = FindEntry(fs, folder.left, folder.L, copy.name, &left_scratch);
    const DirEntry* right = FindEntry(fs, folder.right, folder.R, copy.name, &right_scratch);
    if ((left != nullptr && !HoldsVersion(left, loser)) || (right != nullptr && !HoldsVersion(right, loser))) {
      continue;
    }
    copy.to_left = left == nullptr;
    copy.to_right = right == nullptr;
    return copy;
  }
}

// Changed on both sides: both copy lines, disabled, under the line that
// asks the user to choose one.
void WriteAskedConflict(SyncedFile& f, std::string_view what) {
  ++f.w.s.run.Outcome.Conflicts;
  EmitLine(f.w, f.c, "#-CONFLICT: " + std::string(what) + ", check the line to keep: " + f.source.name,
           Outcome::kDisabled);
  EmitLine(f.w, f.c, "+" + std::string(1, CopyCode(f.b)) + f.source.name + std::string(f.arrow) + f.twin->name,
           Outcome::kDisabled);
  EmitLine(f.w, f.c, "+" + std::string(1, CopyCode(Mirrored(f.b))) + f.RP + std::string(f.arrow) + f.LP,
           Outcome::kDisabled);
}

// Changed on both sides: the newer file wins the name (the left one when
// the times are alike). The other is first copied to its conflict name on
// both sides, its own side first, so that it survives a run that breaks
// off; only then is it overwritten.
void WriteResolvedConflict(SyncedFile& f, std::string_view what) {
  const bool left_wins = f.b != 2;
  const DirEntry& loser = left_wins ? *f.twin : f.source;
  const std::string& loser_path = left_wins ? f.RP : f.LP;
  const std::string& loser_folder = left_wins ? f.c.folder.R : f.c.folder.L;
  const std::string& winner_folder = left_wins ? f.c.folder.L : f.c.folder.R;
  const ConflictCopy kept = ConflictName(f.c.folder, f.w.s.fs, loser);
  const std::string note = "# CONFLICT: " + std::string(what) + ", the newer one kept, the other as " + kept.name +
                           ": " + f.source.name;
  EmitLine(f.w, f.c, note, Outcome::kDisabled);
  app::AddReportLine(f.w.s, note);
  f.c.current_size = loser.size;
  const bool to_loser_side = left_wins ? kept.to_right : kept.to_left;
  const bool to_winner_side = left_wins ? kept.to_left : kept.to_right;
  if (to_loser_side) {
    EmitLine(f.w, f.c, "+-" + loser_path + std::string(f.arrow) + loser_folder + "\\" + kept.name, Outcome::kEnabled);
  }
  if (to_winner_side) {
    EmitLine(f.w, f.c, "+-" + loser_path + std::string(f.arrow) + winner_folder + "\\" + kept.name, Outcome::kEnabled);
  }
  if (left_wins) {
    f.c.current_size = f.source.size;
    EmitLine(f.w, f.c, "+" + std::string(1, CopyCode(f.b)) + f.source.name + std::string(f.arrow) + f.twin->name,
             Outcome::kEnabled);
  } else {
    f.c.current_size = f.twin->size;
    EmitLine(f.w, f.c, "+" + std::string(1, CopyCode(Mirrored(f.b))) + f.RP + std::string(f.arrow) + f.LP,
             Outcome::kEnabled);
  }
}

void WriteConflict(SyncedFile& f, Side side) {
  const std::string_view what = side == Side::kNew ? "new on both sides" : "changed on both sides";
  if (f.w.options.sync->ask) {
    WriteAskedConflict(f, what);
  } else {
    WriteResolvedConflict(f, what);
  }
}

// May a file of the pass's source be deleted because the other side lacks
// it? Only when the other side's folder was listed, or is gone below a
// top folder that exists (a folder deleted there), and never through a
// link.
bool OtherSideTold(const PairWalk& w, const FolderScan& folder) {
  if (folder.left_via_link || folder.right_via_link) return false;
  if (folder.right.status == Listing::Status::kListed) return true;
  return folder.right.status == Listing::Status::kMissing && w.WalkDepth > 1;
}

}  // namespace

bool LoadSyncPlan(app::Session& s, const model::JobSettings& job, std::string_view left, std::string_view right,
                  SyncPlan* plan) {
  plan->left_root = sys::RemoveTrailingBackslash(left);
  plan->right_root = sys::RemoveTrailingBackslash(right);
  plan->ask = job.SyncConflicts == model::SyncConflictRule::kAsk;
  const std::string folder = app::SyncStateFolder(s.drives);
  if (folder.empty()) return false;
  const sys::Error err = app::LoadSyncState(s.fs, folder, plan->left_root, plan->right_root, &plan->state);
  if (err == ENOENT) return false;  // the pair's first sync
  if (err != 0) {
    app::AddTodoLine(s, "#-WARNING: Last sync state not usable - synced by dates: " + folder + "\\" +
                            app::SyncStateFileName(plan->left_root, plan->right_root));
    return false;
  }
  if (plan->state.empty()) return false;  // nothing known: as on a first sync
  for (const std::string* side : {&plan->left_root, &plan->right_root}) {
    if (!FolderUsable(s.fs, *side)) {
      app::AddTodoLine(s, "#-WARNING: Sync folder missing, unreadable or empty - synced by dates, no deletions: " +
                              *side);
      plan->state.Clear();
      return false;
    }
  }
  return true;
}

bool PlanSyncedFile(PairWalk& w, CompareCall& c, const DirEntry& source, int b, std::string_view arrow) {
  const SyncPlan& plan = *w.options.sync;
  const bool reverse = w.s.run.ReversePass;
  FolderScan& folder = c.folder;
  const std::string rel = RelativePath(plan, reverse, folder.L, source.name);
  if (rel.empty()) return false;
  app::SyncRecord record;
  const bool known = plan.state.Find(rel, &record);
  DirEntry scratch;
  const DirEntry* twin = FindEntry(w.s.fs, folder.right, folder.R, source.name, &scratch);
  if (twin != nullptr && twin->kind != sys::EntryKind::kFile) return false;

  const int64_t here_ns = reverse ? record.right_mtime_ns : record.left_mtime_ns;
  const int64_t there_ns = reverse ? record.left_mtime_ns : record.right_mtime_ns;
  const Side here = SideOf(&source, known, record.size, here_ns);
  const Side there = SideOf(twin, known, record.size, there_ns);
  SyncedFile f{w, c, source, twin, b, arrow, folder.L + "\\" + source.name,
               twin != nullptr ? folder.R + "\\" + twin->name : std::string()};

  if (there == Side::kAbsent) return false;  // new here: copied as on a first run
  if (there == Side::kDeleted) {
    if (here != Side::kUnchanged || !OtherSideTold(w, folder)) return false;  // copied back
    WriteDeletion(f);
    return true;
  }
  if (here == Side::kUnchanged) return true;  // the other side's pass copies a change there
  if (there == Side::kUnchanged) {
    WriteCopy(f);
    return true;
  }
  // New or changed on both sides: the forward pass decides.
  if (!reverse && !SameContents(f)) WriteConflict(f, here);
  return true;
}

}  // namespace korvu::preview
