// The comparison of one folder pair for one include mask (CompareFolder),
// the time rules (CompareFileDates) and the small path checks.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/checksum.h"
#include "app/dialogs.h"
#include "app/report.h"
#include "model/temp_names.h"
#include "model/todo_list.h"
#include "preview/file_checks.h"
#include "preview/pair_sums.h"
#include "preview/sync_plan.h"
#include "preview/walk.h"
#include "sys/paths.h"
#include "sys/utf.h"
#include "sys/wildcard.h"

namespace korvu::preview {
namespace {

using sys::DirEntry;
using sys::EntryKind;

constexpr uint32_t kSpecialAttributes = sys::kAttrReadOnly | sys::kAttrHidden | sys::kAttrSystem;
constexpr uint32_t kWrongDate = 0x210000;  // 1980-01-01 00:00:00, and below: no valid date

bool IsAllMask(std::string_view mask) { return mask == "*.*" || mask == "*"; }

// The entries a file listing returns: files of every kind with the system
// and hidden option, else only those without the hidden and system
// attributes. Temporary files of an unfinished copy are never the user's.
bool InFileKinds(const DirEntry& e, bool sys_hidden) {
  if (e.kind == EntryKind::kDirectory) return false;
  if (e.pending_copy) return false;
  return sys_hidden || (e.attributes & (sys::kAttrHidden | sys::kAttrSystem)) == 0;
}

bool InFolderKinds(const DirEntry& e, bool sys_hidden) {
  if (e.kind != EntryKind::kDirectory) return false;
  return sys_hidden || (e.attributes & (sys::kAttrHidden | sys::kAttrSystem)) == 0;
}

// Seconds of a DOS date-time value counted as if its local fields were UTC:
// differences of these are the differences the file times show.
bool DosSeconds(uint32_t dos, int64_t* seconds) {
  const int year = 1980 + static_cast<int>((dos >> 25) & 0x7F);
  const int month = static_cast<int>((dos >> 21) & 0x0F);
  const int day = static_cast<int>((dos >> 16) & 0x1F);
  const int hour = static_cast<int>((dos >> 11) & 0x1F);
  const int minute = static_cast<int>((dos >> 5) & 0x3F);
  const int second = static_cast<int>(dos & 0x1F) * 2;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  // Days from 1970-01-01 of a proleptic Gregorian date.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  *seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// The "?" rule of include masks: a "?" stands for exactly one character,
// while the listing lets it match none at the end of the name or in front
// of its last dot.
struct QuestionRule {
  bool active = false;
  bool stem = false;
  bool ext = false;
  size_t stem_len = 0;
  size_t ext_len = 0;

  static void Split(std::string_view name, std::string_view* stem, std::string_view* ext) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
      *stem = name;
      *ext = {};
    } else {
      *stem = name.substr(0, dot);
      *ext = name.substr(dot);
    }
  }

  explicit QuestionRule(std::string_view mask) {
    if (mask.find('?') == std::string_view::npos) return;
    active = true;
    std::string_view s;
    std::string_view e;
    Split(mask, &s, &e);
    stem = s.find('?') != std::string_view::npos;
    ext = e.find('?') != std::string_view::npos;
    stem_len = sys::SpecLength(s);
    ext_len = sys::SpecLength(e);
  }

  bool Skips(std::string_view name) const {
    if (!active) return false;
    std::string_view s;
    std::string_view e;
    Split(name, &s, &e);
    if (stem && sys::SpecLength(s) < stem_len) return true;
    if (ext && sys::SpecLength(e) < ext_len) return true;
    return false;
  }
};

// Calendar day of a file time in local time, as yyyymmdd.
int LocalDay(int64_t ns) {
  int64_t sec = ns / 1000000000;
  if (ns % 1000000000 < 0) --sec;
  const std::time_t t = static_cast<std::time_t>(sec);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

void RepaintUnlessBatched(PairWalk& w) {
  if (!w.ListBatched) w.s.host.RepaintList();
}

// Before the first deletion line of a folder whose source twin is empty:
// why its deletions are disabled.
void WarnEmptySource(PairWalk& w, FolderScan& f) {
  if (!f.source_empty || f.empty_warning_written) return;
  app::AddTodoLine(w.s, "#-WARNING: Source dir. is empty - target deletions disabled: " + f.L);
  f.empty_warning_written = true;
}

// Keeps the deletion totals of the job: `planned` is the state the line
// would have without the guards of the folder, `written` the state it got.
void TallyDeletion(PairWalk& w, const FolderScan& f, Outcome planned, Outcome written, int64_t files) {
  if (written == Outcome::kEnabled) {
    w.tally.deleted_files += files;
  } else if (planned == Outcome::kEnabled && f.deletions_held) {
    w.tally.deletions_held = true;
  }
}

}  // namespace

// --- DOS date-time form --------------------------------------------------

uint32_t DosDateTime(int64_t ns) {
  int64_t sec = ns / 1000000000;
  if (ns % 1000000000 < 0) --sec;
  const std::time_t t = static_cast<std::time_t>(sec);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(tm.tm_mon + 1) << 5) |
                        static_cast<uint32_t>(tm.tm_mday);
  const uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) |
                        static_cast<uint32_t>(tm.tm_sec / 2);
  return (date << 16) | time;
}

// --- Looking entries up ---------------------------------------------------

const DirEntry* FindEntry(sys::Fs& fs, const Listing& listing, std::string_view folder, std::string_view name,
                          DirEntry* scratch, size_t* cursor) {
  switch (listing.status) {
    case Listing::Status::kMissing:
    case Listing::Status::kDenied:
      return nullptr;
    case Listing::Status::kListed: {
      const auto [first, last] = listing.EqualRange(name, cursor);
      for (size_t i = first; i < last; ++i) {
        if (listing.entries[i].name == name) return &listing.entries[i];
      }
      if (first == last) return nullptr;
      break;
    }
    case Listing::Status::kFailed:
      break;
  }
  std::string path(folder);
  path += '\\';
  path.append(name);
  if (fs.Stat(path, scratch) != 0) return nullptr;
  return scratch;
}

// --- Names that differ in case only --------------------------------------

bool TargetIgnoresCase(PairWalk& w, FolderScan& f) {
  if (f.target_ignores_case) return *f.target_ignores_case;
  std::string dir = f.R;
  while (!sys::DirExistsLong(w.s.fs, dir)) {
    std::string up = sys::RemoveTrailingBackslash(sys::ExtractFileDir(dir));
    if (up.empty() || up.size() >= dir.size()) break;
    dir = std::move(up);
  }
  bool ignores = false;
  if (w.s.fs.IgnoresCase(dir, &ignores) != 0) ignores = false;  // not known: names as they are
  f.target_ignores_case = ignores;
  return ignores;
}

const DirEntry* CaseTwin(const Listing& listing, std::string_view name, bool folder) {
  if (listing.status != Listing::Status::kListed) return nullptr;
  const auto [first, last] = listing.EqualRange(name);
  for (size_t i = first; i < last; ++i) {
    const DirEntry& e = listing.entries[i];
    if (e.name != name && (e.kind == EntryKind::kDirectory) == folder) return &e;
  }
  return nullptr;
}

// --- Targets that keep no file times ----------------------------------------

namespace {

// Whether files in the target folder keep the times copies give them. One
// that does not (a FUSE or network file system that drops them) is named
// once per job, and its files are compared by size: by their times every
// run would copy every file again.
bool TargetKeepsTimes(PairWalk& w, CompareCall& c) {
  FolderScan& f = c.folder;
  if (!f.target_keeps_times) {
    bool keeps = true;
    if (w.s.fs.KeepsTimes(f.R, &keeps) != 0) keeps = true;  // not known: by the times
    f.target_keeps_times = keeps;
  }
  if (!*f.target_keeps_times && !w.times_note_written) {
    w.times_note_written = true;
    EmitLine(w, c, "#-WARNING: " + f.R + " does not keep file times - compared by size", Outcome::kDisabled);
  }
  return *f.target_keeps_times;
}

}  // namespace

// --- CompareFileDates -----------------------------------------------------

int CompareFileDates(PairWalk& w, CompareCall& c, const DirEntry& source, std::string_view target_path,
                     const DirEntry* target, bool ignore_daylight) {
  app::Session& s = w.s;
  const uint32_t source_dos = DosDateTime(source.mtime_ns);
  if (source_dos <= kWrongDate) {
    ++w.s.run.Outcome.FileErrors;
    EmitLine(w, c, "#-ERROR VVV - Wrong Source date: " + c.folder.L + "\\" + source.name, Outcome::kDisabled);
    return target != nullptr ? 0 : 3;
  }
  // The lines name the target in the form the lookup used.
  const auto used_path = [&] { return sys::LongPathForm(target_path); };
  uint32_t target_dos = 0;
  if (target != nullptr) {
    target_dos = DosDateTime(target->mtime_ns);
    if (target_dos <= kWrongDate) {
      ++w.s.run.Outcome.FileErrors;
      EmitLine(w, c, "#-ERROR VVV - Wrong Target date: " + used_path(), Outcome::kDisabled);
      return 1;
    }
  }
  int64_t d = 0;
  bool comparable = true;
  bool daylight = false;
  if (target != nullptr) {
    int64_t a = 0;
    int64_t b = 0;
    comparable = DosSeconds(source_dos, &a) && DosSeconds(target_dos, &b);
    if (comparable) {
      d = a - b;
      const int64_t ad = d < 0 ? -d : d;
      daylight = ignore_daylight && ad > 3598 && ad < 3602;
    }
  }
  if (daylight && w.job.QuietMode == 0) {
    EmitLine(w, c, "# Daylight 1 hour difference? " + std::string(target_path), Outcome::kDisabled);
  }
  if (target == nullptr) return 3;
  if (!comparable) {
    ++w.s.run.Outcome.FileErrors;
    EmitLine(w, c, "#-ERROR file compare: " + used_path(), Outcome::kDisabled);
    return 255;
  }
  const bool same_time = d == 0 || (d >= -5 && d <= 5) || daylight;
  if (same_time) return source.size == target->size ? 0 : 10;
  if (source.size == target->size && !TargetKeepsTimes(w, c)) return 0;
  if (d > 5) {
    if ((target->attributes & kSpecialAttributes) != 0) {
      EmitLine(w, c, "#-VVV WARNING: Overwrite R.ONLY/SYS/HIDDEN: " + used_path(), Outcome::kDisabled);
    } else {
      std::unique_ptr<sys::File> file;
      if (s.fs.OpenWrite(target_path, sys::OpenMode::kExisting, &file) != 0) {
        EmitLine(w, c, "#-VVV WARNING: Target file in use or not writable: " + used_path(), Outcome::kDisabled);
      } else {
        (void)file->Close();  // only opened to ask; nothing was written
      }
    }
    return 1;
  }
  return 2;
}

// --- CompareFolder --------------------------------------------------------

namespace {

// The job's mode as the comparison reads it: a dated backup is an update
// into its new folder, the second pass of a two-way sync an update back.
char ComparisonMode(char mode) { return mode == 'U' || mode == 'd' ? 'u' : mode; }

// One CompareFolder call: the folder pair, the mask, and what every line of
// the call needs.
struct MaskComparison {
  MaskComparison(PairWalk& walk, FolderScan& folder, std::string_view file_mask, int number)
      : w(walk),
        f(folder),
        c{folder, number},
        mask(file_mask),
        mask_number(number),
        all_names(IsAllMask(file_mask)),
        sys_hidden(walk.job.CopySysHidden),
        mode(ComparisonMode(walk.job.Mode)),
        arrow(walk.job.KeepInNewDir ? model::kTabArrowNewDir
                                    : (walk.s.run.ReversePass ? model::kTabArrowReverse : model::kTabArrowNormal)),
        delete_arrow(walk.job.KeepInNewDir ? model::kTabArrowNewDir : model::kTabArrowNormal),
        new_state(walk.job.ExistingFilesOnly ? Outcome::kNotWritten : Outcome::kEnabled),
        refresh_state(walk.job.NewFilesOnly ? Outcome::kNotWritten : Outcome::kEnabled),
        target_delete_state(folder.target_deletions_blocked ? Outcome::kDisabled : Outcome::kEnabled),
        source_delete_state(folder.source_deletions_blocked ? Outcome::kDisabled : Outcome::kEnabled) {}

  PairWalk& w;
  FolderScan& f;
  CompareCall c;
  std::string_view mask;
  int mask_number;
  bool all_names;   // the mask lets every name in
  bool sys_hidden;  // CopySysHidden
  char mode;
  // The arrows come with their tab: the line's fields end where the writer
  // says, whatever the names hold.
  std::string arrow;
  std::string_view delete_arrow;
  Outcome new_state;            // of a file the target lacks
  Outcome refresh_state;        // of a file the target holds
  Outcome target_delete_state;  // of a deletion in the target
  Outcome source_delete_state;  // of a deletion in the source
  bool target_exists = false;
  DirEntry scratch;  // for FindEntry
};

bool TargetFolderExists(app::Session& s, const FolderScan& f) {
  switch (f.right.status) {
    case Listing::Status::kListed:
      return true;
    case Listing::Status::kFailed:
      return sys::DirExistsLong(s.fs, f.R);
    default:
      return false;
  }
}

// A target folder that does not exist gets its "[-" line; the line stays
// only when a file goes into the folder (DropUnusedNewFolder). Erasing has
// no target.
void CheckTargetFolder(MaskComparison& m) {
  if (m.mode == 'e') return;
  m.target_exists = TargetFolderExists(m.w.s, m.f);
  if (!m.target_exists && sys::SpecLength(m.f.R) > 2) {
    m.c.NewFolderLine = static_cast<int64_t>(EmitLine(m.w, m.c, "[-" + m.f.L + m.arrow + m.f.R, Outcome::kEnabled));
  }
}

// A mirror deletes the target files the source lacks.
void ListSurplusTargetFiles(MaskComparison& m) {
  PairWalk& w = m.w;
  FolderScan& f = m.f;
  bool wrote = false;
  for (const DirEntry& t : f.right.entries) {
    if (!InFileKinds(t, m.sys_hidden)) continue;
    if (m.mask_number == 1) ++w.tally.target_files;
    if (!m.all_names && !sys::MatchesWildcard(t.name, m.mask)) continue;
    const DirEntry* in_source = FindEntry(w.s.fs, f.left, f.L, t.name, &m.scratch);
    if (in_source != nullptr && in_source->kind != EntryKind::kDirectory) continue;
    // On a target that ignores case this is the source file's own backup
    // under its old case: it is renamed, never deleted.
    if (in_source == nullptr && CaseTwin(f.left, t.name, false) != nullptr && TargetIgnoresCase(w, f)) continue;
    if (w.exclude_files.Matches(t.name)) continue;
    WarnEmptySource(w, f);
    if ((t.attributes & kSpecialAttributes) != 0) {
      EmitLine(w, m.c, "#-VVV WARNING: Delete R.ONLY/SYS/HIDDEN: " + f.R + "\\" + t.name, Outcome::kDisabled);
    }
    EmitLine(w, m.c, "*_## delete target file" + std::string(m.delete_arrow) + t.name, m.target_delete_state);
    TallyDeletion(w, f, Outcome::kEnabled, m.target_delete_state, 1);
    wrote = true;
  }
  if (wrote) RepaintUnlessBatched(w);
}

// The deletion of one surplus target folder: enabled when it is empty, or
// when the job deletes full folders and the mask takes every file.
void ListSurplusTargetFolder(MaskComparison& m, const DirEntry& d) {
  PairWalk& w = m.w;
  const model::JobSettings& job = w.job;
  const std::string path = m.f.R + "\\" + d.name;
  WarnEmptySource(w, m.f);
  const bool empty = IsEmptyFolder(w.s.fs, path);
  if (!empty) EmitLine(w, m.c, "#-VVV WARNING: Delete surplus DIR not empty: " + path, Outcome::kDisabled);
  if ((d.attributes & kSpecialAttributes) != 0) {
    EmitLine(w, m.c, "#-VVV WARNING: Delete R.ONLY/SYS/HIDDEN DIR: " + path, Outcome::kDisabled);
  }
  const Outcome planned = (empty || (job.DelNonEmptyDirsMir && m.mask == "*.*")) ? Outcome::kEnabled : Outcome::kDisabled;
  const Outcome state = m.target_delete_state == Outcome::kDisabled ? Outcome::kDisabled : planned;
  EmitLine(w, m.c, "$_## delete target DIRECTORY" + std::string(m.delete_arrow) + path, state);
  // Under a deletion limit the files the folder takes with it count on
  // both sides of the share.
  int64_t files = 0;
  if (state == Outcome::kEnabled && !empty && job.MaxDeletePercent > 0) {
    files = CountFilesInTree(w.s.fs, path);
    w.tally.target_files += files;
  }
  TallyDeletion(w, m.f, planned, state, files);
}

// A mirror deletes the target folders the source lacks (the folder of kept
// old versions stays).
void ListSurplusTargetFolders(MaskComparison& m) {
  bool wrote = false;
  for (const DirEntry& d : m.f.right.entries) {
    if (!InFolderKinds(d, m.sys_hidden)) continue;
    const DirEntry* in_source = FindEntry(m.w.s.fs, m.f.left, m.f.L, d.name, &m.scratch);
    if (in_source != nullptr && in_source->kind == EntryKind::kDirectory) continue;
    if (in_source == nullptr && CaseTwin(m.f.left, d.name, true) != nullptr && TargetIgnoresCase(m.w, m.f)) continue;
    if (d.name == "@bak@") continue;
    ListSurplusTargetFolder(m, d);
    wrote = true;
  }
  if (wrote) RepaintUnlessBatched(m.w);
}

// LP and RP, the paths of a source file and of its target, built in two
// buffers that keep their folder part.
struct FilePaths {
  FilePaths(const std::string& L, const std::string& R)
      : LP(L + "\\"), RP(R + "\\"), lp_folder(LP.size()), rp_folder(RP.size()) {}
  void SetName(const std::string& name) {
    LP.resize(lp_folder);
    LP += name;
    RP.resize(rp_folder);
    RP += name;
  }
  std::string LP;
  std::string RP;
  size_t lp_folder;
  size_t rp_folder;
};

// Entries that are never opened or copied: FIFOs, sockets, devices and
// links that lead nowhere.
bool IsNeverCopied(const DirEntry& e) {
  return e.kind == EntryKind::kSpecial || e.kind == EntryKind::kBrokenLink || e.foreign_link;
}

void WarnNeverCopied(MaskComparison& m, const DirEntry& e, const std::string& LP) {
  if (m.w.exclude_files.Matches(e.name)) return;
  const char* warning = e.foreign_link ? "#-VVV WARNING: Link to a file its owner may not read, not copied: "
                        : e.kind == EntryKind::kBrokenLink ? "#-VVV WARNING: Broken link not copied: "
                                                            : "#-VVV WARNING: Special file not copied: ";
  EmitLine(m.w, m.c, warning + LP, Outcome::kDisabled);
}

// Whether the job's target takes the source's names: not on the way back
// of a two-way sync, whose planning reads both sides.
bool RenamesTargets(const MaskComparison& m) {
  return m.mode != 'e' && m.w.options.sync == nullptr && !m.w.s.run.ReversePass;
}

// A target file that the source names in another case, on a file system
// that ignores case, is the same file: its line renames it to the
// source's case (ahead of any copy onto it), and it is compared as the
// source's twin. Null when the target is not such a file.
const DirEntry* RenameCaseTwin(MaskComparison& m, const DirEntry& e) {
  const DirEntry* twin = CaseTwin(m.f.right, e.name, false);
  if (twin == nullptr || !RenamesTargets(m) || !TargetIgnoresCase(m.w, m.f)) return nullptr;
  EmitLine(m.w, m.c, model::CaseRenameLine(twin->name, e.name), Outcome::kEnabled);
  return twin;
}

// The time comparison of a source file with its target (CompareFileDates).
int CompareWithTarget(MaskComparison& m, const DirEntry& e, const std::string& RP, size_t* target_cursor) {
  const DirEntry* target = FindEntry(m.w.s.fs, m.f.right, m.f.R, e.name, &m.scratch, target_cursor);
  // Found by the platform only, in another case than the listing's.
  if (target == &m.scratch && m.f.right.status == Listing::Status::kListed) {
    if (const DirEntry* twin = RenameCaseTwin(m, e); twin != nullptr) target = twin;
  }
  if (target != nullptr && target->kind == EntryKind::kDirectory) target = nullptr;
  return CompareFileDates(m.w, m.c, e, RP, target, m.w.job.IgnoreNTFSDaylight);
}

// Whether the job compares the contents of same-time files here.
bool ComparesContents(const MaskComparison& m) {
  const PairWalk& w = m.w;
  return w.job.CompareFileContent && !w.s.run.ReversePass && !w.job.NewFilesOnly && m.target_exists;
}

// Files of the same time and size compared by content when the job asks:
// 11 when the contents differ, else `b` as it was. The sums come from
// `ahead` (item `index` of the loop), read while earlier lines were written.
int CompareContents(MaskComparison& m, const DirEntry& e, const FilePaths& paths, int b, SumsAhead& ahead,
                    size_t index) {
  app::Session& s = m.w.s;
  const model::JobSettings& job = m.w.job;
  if (!job.CompareFileContent || b != 0 || s.run.ReversePass || e.size == 0 || job.NewFilesOnly) return b;
  const bool show = e.size > 4000000;
  if (show) {
    app::ShowWait(s, "Compare: " + e.name);
    s.host.SetStatus(0, paths.LP);
  }
  const PairSums::Result sums = ahead.Sum(s, index, paths.LP, paths.RP, e.size);
  if (sums.error == 0 && sums.differ) b = 11;
  if (sums.error != 0 && !s.run.BreakFlag) {
    ++s.run.Outcome.FileErrors;
    EmitLine(m.w, m.c, "#-ERROR VVV compare content: " + paths.RP, Outcome::kDisabled);
  }
  if (show) app::CloseWait(s);
  return b;
}

// Whether a source file's lines are written: its name is not excluded (nor
// a kept old version when restoring), its times could be compared, and it
// lies within the date and size ranges.
bool PassesFileFilters(const MaskComparison& m, const DirEntry& e, int b) {
  const PairWalk& w = m.w;
  const int64_t k = static_cast<int64_t>(e.size / 1024);
  if (w.exclude_files.Matches(e.name)) return false;
  if (m.mode == 'o' && e.name.find("@bak@", 1) != std::string::npos) return false;
  if ((m.mode == 'm' || m.mode == 'u') && !(b == 0 || b == 1 || b == 2 || b == 3 || b == 10 || b == 11)) {
    return false;
  }
  if (w.date_filter) {
    const int day = LocalDay(e.mtime_ns);
    if (day < w.date_from || day > w.date_to) return false;
  }
  return !(w.size_filter && !(k >= w.size_from_kb && k < w.size_to_kb));
}

// Erasing: the source file goes, with a warning first for a protected one.
void WriteEraseLines(MaskComparison& m, const DirEntry& e, const std::string& LP) {
  if ((e.attributes & kSpecialAttributes) != 0) {
    EmitLine(m.w, m.c, "#-VVV WARNING: Delete R.ONLY/SYS/HIDDEN: " + LP, Outcome::kDisabled);
  }
  EmitLine(m.w, m.c, (m.w.job.DelSource == 2 ? "*!##-SHRED SOURCE file\t >> " : "*!##-erase SOURCE file\t >> ") + LP,
           m.source_delete_state);
}

// Files of the same time that differ in size (10) or content (11): copied
// when old versions are kept, else written disabled with a warning by an
// update.
void WriteSameTimeLines(MaskComparison& m, const std::string& F, int b) {
  const model::JobSettings& job = m.w.job;
  if (job.NewFilesOnly) return;
  if (m.mode == 'u' && !job.KeepOldVersion && !job.KeepInNewDir) {
    if (job.CompareFileSize && !m.w.s.run.ReversePass && b == 10) {
      EmitLine(m.w, m.c, "#-VVV WARNING: size difference, same date: " + F, Outcome::kDisabled);
      EmitLine(m.w, m.c, "+^" + F + m.arrow + F, Outcome::kDisabled);
    }
    if (b == 11) {
      EmitLine(m.w, m.c, "#-VVV WARNING: content difference, same date: " + F, Outcome::kDisabled);
      EmitLine(m.w, m.c, "+\"" + F + m.arrow + F, Outcome::kDisabled);
    }
  } else if (b == 10) {
    EmitLine(m.w, m.c, "+^" + F + m.arrow + F, Outcome::kEnabled);
  } else if (b == 11) {
    EmitLine(m.w, m.c, "+\"" + F + m.arrow + F, Outcome::kEnabled);
  }
}

// The copy line of a source file by how its time compares; returns the
// state the copy got (kEnabled when the mode writes no copy line).
Outcome WriteCopyLine(MaskComparison& m, const std::string& F, int b) {
  if (b == 3) {
    EmitLine(m.w, m.c, "+-" + F + m.arrow, m.new_state);
    return m.new_state;
  }
  if (b == 1) {
    EmitLine(m.w, m.c, "+ " + F + m.arrow + F, m.refresh_state);
    return m.refresh_state;
  }
  if (m.mode == 'm') {
    EmitLine(m.w, m.c, "+*" + F + m.arrow + F, Outcome::kEnabled);
  } else if (m.mode == 'c' || m.mode == 'o') {
    EmitLine(m.w, m.c, (b == 2 ? "+*" : "+=") + F + m.arrow + F, m.refresh_state);
    return m.refresh_state;
  }
  return Outcome::kEnabled;
}

// The lines of one source file that passed the filters. A moved source
// file goes after its copy, never without one.
void WriteFileLines(MaskComparison& m, const DirEntry& e, int b, const std::string& LP) {
  if (m.w.options.sync != nullptr) {
    // A two-way sync may delete on either side: the files of both sides
    // are what its deletions are measured against.
    if (m.mask_number == 1) ++m.w.tally.target_files;
    if (PlanSyncedFile(m.w, m.c, e, b, m.arrow)) return;
  }
  if (m.mode == 'e') {
    WriteEraseLines(m, e, LP);
    return;
  }
  if ((b == 0 || b == 10 || b == 11) && (m.mode == 'm' || m.mode == 'o' || m.mode == 'u')) {
    WriteSameTimeLines(m, e.name, b);
    return;
  }
  if (WriteCopyLine(m, e.name, b) == Outcome::kNotWritten) return;
  if (m.w.job.DelSource == 1) {
    EmitLine(m.w, m.c, "*!## delete SRC (move)\t >> " + LP, m.source_delete_state);
  } else if (m.w.job.DelSource == 2) {
    EmitLine(m.w, m.c, "*!## SHRED SRC (move)\t >> " + LP, m.source_delete_state);
  }
}

// Whether a source file will probably have its contents compared: it is
// one the loop below looks at, and the listing holds a target file of its
// name and size whose time is within the tolerance (or an hour off). Only
// a guess to read its sums ahead: the loop decides.
bool LikelyContentPair(const MaskComparison& m, const QuestionRule& question, const DirEntry& e) {
  if (!InFileKinds(e, m.sys_hidden) || IsNeverCopied(e) || e.size == 0) return false;
  if (!m.all_names && !sys::MatchesWildcard(e.name, m.mask)) return false;
  if (question.Skips(e.name) || m.f.right.status != Listing::Status::kListed) return false;
  const auto [first, last] = m.f.right.EqualRange(e.name);
  for (size_t i = first; i < last; ++i) {
    const DirEntry& t = m.f.right.entries[i];
    if (t.name != e.name) continue;
    if (t.kind == EntryKind::kDirectory || t.size != e.size) return false;
    int64_t d = (e.mtime_ns - t.mtime_ns) / 1000000000;
    if (d < 0) d = -d;
    return d <= 8 || (m.w.job.IgnoreNTFSDaylight && d >= 3596 && d <= 3604);
  }
  return false;
}

// Whether a listing holds an entry of exactly this name.
bool HoldsName(const Listing& listing, std::string_view name) {
  if (listing.status != Listing::Status::kListed) return false;
  const auto [first, last] = listing.EqualRange(name);
  for (size_t i = first; i < last; ++i) {
    if (listing.entries[i].name == name) return true;
  }
  return false;
}

// Of source files whose names differ in case only, a target that ignores
// case keeps one: the one it holds already under that very name, else the
// first listed. True (an error line written) when `e` is another one.
bool LosesToCaseTwin(MaskComparison& m, const std::vector<DirEntry>& entries, size_t i, const std::string& LP) {
  const DirEntry& e = entries[i];
  const bool before = i > 0 && sys::EqualsNoCase(entries[i - 1].name, e.name);
  const bool after = i + 1 < entries.size() && sys::EqualsNoCase(entries[i + 1].name, e.name);
  if ((!before && !after) || !TargetIgnoresCase(m.w, m.f)) return false;
  const auto [first, last] = m.f.left.EqualRange(e.name);
  const DirEntry* keeper = nullptr;
  for (size_t k = first; k < last && keeper == nullptr; ++k) {
    const DirEntry& t = entries[k];
    if (!InFileKinds(t, m.sys_hidden) || IsNeverCopied(t)) continue;
    if (HoldsName(m.f.right, t.name)) keeper = &t;
  }
  for (size_t k = first; k < last && keeper == nullptr; ++k) {
    if (InFileKinds(entries[k], m.sys_hidden) && !IsNeverCopied(entries[k])) keeper = &entries[k];
  }
  if (keeper == nullptr || keeper == &e) return false;
  ++m.w.s.run.Outcome.FileErrors;
  EmitLine(m.w, m.c,
           "#-ERROR VVV - the target file system ignores case: " + m.f.L + "\\" + keeper->name + " and " + LP +
               " cannot both be kept",
           Outcome::kDisabled);
  return true;
}

// The source files the mask takes, each compared with its target.
void CompareSourceFiles(MaskComparison& m) {
  const QuestionRule question(m.mask);
  FilePaths paths(m.f.L, m.f.R);
  size_t target_cursor = 0;
  const std::vector<DirEntry>& entries = m.f.left.entries;
  SumsAhead ahead(m.w.sums, ComparesContents(m) ? entries.size() : 0,
                  [&m, &question, &entries](size_t i, std::string* left, std::string* right, uint64_t* size) {
                    if (!LikelyContentPair(m, question, entries[i])) return false;
                    *left = m.f.L + "\\" + entries[i].name;
                    *right = m.f.R + "\\" + entries[i].name;
                    *size = entries[i].size;
                    return true;
                  });
  for (size_t i = 0; i < entries.size(); ++i) {
    const DirEntry& e = entries[i];
    if (m.w.s.run.BreakFlag) break;
    if (!InFileKinds(e, m.sys_hidden)) continue;
    if (!m.all_names && !sys::MatchesWildcard(e.name, m.mask)) continue;
    if (question.Skips(e.name)) continue;
    paths.SetName(e.name);
    if (IsNeverCopied(e)) {
      WarnNeverCopied(m, e, paths.LP);
      continue;
    }
    if (LosesToCaseTwin(m, entries, i, paths.LP)) continue;
    int b = 3;
    if (m.target_exists) b = CompareWithTarget(m, e, paths.RP, &target_cursor);
    b = CompareContents(m, e, paths, b, ahead, i);
    if (!PassesFileFilters(m, e, b)) continue;
    m.c.current_size = e.size;
    WriteFileLines(m, e, b, paths.LP);
  }
}

// A new folder that receives no file: its line goes for every mask after
// the first; for the first, a mirror keeps it, other modes keep it enabled,
// disabled or drop it (with its label) as MakeEmptyDirs says.
void DropUnusedNewFolder(MaskComparison& m) {
  if (m.c.NewFolderLine == -1) return;
  app::Session& s = m.w.s;
  const size_t index = static_cast<size_t>(m.c.NewFolderLine);
  if (m.mask_number > 1) {
    s.todo.Erase(index);
  } else if (m.mode != 'm') {
    if (m.w.job.MakeEmptyDirs == 0) {
      s.todo[index].State = model::kDisabled;
    } else if (m.w.job.MakeEmptyDirs == 2) {
      s.todo.Erase(index);
      if (index > 0 && s.todo[index - 1].Text.rfind("=[", 0) == 0) s.todo.Erase(index - 1);
    }
  }
}

}  // namespace

void CompareFolder(PairWalk& w, FolderScan& f, std::string_view mask, int mask_number) {
  MaskComparison m(w, f, mask, mask_number);
  CheckTargetFolder(m);
  if (m.mode == 'm' && m.target_exists) {
    ListSurplusTargetFiles(m);
    if (w.job.IncludeSubdirs && mask_number == 1) ListSurplusTargetFolders(m);
  }
  CompareSourceFiles(m);
  DropUnusedNewFolder(m);
}

}  // namespace korvu::preview
