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
                     [](const sys::DirEntry& e) { return model::IsCopyTempName(e.name); });
}

}  // namespace

void WalkTally::Add(const WalkTally& other) {
  target_files += other.target_files;
  deleted_files += other.deleted_files;
  deletions_held = deletions_held || other.deletions_held;
  top_unlisted = top_unlisted || other.top_unlisted;
  unlisted_folders += other.unlisted_folders;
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

PairWalk::PairWalk(app::Session& session, model::JobSettings& settings, const PreviewOptions& opts)
    : s(session),
      job(settings),
      options(opts),
      exclude_files(settings.ExcludeFileMasks),
      include_dirs(settings.IncludeDirMasks),
      exclude_dirs(settings.ExcludeDirMasks),
      lister(session.fs, opts.background_listing) {
  LastTick = s.TickMs();
  if (job.DateFilter) {
    date_filter = ParseFilterDate(job.DateFrom, &date_from) && ParseFilterDate(job.DateTo, &date_to);
  }
  if (job.SizeFilter) {
    int32_t from = 0;
    int32_t to = 0;
    size_filter = ParseFilterSize(job.SizeFromKB, &from) && ParseFilterSize(job.SizeToKB, &to);
    size_from_kb = from;
    size_to_kb = to;
  }
}

// --- WalkFolder -----------------------------------------------------------

namespace {

using Ticket = DirLister::Ticket;

void Walk(PairWalk& w, std::string left, std::string right, LinkState left_link, LinkState right_link,
          Ticket left_ticket, Ticket right_ticket);

// What step 11 does with one subfolder: a skip with or without a line, or a
// walk (its listings already asked for).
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

// Temporary files of unfinished copies are never listed as the user's;
// Execute removes those of the folders it copies into (RunState).
void NoteStrayTempFiles(app::Session& s, const std::string& folder, const Listing& listing) {
  for (const sys::DirEntry& e : listing.entries) {
    if (e.kind != sys::EntryKind::kDirectory && model::IsCopyTempName(e.name)) {
      s.run.StrayTempFiles.insert(folder + "\\" + e.name);
    }
  }
}

void Walk(PairWalk& w, std::string left, std::string right, LinkState left_link, LinkState right_link,
          Ticket left_ticket, Ticket right_ticket) {
  app::Session& s = w.s;
  model::JobSettings& job = w.job;

  // 1-4. Depth, progress, where we are, messages.
  if (w.WalkDepth == 0) w.RootLength = sys::SpecLength(left);
  ++w.WalkDepth;
  const int64_t now = s.TickMs();
  if (now - w.LastTick > 50) {
    int& position = s.run.ProgressPosition;
    position = position >= 75 ? 0 : position + 5;
    s.host.SetProgress(position);
    w.LastTick = now;
  }
  if (w.WalkDepth < 3 || (w.WalkDepth < 4 && StartsWith(left, "\\\\"))) s.host.SetStatus(0, left);
  s.host.PumpMessages();

  // 5, 6.
  left = sys::RemoveTrailingBackslash(left);
  right = sys::RemoveTrailingBackslash(right);
  if (s.run.BreakFlag) {
    DropTickets(w, left_ticket, right_ticket);
    s.host.SetBusyCursor(false);
    --w.WalkDepth;
    return;
  }

  // 7. Paths that are too long.
  if (job.SkipLongPaths) {
    const char* which = nullptr;
    const std::string* path = nullptr;
    if (sys::SpecLength(right) > 252) {
      which = "Target";
      path = &right;
    } else if (sys::SpecLength(left) > 252) {
      which = "Source";
      path = &left;
    }
    if (which != nullptr) {
      DropTickets(w, left_ticket, right_ticket);
      app::AddTodoLine(s, std::string("#-SKIPPED subtree: ") + which + " Path too long: " + *path);
      --w.WalkDepth;
      return;
    }
  }

  // 8. Both listings, read at the same time: one on the lister's thread,
  // the other here (unless the lister has read both already).
  FolderScan f;
  f.L = left;
  f.R = right;
  f.left_via_link = left_link != LinkState::kNone;
  f.right_via_link = right_link != LinkState::kNone;
  {
    if (right_ticket == DirLister::kNoTicket) {
      right_ticket = w.lister.Request(right);
      w.lister.Start();
    }
    std::vector<sys::DirEntry> entries;
    const sys::Error err =
        left_ticket != DirLister::kNoTicket ? w.lister.Take(left_ticket, &entries) : s.fs.ListDir(left, &entries);
    f.left.Assign(err, std::move(entries));
    if (f.left.status == Listing::Status::kDenied) {
      w.lister.Drop(right_ticket);
      app::AddTodoLine(s, "#-# ERROR: SKIPPED subtree - access denied: " + left);
      NoteUnlisted(w);
      --w.WalkDepth;
      return;
    }
    const sys::Error right_err = w.lister.Take(right_ticket, &entries);
    f.right.Assign(right_err, std::move(entries));
    if (f.right.status == Listing::Status::kDenied) {
      app::AddTodoLine(s, "#-# ERROR: SKIPPED subtree - access denied: " + right);
      NoteUnlisted(w);
      --w.WalkDepth;
      return;
    }
  }

  NoteStrayTempFiles(s, left, f.left);
  NoteStrayTempFiles(s, right, f.right);
  GuardDeletions(w, f, left_link, right_link);

  // 11 (first half). Decide which subfolders will be walked and ask for
  // their listings now, so that they are read while this folder's files
  // are compared.
  std::vector<SubFolder> subs;
  if (job.IncludeSubdirs && f.left.status == Listing::Status::kListed) {
    std::string exclude_list;
    if (!job.ExcludeDirMasks.empty()) exclude_list = "," + sys::UpperCase(job.ExcludeDirMasks) + ",";
    const size_t rel_start = std::min(left.size(), sys::ByteOffsetOfUnits(left, w.RootLength));
    sys::DirEntry scratch;
    for (const sys::DirEntry& e : f.left.entries) {
      if (e.kind != sys::EntryKind::kDirectory) continue;
      if (!job.CopySysHidden && (e.attributes & (sys::kAttrHidden | sys::kAttrSystem)) != 0) continue;
      SubFolder sub;
      sub.name = e.name;
      const std::string left_sub = left + "\\" + e.name;
      const sys::DirEntry* twin = FindEntry(s.fs, f.right, right, e.name, &scratch);
      const bool right_is_folder = twin != nullptr && twin->kind == sys::EntryKind::kDirectory;
      // a. Only folders the target has.
      if ((job.ExistingDirsOnly || job.ExistingFilesOnly) && !right_is_folder) {
        if (job.ExistingDirsOnly && job.QuietMode < 2) {
          sub.line = "# SKIPPED subtree - Target dir. not exists: " + right + "\\" + e.name;
        }
        subs.push_back(std::move(sub));
        continue;
      }
      // b. Excluded folders: by relative path or by name.
      if (!job.ExcludeDirMasks.empty()) {
        const std::string rel = left.substr(rel_start) + "\\" + e.name;
        if (exclude_list.find("," + sys::UpperCase(rel) + ",") != std::string::npos ||
            w.exclude_dirs.Matches(e.name)) {
          if (job.QuietMode == 0 || job.QuietMode == 1) sub.line = "# SKIPPED subtree - Exclude Dir: " + left_sub;
          subs.push_back(std::move(sub));
          continue;
        }
      }
      // c. The folder of kept old versions.
      if (e.name == "@bak@") {
        if (job.QuietMode == 0) sub.line = "# SKIPPED subtree - Old versions Dir: " + left_sub;
        subs.push_back(std::move(sub));
        continue;
      }
      // A folder already on the current path (a link back up) is not
      // entered again.
      const std::pair<uint64_t, uint64_t> id{e.dev, e.ino};
      if (std::find(w.path_ids.begin(), w.path_ids.end(), id) != w.path_ids.end()) {
        sub.line = "#-SKIPPED subtree - Link loop: " + left_sub;
        sub.line_counts = true;
        subs.push_back(std::move(sub));
        continue;
      }
      sub.walk = true;
      sub.dev = e.dev;
      sub.ino = e.ino;
      sub.left_link = left_link != LinkState::kNone ? LinkState::kBelowLink
                                                    : (e.is_link ? LinkState::kLink : LinkState::kNone);
      sub.right_link = right_link != LinkState::kNone
                           ? LinkState::kBelowLink
                           : (right_is_folder && twin->is_link ? LinkState::kLink : LinkState::kNone);
      subs.push_back(std::move(sub));
    }
    // The first subfolder is asked for last: it is read first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
      if (!it->walk) continue;
      it->left_ticket = w.lister.Request(left + "\\" + it->name);
      it->right_ticket = w.lister.Request(right + "\\" + it->name);
    }
    w.lister.Start();
  }

  // 9. Include folders.
  bool matched = false;
  if (!job.IncludeDirMasks.empty()) {
    matched = w.include_dirs.Matches(sys::ExtractFileName(left));
    if (w.IncludeRoot.empty() || !StartsWith(left, w.IncludeRoot)) w.IncludeRoot = matched ? left : std::string();
  }

  // 10. The folder's files, once per include mask.
  const bool right_is_folder = f.right.status == Listing::Status::kListed ||
                               (f.right.status == Listing::Status::kFailed && sys::DirExistsLong(s.fs, right));
  const bool in_include_root = !w.IncludeRoot.empty() && StartsWith(left, w.IncludeRoot);
  if (!(job.NewDirsOnly && right_is_folder) && (matched || job.IncludeDirMasks.empty() || in_include_root)) {
    if (w.WalkDepth == 1) s.host.SetBusyCursor(true);
    std::string_view masks = job.IncludeFileMasks;
    int number = 0;
    while (true) {
      const size_t comma = masks.find(',');
      const std::string mask = sys::Trim(masks.substr(0, comma));
      if (!mask.empty()) CompareFolder(w, f, mask, ++number);
      if (comma == std::string_view::npos || s.run.BreakFlag) break;
      masks.remove_prefix(comma + 1);
    }
  }
  // The entries are not needed while the subfolders are walked.
  f.left = Listing();
  f.right = Listing();

  // 11 (second half). Subfolders, in listing order.
  for (SubFolder& sub : subs) {
    if (s.run.BreakFlag) {
      DropTickets(w, sub.left_ticket, sub.right_ticket);
      continue;
    }
    if (!sub.walk) {
      if (sub.line.empty()) continue;
      if (sub.line_counts) {
        app::AddTodoLine(s, std::move(sub.line));
      } else {
        InfoLine(s, sub.line);
      }
      continue;
    }
    w.path_ids.emplace_back(sub.dev, sub.ino);
    Walk(w, left + "\\" + sub.name, right + "\\" + sub.name, sub.left_link, sub.right_link, sub.left_ticket,
         sub.right_ticket);
    w.path_ids.pop_back();
  }

  // 12.
  --w.WalkDepth;
}

}  // namespace

void WalkFolder(PairWalk& w, std::string left, std::string right, bool left_via_link, bool right_via_link) {
  Walk(w, std::move(left), std::move(right), left_via_link ? LinkState::kBelowLink : LinkState::kNone,
       right_via_link ? LinkState::kBelowLink : LinkState::kNone, DirLister::kNoTicket, DirLister::kNoTicket);
}

}  // namespace korvu::preview
