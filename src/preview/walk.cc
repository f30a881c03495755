// The folder walk: each source folder paired with its target twin, the
// folder filters, and the hand-over of each folder and include mask to the
// comparison.
#include "preview/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "app/report.h"
#include "model/temp_names.h"
#include "sys/locale_format.h"
#include "sys/paths.h"
#include "sys/posix_fs.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::preview {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsAccessDenied(sys::Error err) { return err == EACCES || err == EPERM; }

bool LessByName(const sys::DirEntry& a, const sys::DirEntry& b) {
  const int c = sys::CompareNoCase(a.name, b.name);
  if (c != 0) return c < 0;
  return a.name < b.name;
}

// An information line of the walk: to the list, and to the report when a
// full report is made.
void InfoLine(app::Session& s, const std::string& text) {
  app::AddTodoLine(s, text);
  app::AddReportLine(s, text);
}

// An entry hidden by its name that the job leaves out (and the forward walk
// counts).
bool CountsHidden(const PairWalk& w, const sys::DirEntry& e) {
  return !w.job.CopySysHidden && !w.s.run.ReversePass && (e.attributes & sys::kAttrHidden) != 0;
}

enum class LinkState { kNone, kLink, kBelowLink };

// A folder of the walk that could not be read. The top folder of the
// forward walk leaves the whole job undone; the top of the reverse walk of
// mode "U" is the target side, which the forward walk has already met.
void NoteUnlisted(PairWalk& w) {
  if (w.WalkDepth == 1 && !w.s.run.ReversePass) {
    w.tally.top_unlisted = true;
  } else {
    ++w.tally.unlisted_folders;
  }
}

// A folder that lists no entry of the user's (a leftover of an unfinished
// copy is none); hidden entries and subfolders count.
bool HoldsNothing(const Listing& listing) {
  return std::all_of(listing.entries.begin(), listing.entries.end(),
                     [](const sys::DirEntry& e) { return e.pending_copy; });
}

}  // namespace

void WalkTally::Add(const WalkTally& other) {
  target_files += other.target_files;
  deleted_files += other.deleted_files;
  deletions_held = deletions_held || other.deletions_held;
  top_unlisted = top_unlisted || other.top_unlisted;
  unlisted_folders += other.unlisted_folders;
  hidden_left_out += other.hidden_left_out;
}

std::string HiddenLeftOutNote(int64_t count) {
  return "#-NOTE: " + std::to_string(count) + (count == 1 ? " hidden entry" : " hidden entries") +
         " (names beginning with \".\") not listed - to include them use option /j (\"List system+hidden too\")";
}

// --- Listing --------------------------------------------------------------

void Listing::Assign(sys::Error err, std::vector<sys::DirEntry>&& list) {
  error = err;
  if (err == 0) {
    status = Status::kListed;
    entries = std::move(list);
    if (!std::is_sorted(entries.begin(), entries.end(), LessByName)) {
      std::sort(entries.begin(), entries.end(), LessByName);
    }
    return;
  }
  entries.clear();
  if (err == ENOENT || err == ENOTDIR) {
    status = Status::kMissing;
  } else if (IsAccessDenied(err)) {
    status = Status::kDenied;
  } else {
    status = Status::kFailed;
  }
}

std::pair<size_t, size_t> Listing::EqualRange(std::string_view name, size_t* cursor) const {
  const auto before = [&](const sys::DirEntry& e) { return sys::CompareNoCase(e.name, name) < 0; };
  auto lo = entries.begin();
  if (cursor != nullptr && *cursor <= entries.size() && (*cursor == 0 || before(entries[*cursor - 1]))) {
    // Names in ascending order: walk on from the last place.
    lo += static_cast<std::ptrdiff_t>(*cursor);
    while (lo != entries.end() && before(*lo)) ++lo;
  } else {
    lo = std::partition_point(entries.begin(), entries.end(), before);
  }
  if (cursor != nullptr) *cursor = static_cast<size_t>(lo - entries.begin());
  auto hi = lo;
  while (hi != entries.end() && sys::CompareNoCase(hi->name, name) == 0) ++hi;
  return {static_cast<size_t>(lo - entries.begin()), static_cast<size_t>(hi - entries.begin())};
}

// --- Filters --------------------------------------------------------------

bool ParseFilterDate(std::string_view text, int* yyyymmdd) {
  int y = 0;
  int m = 0;
  int d = 0;
  if (!sys::ParseShortDate(sys::Trim(text), &y, &m, &d)) return false;
  *yyyymmdd = y * 10000 + m * 100 + d;
  return true;
}

bool ParseFilterSize(std::string_view text, int32_t* value) {
  const std::string t = sys::Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char ch = t[i];
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (base == 16 && ch >= 'a' && ch <= 'f') {
      digit = ch - 'a' + 10;
    } else if (base == 16 && ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + digit;
    if (v > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool ParseDateRange(const model::JobSettings& job, int* from, int* to) {
  return ParseFilterDate(job.DateFrom, from) && ParseFilterDate(job.DateTo, to);
}

bool ParseSizeRange(const model::JobSettings& job, int32_t* from, int32_t* to) {
  return ParseFilterSize(job.SizeFromKB, from) && ParseFilterSize(job.SizeToKB, to);
}

namespace {

constexpr std::string_view kFilterOffDate = "\r\n\r\nThe date filter is switched off.";
constexpr std::string_view kFilterOffSize = "\r\n\r\nThe size filter is switched off.";

std::string BadDateText(std::string_view field, std::string_view text) {
  return "Bad date given\r\n\r\n" + std::string(field) + ": \"" + sys::Trim(text) + "\" - expected a date as " +
         sys::ShortDateFormatText() + " (for example " + sys::FormatShortDate(2024, 12, 31) + ")" +
         std::string(kFilterOffDate);
}

std::string BadSizeText(std::string_view field, std::string_view text) {
  return "Bad number given\r\n\r\n" + std::string(field) + ": \"" + sys::Trim(text) +
         "\" - expected a whole number of kB" + std::string(kFilterOffSize);
}

}  // namespace

std::string DateFilterProblem(const model::JobSettings& job) {
  int day = 0;
  if (!ParseFilterDate(job.DateFrom, &day)) return BadDateText("Date From", job.DateFrom);
  if (!ParseFilterDate(job.DateTo, &day)) return BadDateText("Date To", job.DateTo);
  return {};
}

std::string SizeFilterProblem(const model::JobSettings& job) {
  int32_t from = 0;
  int32_t to = 0;
  if (!ParseFilterSize(job.SizeFromKB, &from)) return BadSizeText("Size From", job.SizeFromKB);
  if (!ParseFilterSize(job.SizeToKB, &to)) return BadSizeText("Size To", job.SizeToKB);
  if (from > to) {
    return "Bad size range given\r\n\r\nSize From (" + std::to_string(from) + " kB) is above Size To (" +
           std::to_string(to) + " kB): no file could be listed." + std::string(kFilterOffSize);
  }
  return {};
}

PairWalk::PairWalk(app::Session& session, model::JobSettings& settings, const PreviewOptions& opts)
    : s(session),
      job(settings),
      options(opts),
      include_files(settings.IncludeFileMasks),
      exclude_files(settings.ExcludeFileMasks),
      include_dirs(settings.IncludeDirMasks),
      exclude_dirs(settings.ExcludeDirMasks),
      lister(session.fs, opts.background_listing),
      sums(session.fs, opts.background_listing) {
  LastTick = s.TickMs();
  for (std::string_view masks = job.IncludeFileMasks; !include_all_files;) {
    const size_t comma = masks.find(',');
    const std::string mask = sys::Trim(masks.substr(0, comma));
    include_all_files = mask == "*.*" || mask == "*";
    if (comma == std::string_view::npos) break;
    masks.remove_prefix(comma + 1);
  }
  if (job.DateFilter) {
    date_filter = ParseDateRange(job, &date_from, &date_to);
  }
  if (job.SizeFilter) {
    int32_t from = 0;
    int32_t to = 0;
    size_filter = ParseSizeRange(job, &from, &to);
    size_from_kb = from;
    size_to_kb = to;
  }
}

// --- WalkFolder -----------------------------------------------------------

namespace {

using Ticket = DirLister::Ticket;

void Walk(PairWalk& w, std::string_view left, std::string_view right, LinkState left_link, LinkState right_link,
          Ticket left_ticket, Ticket right_ticket);

// The walk is one folder deeper while a folder is walked, whichever way the
// folder is left.
class DepthGuard {
 public:
  explicit DepthGuard(PairWalk& w) : w_(w) { ++w_.WalkDepth; }
  ~DepthGuard() { --w_.WalkDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  PairWalk& w_;
};

// What the walk does with one subfolder: a skip with or without a line, or
// a walk (its listings already asked for).
struct SubFolder {
  std::string name;
  std::string line;  // the skip line; empty for no line
  bool line_counts = false;  // a "#-" line rather than an information line
  bool walk = false;
  LinkState left_link = LinkState::kNone;
  LinkState right_link = LinkState::kNone;
  uint64_t dev = 0;
  uint64_t ino = 0;
  Ticket left_ticket = DirLister::kNoTicket;
  Ticket right_ticket = DirLister::kNoTicket;
};

void DropTickets(PairWalk& w, Ticket a, Ticket b) {
  if (a != DirLister::kNoTicket) w.lister.Drop(a);
  if (b != DirLister::kNoTicket) w.lister.Drop(b);
}

// Moves the progress bar now and then, names the folder near the top of
// the tree in the status bar and lets the window handle its messages.
void ShowProgress(PairWalk& w, std::string_view left) {
  app::Session& s = w.s;
  const int64_t now = s.TickMs();
  if (now - w.LastTick > 50) {
    int& position = s.run.ProgressPosition;
    position = position >= 75 ? 0 : position + 5;
    s.host.SetProgress(position);
    w.LastTick = now;
  }
  if (w.WalkDepth < 3 || (w.WalkDepth < 4 && StartsWith(left, "\\\\"))) s.host.SetStatus(0, left);
  s.host.PumpMessages();
}

// The user broke the run: the folder is left unread.
bool StopsAtBreak(PairWalk& w, Ticket left_ticket, Ticket right_ticket) {
  if (!w.s.run.BreakFlag) return false;
  DropTickets(w, left_ticket, right_ticket);
  w.s.host.SetBusyCursor(false);
  return true;
}

// A folder whose path is too long is skipped with its subtree when the job
// says so.
bool SkipsLongPath(PairWalk& w, const FolderScan& f, Ticket left_ticket, Ticket right_ticket) {
  if (!w.job.SkipLongPaths) return false;
  const char* which = nullptr;
  const std::string* path = nullptr;
  if (sys::SpecLength(f.R) > 252) {
    which = "Target";
    path = &f.R;
  } else if (sys::SpecLength(f.L) > 252) {
    which = "Source";
    path = &f.L;
  }
  if (which == nullptr) return false;
  DropTickets(w, left_ticket, right_ticket);
  app::AddTodoLine(w.s, std::string("#-SKIPPED subtree: ") + which + " Path too long: " + *path);
  return true;
}

// A folder the walk may not read: its subtree is skipped.
void SkipDenied(PairWalk& w, const std::string& folder) {
  app::AddTodoLine(w.s, "#-# ERROR: SKIPPED subtree - access denied: " + folder);
  NoteUnlisted(w);
}

// Both listings, read at the same time: one on the lister's thread, the
// other here (unless the lister has read both already). False when either
// side denies access, which skips the subtree.
bool ReadListings(PairWalk& w, FolderScan& f, Ticket left_ticket, Ticket right_ticket) {
  if (right_ticket == DirLister::kNoTicket) {
    right_ticket = w.lister.Request(f.R);
    w.lister.Start();
  }
  std::vector<sys::DirEntry> entries;
  const sys::Error err =
      left_ticket != DirLister::kNoTicket ? w.lister.Take(left_ticket, &entries) : w.s.fs.ListDir(f.L, &entries);
  f.left.Assign(err, std::move(entries));
  if (f.left.status == Listing::Status::kDenied) {
    w.lister.Drop(right_ticket);
    SkipDenied(w, f.L);
    return false;
  }
  const sys::Error right_err = w.lister.Take(right_ticket, &entries);
  f.right.Assign(right_err, std::move(entries));
  if (f.right.status == Listing::Status::kDenied) {
    SkipDenied(w, f.R);
    return false;
  }
  return true;
}

// A mirror never plans the deletion of target entries on the word of a
// source that could not be read or that lists nothing, nor inside a target
// reached through a link; erasing and moving never delete through a source
// link. A source folder that could not be read is counted and said.
void GuardDeletions(PairWalk& w, FolderScan& f, LinkState left_link, LinkState right_link) {
  const bool mirror = w.job.Mode == 'm';
  const bool deletes_source = w.job.Mode == 'e' || w.job.DelSource != 0;
  f.source_unreadable = f.left.status != Listing::Status::kListed;
  f.deletions_held = w.options.source_was_missing || f.source_unreadable;
  // An empty source folder holds back the deletions of its target twin;
  // its warning is written before the first of them (CompareFolder).
  f.source_empty = mirror && !f.deletions_held && !f.right_via_link && HoldsNothing(f.left);
  if (f.source_empty) f.deletions_held = true;
  f.target_deletions_blocked = f.deletions_held || f.right_via_link;
  f.source_deletions_blocked = f.left_via_link;
  bool unreadable_line = false;
  if (mirror && f.right.status == Listing::Status::kListed) {
    if (f.source_unreadable) {
      app::AddTodoLine(w.s, "#-WARNING: Source dir. not readable - target deletions disabled: " + f.L);
      unreadable_line = true;
    } else if (right_link == LinkState::kLink) {
      app::AddTodoLine(w.s, "#-WARNING: Target dir. is a link - deletions disabled: " + f.R);
    }
  }
  // A source folder that exists but could not be listed: its files are
  // not backed up. (A missing top folder has its line from the driver and
  // leaves the job undone; a subfolder gone since its parent was listed
  // has nothing left to back up.)
  if (f.left.status == Listing::Status::kFailed) {
    if (!unreadable_line) app::AddTodoLine(w.s, "#-WARNING: Source dir. not readable - files skipped: " + f.L);
    NoteUnlisted(w);
  } else if (f.left.status == Listing::Status::kMissing && w.WalkDepth == 1 && !w.s.run.ReversePass) {
    NoteUnlisted(w);
  }
  if (deletes_source && left_link == LinkState::kLink) {
    app::AddTodoLine(w.s, "#-WARNING: Source dir. is a link - deletions disabled: " + f.L);
  }
}

// This program's own unfinished copies (a temporary name and the mark) are
// never listed as the user's; Execute removes those of the target folders it
// copies into (RunState), never a source's. A file that only has such a
// name is the user's, listed and backed up as any other.
void SortOutPendingCopies(app::Session& s, const std::string& folder, Listing& listing, bool target_side) {
  for (sys::DirEntry& e : listing.entries) {
    if (e.kind == sys::EntryKind::kDirectory || !model::IsCopyTempName(e.name)) continue;
    const std::string path = folder + "\\" + e.name;
    e.pending_copy = sys::IsPendingCopy(s.fs, path);
    if (e.pending_copy && target_side) s.run.StrayTempFiles.insert(path);
  }
}

// Run as root over a tree that users own, a link is followed only where its
// owner could follow it: copying what it leads to would hand that owner
// (through the backup, or a restore) data they could not read before.
void SortOutForeignLinks(app::Session& s, const std::string& folder, Listing& listing) {
  if (!sys::MayKeepOwners()) return;
  for (sys::DirEntry& e : listing.entries) {
    if (!e.is_link || (e.kind != sys::EntryKind::kFile && e.kind != sys::EntryKind::kDirectory)) continue;
    const std::string real = s.fs.RealPath(folder + "\\" + e.name);
    e.foreign_link = real.empty() || !sys::LinkOwnerMayFollow(real);
    // Left out of the backup as an unreadable file would be.
    if (e.foreign_link) ++s.run.Outcome.FileErrors;
  }
}

// What the subfolders of one folder are measured against, made once per
// folder.
struct SubfolderRules {
  SubfolderRules(const PairWalk& w, const std::string& left)
      : rel_start(std::min(left.size(), sys::ByteOffsetOfUnits(left, w.RootLength))) {
    if (!w.job.ExcludeDirMasks.empty()) exclude_list = "," + sys::UpperCase(w.job.ExcludeDirMasks) + ",";
  }
  std::string exclude_list;  // ",PATH,PATH," of the excluded folders
  size_t rel_start;          // where the path below the top folder begins
};

// An excluded folder: by its path below the top folder or by its name.
bool IsExcludedFolder(const PairWalk& w, const SubfolderRules& rules, const std::string& left, const std::string& name) {
  if (w.job.ExcludeDirMasks.empty()) return false;
  const std::string rel = left.substr(rules.rel_start) + "\\" + name;
  return rules.exclude_list.find("," + sys::UpperCase(rel) + ",") != std::string::npos || w.exclude_dirs.Matches(name);
}

// A subfolder that is not walked gets its skip line (or none) in `sub`:
// a folder the target lacks when only existing folders count, an excluded
// folder, the folder of kept old versions, the job's target, a folder
// already on the current path (a link back up).
bool SkipsSubfolder(const PairWalk& w, const FolderScan& f, const SubfolderRules& rules, const sys::DirEntry& e,
                    bool right_is_folder, SubFolder& sub) {
  const model::JobSettings& job = w.job;
  if ((job.ExistingDirsOnly || job.ExistingFilesOnly) && !right_is_folder) {
    if (job.ExistingDirsOnly && job.QuietMode < 2) {
      sub.line = "# SKIPPED subtree - Target dir. not exists: " + f.R + "\\" + e.name;
    }
    return true;
  }
  if (IsExcludedFolder(w, rules, f.L, e.name)) {
    if (job.QuietMode == 0 || job.QuietMode == 1) sub.line = "# SKIPPED subtree - Exclude Dir: " + f.L + "\\" + e.name;
    return true;
  }
  if (e.name == "@bak@") {
    if (job.QuietMode == 0) sub.line = "# SKIPPED subtree - Old versions Dir: " + f.L + "\\" + e.name;
    return true;
  }
  const std::pair<uint64_t, uint64_t> id{e.dev, e.ino};
  if (id == w.target_id) {
    // Backing up the backup into itself would nest it one level deeper on
    // every run.
    if (job.QuietMode == 0 || job.QuietMode == 1) sub.line = "# SKIPPED subtree - Target Dir: " + f.L + "\\" + e.name;
    return true;
  }
  if (e.foreign_link) {
    sub.line = "#-SKIPPED subtree - Link to another owner's folder: " + f.L + "\\" + e.name;
    sub.line_counts = true;
    return true;
  }
  if (std::find(w.path_ids.begin(), w.path_ids.end(), id) != w.path_ids.end()) {
    sub.line = "#-SKIPPED subtree - Link loop: " + f.L + "\\" + e.name;
    sub.line_counts = true;
    return true;
  }
  return false;
}

// How a subfolder is reached: below a link once its parent was, else as a
// link when it is one itself.
LinkState SubfolderLink(LinkState parent, bool is_link) {
  if (parent != LinkState::kNone) return LinkState::kBelowLink;
  return is_link ? LinkState::kLink : LinkState::kNone;
}

// Asks for the listings of the subfolders that will be walked, so that they
// are read while this folder's files are compared. The first subfolder is
// asked for last: it is read first.
void RequestSubfolderListings(PairWalk& w, const FolderScan& f, std::vector<SubFolder>& subs) {
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    if (!it->walk) continue;
    it->left_ticket = w.lister.Request(f.L + "\\" + it->name);
    it->right_ticket = w.lister.Request(f.R + "\\" + it->name);
  }
  w.lister.Start();
}

// Decides, in listing order, which subfolders will be walked and which are
// skipped with what line.
std::vector<SubFolder> PlanSubfolders(PairWalk& w, const FolderScan& f, LinkState left_link, LinkState right_link) {
  const model::JobSettings& job = w.job;
  std::vector<SubFolder> subs;
  if (!job.IncludeSubdirs || f.left.status != Listing::Status::kListed) return subs;
  const SubfolderRules rules(w, f.L);
  sys::DirEntry scratch;
  for (const sys::DirEntry& e : f.left.entries) {
    if (e.kind != sys::EntryKind::kDirectory) continue;
    if (!job.CopySysHidden && (e.attributes & (sys::kAttrHidden | sys::kAttrSystem)) != 0) {
      if (CountsHidden(w, e) && !IsExcludedFolder(w, rules, f.L, e.name)) ++w.tally.hidden_left_out;
      continue;
    }
    SubFolder& sub = subs.emplace_back();
    sub.name = e.name;
    const sys::DirEntry* twin = FindEntry(w.s.fs, f.right, f.R, e.name, &scratch);
    const bool right_is_folder = twin != nullptr && twin->kind == sys::EntryKind::kDirectory;
    if (SkipsSubfolder(w, f, rules, e, right_is_folder, sub)) continue;
    sub.walk = true;
    sub.dev = e.dev;
    sub.ino = e.ino;
    sub.left_link = SubfolderLink(left_link, e.is_link);
    sub.right_link = SubfolderLink(right_link, right_is_folder && twin->is_link);
  }
  RequestSubfolderListings(w, f, subs);
  return subs;
}

// Whether the folder include masks let this folder's files in: the folder
// matches, or a folder above it did. Keeps the folder that matched last.
bool InIncludedFolder(PairWalk& w, const std::string& left) {
  if (w.job.IncludeDirMasks.empty()) return true;
  const bool matched = w.include_dirs.Matches(sys::ExtractFileName(left));
  if (w.IncludeRoot.empty() || !StartsWith(left, w.IncludeRoot)) w.IncludeRoot = matched ? left : std::string();
  return matched || (!w.IncludeRoot.empty() && StartsWith(left, w.IncludeRoot));
}

// The hidden files of a folder that the job's file masks would take.
void CountHiddenFiles(PairWalk& w, const FolderScan& f) {
  for (const sys::DirEntry& e : f.left.entries) {
    if (e.kind != sys::EntryKind::kFile || !CountsHidden(w, e) || e.pending_copy) continue;
    if (!w.include_all_files && !w.include_files.Matches(e.name)) continue;
    if (!w.exclude_files.Matches(e.name)) ++w.tally.hidden_left_out;
  }
}

// The folder's files, compared once per include mask.
void CompareFiles(PairWalk& w, FolderScan& f) {
  app::Session& s = w.s;
  const bool included = InIncludedFolder(w, f.L);
  const bool right_is_folder = f.right.status == Listing::Status::kListed ||
                               (f.right.status == Listing::Status::kFailed && sys::DirExistsLong(s.fs, f.R));
  if ((w.job.NewDirsOnly && right_is_folder) || !included) return;
  if (w.WalkDepth == 1) s.host.SetBusyCursor(true);
  if (!w.job.CopySysHidden) CountHiddenFiles(w, f);
  std::string_view masks = w.job.IncludeFileMasks;
  int number = 0;
  while (true) {
    const size_t comma = masks.find(',');
    const std::string mask = sys::Trim(masks.substr(0, comma));
    if (!mask.empty()) CompareFolder(w, f, mask, ++number);
    if (comma == std::string_view::npos || s.run.BreakFlag) break;
    masks.remove_prefix(comma + 1);
  }
}

// The line of a subfolder that is skipped.
void WriteSkipLine(app::Session& s, SubFolder& sub) {
  if (sub.line.empty()) return;
  if (sub.line_counts) {
    app::AddTodoLine(s, std::move(sub.line));
  } else {
    InfoLine(s, sub.line);
  }
}

// The subfolders, in listing order.
void WalkSubfolders(PairWalk& w, const FolderScan& f, std::vector<SubFolder>& subs) {
  for (SubFolder& sub : subs) {
    if (w.s.run.BreakFlag) {
      DropTickets(w, sub.left_ticket, sub.right_ticket);
    } else if (!sub.walk) {
      WriteSkipLine(w.s, sub);
    } else {
      w.path_ids.emplace_back(sub.dev, sub.ino);
      Walk(w, f.L + "\\" + sub.name, f.R + "\\" + sub.name, sub.left_link, sub.right_link, sub.left_ticket,
           sub.right_ticket);
      w.path_ids.pop_back();
    }
  }
}

void Walk(PairWalk& w, std::string_view left, std::string_view right, LinkState left_link, LinkState right_link,
          Ticket left_ticket, Ticket right_ticket) {
  if (w.WalkDepth == 0) w.RootLength = sys::SpecLength(left);
  const DepthGuard depth(w);
  ShowProgress(w, left);
  FolderScan f;
  f.L = sys::RemoveTrailingBackslash(left);
  f.R = sys::RemoveTrailingBackslash(right);
  f.left_via_link = left_link != LinkState::kNone;
  f.right_via_link = right_link != LinkState::kNone;
  if (StopsAtBreak(w, left_ticket, right_ticket) || SkipsLongPath(w, f, left_ticket, right_ticket)) return;
  if (!ReadListings(w, f, left_ticket, right_ticket)) return;
  // Both sides of a two-way sync are targets, and sources.
  SortOutPendingCopies(w.s, f.L, f.left, w.options.sync != nullptr);
  SortOutPendingCopies(w.s, f.R, f.right, true);
  SortOutForeignLinks(w.s, f.L, f.left);
  if (w.options.sync != nullptr) SortOutForeignLinks(w.s, f.R, f.right);
  GuardDeletions(w, f, left_link, right_link);
  std::vector<SubFolder> subs = PlanSubfolders(w, f, left_link, right_link);
  CompareFiles(w, f);
  // The entries are not needed while the subfolders are walked.
  f.left = Listing();
  f.right = Listing();
  WalkSubfolders(w, f, subs);
}

}  // namespace

void WalkFolder(PairWalk& w, std::string_view left, std::string_view right, bool left_via_link, bool right_via_link) {
  Walk(w, left, right, left_via_link ? LinkState::kBelowLink : LinkState::kNone,
       right_via_link ? LinkState::kBelowLink : LinkState::kNone, DirLister::kNoTicket, DirLister::kNoTicket);
}

}  // namespace korvu::preview
