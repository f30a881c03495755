/*
 * Reads a backup folder's stored versions into per-file histories and turns them into a restore
 * preview for a chosen moment. ReadBackupHistory drives HistoryReader over the tree: files renamed
 * with "@bak@" and a stamp fold into their original name, "@bak@" stamp folders give versions
 * ending at their stamp, and top-level stamp folders are held back as dated copies and read
 * afterwards, oldest first. The histories are then sorted and clipped by OrderVersions and
 * re-dated by DateRenamedFiles. PreviewRestoreAsOf picks each file's version with VersionAt and
 * lets FolderWriter append the lines folder by folder.
 */
#include "preview/as_of.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <unordered_map>

#include "app/dialogs.h"
#include "app/report.h"
#include "preview/preview.h"
#include "sys/paths.h"
#include "sys/locale_format.h"
#include "sys/utf.h"

namespace korvu::preview {
namespace {

// Used both as the name of old-versions folders and as the marker inside renamed file names.
constexpr std::string_view kOldVersions = "@bak@";
// Stamps are whole seconds (time_t); version times are nanoseconds.
constexpr int64_t kNsPerSecond = 1'000'000'000;

// Adds a backslash only when the folder lacks one: "C:\b" and "C:\b\" both join "x" to "C:\b\x".
// An empty rest gives the folder itself, with no backslash added.
std::string Join(std::string_view folder, std::string_view rest) {
  if (rest.empty()) return std::string(folder);
  std::string path(folder);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += rest;
  return path;
}

bool AllDigits(std::string_view text) {
  // Empty text is rejected, so a missing stamp part fails.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers pass at most four checked digits, so the value stays at or below 9999.
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A stamp folder's name: "[" + stamp + "]".
bool ParseStampFolder(std::string_view name, std::time_t* at) {
  // "[]" is rejected by the size test; "[2021-05-06]" parses "2021-05-06".
  return name.size() > 2 && name.front() == '[' && name.back() == ']' &&
         ParseVersionStamp(name.substr(1, name.size() - 2), at);
}

// "report@bak@2021-03-04_05-06-08.doc" -> "report.doc". False when the name
// holds no "@bak@" after its first character followed by a stamp.
bool OriginalName(std::string_view name, std::string* original) {
  // Searching from index 1 means a name beginning with the marker keeps its name.
  const size_t at = name.find(kOldVersions, 1);
  if (at == std::string_view::npos) return false;
  const size_t stamp_at = at + kOldVersions.size();
  size_t end = stamp_at;
  while (end < name.size() && ((name[end] >= '0' && name[end] <= '9') || name[end] == '-' || name[end] == '_')) ++end;
  std::time_t ignored;
  // The stamp's time is not kept; the version is dated by its modification time in AddFile.
  if (!ParseVersionStamp(name.substr(stamp_at, end - stamp_at), &ignored)) return false;
  *original = std::string(name.substr(0, at)) + std::string(name.substr(end));
  return true;
}

// Collects versions by relative path while the folders are read.
class HistoryReader {
 public:
  // Holds a reference to `fs`, which must outlive the reader.
  explicit HistoryReader(sys::Fs& fs) : fs_(fs) {}

  // Reads `dir` (shown below the backup as `rel`, "" or "sub\"); versions
  // found get `until` as their end. `top` = the backup folder itself, where
  // stamp folders are dated copies.
  void ReadFolder(const std::string& dir, const std::string& rel, int64_t until, bool top, BackupHistory* out) {
    std::vector<sys::DirEntry> entries;
    if (fs_.ListDir(dir, &entries) != 0) {
      // A folder that cannot be listed is named and skipped; the rest of the tree is still read.
      out->unreadable.push_back(dir);
      return;
    }
    for (const sys::DirEntry& e : entries) {
      const std::string path = Join(dir, e.name);
      if (!e.IsDirectory()) {
        // Entries that are neither files nor folders are ignored.
        if (e.kind == sys::EntryKind::kFile) AddFile(path, rel, e, until);
        continue;
      }
      std::time_t stamp;
      if (e.name == kOldVersions) {
        ReadOldVersions(path, rel, out);
      } else if (top && ParseStampFolder(e.name, &stamp)) {
        snapshots_.push_back({path, stamp});
      } else {
        ReadFolder(path, rel + e.name + "\\", until, false, out);
      }
    }
  }

  // Dated copies: each holds the whole source as it was at its stamp, so a
  // version ends at the next copy that holds another version or none.
  void ReadSnapshots(BackupHistory* out) {
    std::stable_sort(snapshots_.begin(), snapshots_.end(),
                     [](const Snapshot& a, const Snapshot& b) { return a.stamp < b.stamp; });
    for (const Snapshot& snapshot : snapshots_) {
      const int64_t stamp_ns = snapshot.stamp * kNsPerSecond;
      // seen_ must be cleared per copy, or files of older copies would count as present.
      seen_.clear();
      in_snapshot_ = true;
      ReadFolder(snapshot.path, "", kStillCurrent, false, out);
      in_snapshot_ = false;
      EndVersionsMissingFrom(stamp_ns);
    }
  }

  // Moves files_ out; call it last, after ReadSnapshots.
  std::vector<FileHistory> TakeFiles() { return std::move(files_); }

 private:
  struct Snapshot {
    std::string path;
    std::time_t stamp;
  };

  // Only stamp-named subfolders count. Loose files and other folders directly inside "@bak@" are
  // skipped. `rel` is kept, so "sub\@bak@\[d]\report.doc" belongs to "sub\report.doc".
  void ReadOldVersions(const std::string& dir, const std::string& rel, BackupHistory* out) {
    std::vector<sys::DirEntry> entries;
    if (fs_.ListDir(dir, &entries) != 0) {
      out->unreadable.push_back(dir);
      return;
    }
    for (const sys::DirEntry& e : entries) {
      std::time_t stamp;
      if (e.IsDirectory() && ParseStampFolder(e.name, &stamp)) {
        // The stamp names the run that replaced or deleted these versions, so it becomes their
        // end.
        ReadFolder(Join(dir, e.name), rel, stamp * kNsPerSecond, false, out);
      }
    }
  }

  // A version starts at its modification time (from_ns and mtime_ns alike); DateRenamedFiles may
  // later move the start.
  void AddFile(const std::string& path, const std::string& rel, const sys::DirEntry& e, int64_t until) {
    std::string name = e.name;
    std::string original;
    if (OriginalName(name, &original)) name = original;
    FileHistory& file = History(rel + name);
    // History returns a reference into files_, so the pointer difference is the file's index.
    const size_t index = static_cast<size_t>(&file - files_.data());
    if (in_snapshot_) {
      seen_.insert(index);
      in_snapshots_.insert(index);
      if (IsSameAsLast(file, e)) return;
    }
    file.versions.push_back({path, e.size, e.mtime_ns, e.mtime_ns, until});
  }

  // In a dated copy, a file as the previous copy held it is the same version.
  static bool IsSameAsLast(const FileHistory& file, const sys::DirEntry& e) {
    // The last version must still be open. A file that vanished from one copy and came back in a
    // later one gets a new version.
    return !file.versions.empty() && file.versions.back().size == e.size &&
           file.versions.back().mtime_ns == e.mtime_ns && file.versions.back().until_ns == kStillCurrent;
  }

  void EndVersionsMissingFrom(int64_t stamp_ns) {
    // Only files met in some dated copy are checked, so versions found outside the copies are
    // never ended here.
    for (size_t i : in_snapshots_) {
      if (seen_.count(i) || files_[i].versions.empty()) continue;
      StoredVersion& last = files_[i].versions.back();
      if (last.until_ns == kStillCurrent) last.until_ns = stamp_ns;
    }
  }

  FileHistory& History(const std::string& rel) {
    // The current size is the index a new entry will take; std::string keys are case-sensitive, so
    // "A.doc" and "a.doc" get separate histories.
    auto [it, added] = index_.emplace(rel, files_.size());
    if (added) files_.push_back({rel, {}});
    return files_[it->second];
  }

  sys::Fs& fs_;
  std::vector<FileHistory> files_;
  std::unordered_map<std::string, size_t> index_;
  std::vector<Snapshot> snapshots_;
  bool in_snapshot_ = false;
  std::set<size_t> seen_;          // files met in the dated copy being read
  std::set<size_t> in_snapshots_;  // files met in any dated copy
};

// Oldest first; each version ends at the latest when the next one began.
void OrderVersions(FileHistory& file) {
  // A stable sort keeps reading order among versions with equal start times.
  std::stable_sort(file.versions.begin(), file.versions.end(),
                   [](const StoredVersion& a, const StoredVersion& b) { return a.from_ns < b.from_ns; });
  for (size_t i = 0; i + 1 < file.versions.size(); ++i) {
    StoredVersion& v = file.versions[i];
    const int64_t next = file.versions[i + 1].from_ns;
    // An end is only shortened, never extended. Example: v0 from 100 with an open end, v1 from
    // 200: v0 ends at 200. Equal starts leave the end as it was.
    if (next > v.from_ns) v.until_ns = std::min(v.until_ns, next);
  }
}

bool SameContent(sys::Fs& fs, const std::string& a, const std::string& b) {
  std::unique_ptr<sys::File> fa, fb;
  // A file that cannot be opened or read counts as different content.
  if (fs.OpenRead(a, &fa) != 0 || fs.OpenRead(b, &fb) != 0) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    size_t na = 0, nb = 0;
    if (fa->Read(ba.data(), ba.size(), &na) != 0 || fb->Read(bb.data(), bb.size(), &nb) != 0) return false;
    // Chunks must match in length too; both files are done when both reads return 0 bytes.
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    if (na == 0) return true;
  }
}

// A file renamed between two runs keeps its date, so by its date alone it
// would seem to have existed under its new name all along. When its first
// version is the same file (size, date and content) as one that another
// name lost in a run (moved into an old-versions folder), it arrived under
// the new name in that run.
void DateRenamedFiles(sys::Fs& fs, std::vector<FileHistory>& files) {
  // Only ended versions can be the one a rename lost; the key is (size, modification time).
  std::multimap<std::pair<uint64_t, int64_t>, const StoredVersion*> ended;  // (size, date) -> version
  for (const FileHistory& f : files) {
    for (const StoredVersion& v : f.versions) {
      if (v.until_ns != kStillCurrent) ended.emplace(std::make_pair(v.size, v.mtime_ns), &v);
    }
  }
  for (FileHistory& f : files) {
    if (f.versions.empty()) continue;
    StoredVersion& first = f.versions.front();
    const auto [begin, end] = ended.equal_range({first.size, first.mtime_ns});
    for (auto it = begin; it != end; ++it) {
      const StoredVersion& lost = *it->second;
      // The lost version must have ended strictly inside the first version's span. Example: mtime
      // m, old name ended at run T, new name open from m: m < T < end, so from_ns becomes T.
      if (&lost == &first || lost.until_ns <= first.from_ns || lost.until_ns >= first.until_ns) continue;
      // Contents are compared only for key matches; the first match wins.
      if (!SameContent(fs, first.path, lost.path)) continue;
      first.from_ns = lost.until_ns;
      break;
    }
  }
}

std::string FormatTime(int64_t ns) {
  // Nanoseconds are truncated to whole seconds and shown in local time.
  return sys::FormatDateTime("yyyy-mm-dd hh:nn:ss", sys::LocalTime(static_cast<std::time_t>(ns / kNsPerSecond)));
}

std::string FolderOfRel(std::string_view rel) {
  // "sub\x\a.doc" gives folder "sub\x" and name "a.doc"; a top-level file gives "" and its whole
  // rel.
  const size_t cut = rel.rfind('\\');
  return cut == std::string_view::npos ? std::string() : std::string(rel.substr(0, cut));
}

std::string NameOfRel(std::string_view rel) {
  const size_t cut = rel.rfind('\\');
  return std::string(cut == std::string_view::npos ? rel : rel.substr(cut + 1));
}

// Files grouped by folder, folders and names in listing order.
std::vector<const FileHistory*> InFolderOrder(const BackupHistory& history) {
  std::vector<const FileHistory*> files;
  for (const FileHistory& f : history.files) files.push_back(&f);
  // Folders are compared without case, then names; ties keep reading order.
  std::stable_sort(files.begin(), files.end(), [](const FileHistory* a, const FileHistory* b) {
    const int folder = sys::CompareNoCase(FolderOfRel(a->rel), FolderOfRel(b->rel));
    if (folder != 0) return folder < 0;
    return sys::CompareNoCase(NameOfRel(a->rel), NameOfRel(b->rel)) < 0;
  });
  return files;
}

bool FolderHasEntries(sys::Fs& fs, std::string_view folder) {
  std::vector<sys::DirEntry> entries;
  // A folder that cannot be listed or does not exist counts as empty.
  return fs.ListDir(folder, &entries) == 0 && !entries.empty();
}

bool FolderExists(sys::Fs& fs, std::string_view folder) {
  sys::DirEntry e;
  return fs.Stat(folder, &e) == 0 && e.IsDirectory();
}

void AddLine(app::Session& s, std::string text, uint8_t state) {
  // AddTodoLine returns the new line's index, which is used to set its state.
  const size_t index = app::AddTodoLine(s, std::move(text));
  s.todo[index].State = state;
}

// Writes one folder's lines: label, create line, and per file the version
// it takes and its copy line, or that it is not restored.
struct FolderWriter {
  app::Session& s;
  std::string_view backup;
  std::string_view target;
  int64_t at_ns;
  std::string folder;  // current folder below both roots
  // Needed because the top folder's rel is "", the same as the initial `folder`.
  bool open = false;
  int restored = 0;
  int missing = 0;

  void Write(const FileHistory& file) {
    const std::string rel_folder = FolderOfRel(file.rel);
    // Relies on InFolderOrder grouping; a folder met again later would get its label and create
    // lines a second time.
    if (!open || rel_folder != folder) OpenFolder(rel_folder);
    const std::string name = NameOfRel(file.rel);
    const StoredVersion* v = VersionAt(file, at_ns);
    if (v == nullptr) {
      AddLine(s, "# not restored, did not exist then: " + name, model::kDisabled);
      ++missing;
      return;
    }
    // Disabled information line: the file's current path in the backup, then the version it takes.
    AddLine(s, "# version of " + FormatTime(v->mtime_ns) + ": " + Join(backup, file.rel) + " <- " + v->path,
            model::kDisabled);
    // The copy line writes the version under the file's own name in the label's target folder.
    AddLine(s, "+=" + LeftField(*v) + "\t >> " + name, model::kEnabled);
    ++restored;
    ++s.run.PlannedFiles;
    s.run.PlannedBytes += static_cast<int64_t>(v->size);
  }

  void OpenFolder(const std::string& rel_folder) {
    folder = rel_folder;
    open = true;
    const std::string left = Join(backup, folder);
    const std::string right = Join(target, folder);
    AddLine(s, "=[" + left + "\t >> " + right, model::kEnabled);
    // Checked at preview time, so the create line appears only when the target folder does not yet
    // exist.
    if (!FolderExists(s.fs, right)) AddLine(s, "[-" + left + "\t >> " + right, model::kEnabled);
  }

  // The version's name when it lies in the label's folder, else its path.
  std::string LeftField(const StoredVersion& v) const {
    // Example: backup "D:\B", folder "sub", "D:\B\sub\report@bak@2021-03-04_05-06-08.doc" gives
    // just the file name; "D:\B\sub\@bak@\[d]\report.doc" keeps its full path.
    const std::string prefix = Join(backup, folder) + "\\";
    if (v.path.size() > prefix.size() && v.path.compare(0, prefix.size(), prefix) == 0 &&
        v.path.find('\\', prefix.size()) == std::string::npos) {
      return v.path.substr(prefix.size());
    }
    return v.path;
  }
};

bool TargetMayBeWritten(app::Session& s, std::string_view target) {
  // No question is asked for a target that is empty, missing or unlistable.
  if (!FolderHasEntries(s.fs, target)) return true;
  const std::string question = "The folder is not empty: " + std::string(target) +
                               "\r\n\r\nRestored files replace files of the same name there. Restore into it ?";
  return app::QuestionBox(s, question, app::Buttons::kYesNo, app::Icon::kQuestion) == app::Answer::kYes;
}

}  // namespace

bool ParseVersionStamp(std::string_view text, std::time_t* at) {
  // yyyy-mm-dd_hh-nn-ss: digits at these places, separators between.
  static constexpr size_t kLengths[] = {4, 7, 10, 13, 16, 19};
  // Lengths 4 to 19 are "yyyy", "-mm", "-dd", "_hh", "-nn", "-ss" added in turn; any other length
  // fails.
  if (std::find(std::begin(kLengths), std::end(kLengths), text.size()) == std::end(kLengths)) return false;
  // Parts left out default to January 1st, 00:00:00, so "2021-05" is 2021-05-01 00:00:00.
  int parts[6] = {0, 1, 1, 0, 0, 0};
  for (size_t i = 0, at_char = 0; at_char < text.size(); ++i) {
    const size_t width = i == 0 ? 4 : 2;
    if (i > 0) {
      const char separator = text[at_char];
      // The fourth part (the hour) is introduced by '_'; the others by '-'.
      if (separator != (i == 3 ? '_' : '-')) return false;
      ++at_char;
    }
    const std::string_view digits = text.substr(at_char, width);
    if (digits.size() != width || !AllDigits(digits)) return false;
    parts[i] = Number(digits);
    at_char += width;
  }
  // Days up to 31 pass for any month; impossible dates are caught after mktime.
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31 || parts[3] > 23 || parts[4] > 59 ||
      parts[5] > 59) {
    return false;
  }
  std::tm local{};
  local.tm_year = parts[0] - 1900;
  local.tm_mon = parts[1] - 1;
  local.tm_mday = parts[2];
  local.tm_hour = parts[3];
  local.tm_min = parts[4];
  local.tm_sec = parts[5];
  // Lets mktime decide whether daylight saving time applies.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  // mktime normalizes "2021-02-30" to March 2nd; the changed day of month rejects it.
  if (t == static_cast<std::time_t>(-1) || local.tm_mday != parts[2]) return false;
  *at = t;
  return true;
}

bool ParseAsOfTime(std::string_view text, std::time_t* at) {
  // "YYYY-MM-DD[ HH:MM[:SS]]" -> the stamp form read above.
  if (text.size() != 10 && text.size() != 16 && text.size() != 19) return false;
  std::string stamp(text);
  if (stamp.size() > 10) {
    // 'T' is accepted as well as a blank. The digits themselves are checked by ParseVersionStamp.
    if (stamp[10] != ' ' && stamp[10] != 'T') return false;
    if (stamp[13] != ':' || (stamp.size() == 19 && stamp[16] != ':')) return false;
    // "2021-05-06 07:08" becomes "2021-05-06_07-08".
    stamp[10] = '_';
    stamp[13] = '-';
    if (stamp.size() == 19) stamp[16] = '-';
  }
  return ParseVersionStamp(stamp, at);
}

bool ReadBackupHistory(sys::Fs& fs, std::string_view backup, BackupHistory* out) {
  *out = {};
  // Tests the top folder alone, so its failure returns false instead of landing in `unreadable`.
  std::vector<sys::DirEntry> probe;
  if (fs.ListDir(backup, &probe) != 0) return false;
  HistoryReader reader(fs);
  reader.ReadFolder(std::string(backup), "", kStillCurrent, /*top=*/true, out);
  reader.ReadSnapshots(out);
  out->files = reader.TakeFiles();
  // Ordering clips the ends that DateRenamedFiles then compares against, so it must run first.
  for (FileHistory& f : out->files) OrderVersions(f);
  DateRenamedFiles(fs, out->files);
  return true;
}

const StoredVersion* VersionAt(const FileHistory& file, int64_t at_ns) {
  const StoredVersion* current = nullptr;
  for (const StoredVersion& v : file.versions) {
    // Interval is [from, until); among overlapping versions the latest start wins, later ones in
    // the vector on ties.
    if (v.from_ns <= at_ns && at_ns < v.until_ns && (current == nullptr || v.from_ns >= current->from_ns)) {
      current = &v;
    }
  }
  return current;
}

std::vector<int64_t> ChangeMoments(const BackupHistory& history) {
  std::vector<int64_t> moments;
  for (const FileHistory& f : history.files) {
    for (const StoredVersion& v : f.versions) {
      moments.push_back(v.from_ns);
      // Open ends are left out, so kStillCurrent never appears.
      if (v.until_ns != kStillCurrent) moments.push_back(v.until_ns);
    }
  }
  std::sort(moments.begin(), moments.end());
  moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
  return moments;
}

void PreviewRestoreAsOf(app::Session& s, std::string_view backup, std::string_view target, std::time_t at) {
  // The last nanosecond of the asked second: at = 1000 s gives 1000999999999 ns, so versions dated
  // within that second count.
  const int64_t at_ns = static_cast<int64_t>(at) * kNsPerSecond + (kNsPerSecond - 1);
  const std::string when = FormatTime(static_cast<int64_t>(at) * kNsPerSecond);
  app::AddTodoLine(s, "# == Restore as of " + when + " - " + std::string(backup) + " >> " + std::string(target) + " ==");
  BackupHistory history;
  if (!ReadBackupHistory(s.fs, backup, &history)) {
    app::AddTodoLine(s, "#-SKIPPED: Backup folder cannot be read: " + std::string(backup));
    // Counted as skipped; the target question is not asked.
    ++s.run.Outcome.JobsSkipped;
    return;
  }
  ++s.run.Outcome.JobsRun;
  // Folders that could not be listed are reported, but the plan still covers everything read.
  for (const std::string& folder : history.unreadable) {
    app::AddTodoLine(s, "#-ERROR: Folder could not be read: " + folder);
    ++s.run.Outcome.UnlistedFolders;
  }
  if (!TargetMayBeWritten(s, target)) {
    app::AddTodoLine(s, "#-SKIPPED: Restore target is not empty: " + std::string(target));
    ++s.run.Outcome.JobsSkipped;
    // Declining also sets BreakFlag to stop the run.
    s.run.BreakFlag = true;
    return;
  }
  // Aggregate order: session, backup, target, moment, folder, open, restored, missing.
  FolderWriter writer{s, backup, target, at_ns, {}, false, 0, 0};
  for (const FileHistory* file : InFolderOrder(history)) writer.Write(*file);
  app::AddTodoLine(s, "# as of " + when + ": " + std::to_string(writer.restored) + " file(s) to restore, " +
                          std::to_string(writer.missing) + " did not exist then");
}

std::string DefaultAsOfFolder(std::string_view original, std::time_t at) {
  // Minutes only, with '-' between hour and minute: "Thesis as of 2026-12-08 18-00".
  return sys::RemoveTrailingBackslash(original) + " as of " +
         sys::FormatDateTime("yyyy-mm-dd hh-nn", sys::LocalTime(at));
}

void RunRestoreAsOfPreview(app::Session& s, std::string_view backup, std::string_view target, std::time_t at) {
  // The manual-preview setup comes first, then the busy state and break button, so the lines land
  // in a cleared list before the summary.
  StartManualPreview(s, s.job);
  s.run.Busy = true;
  s.host.SetBreakButtonVisible(true);
  PreviewRestoreAsOf(s, backup, target, at);
  ShowSummary(s, /*manual=*/true);
}

}  // namespace korvu::preview
