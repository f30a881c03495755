// The state a two-way sync leaves: noted at the preview, recorded when a
// run carried the job's lines out to the end.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/report.h"
#include "model/temp_names.h"
#include "preview/sync_plan.h"
#include "sys/paths.h"

namespace korvu::preview {
namespace {

using sys::DirEntry;

constexpr int64_t kAlikeNs = 5'000'000'000;  // times within 5 s are alike, as the date rules say

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A job's header line (not the header of the sync's pass back, nor the
// execute's closing line).
bool IsJobHeader(std::string_view text) {
  return StartsWith(text, "# == ") && !StartsWith(text, "# == <") && !StartsWith(text, "# == EXEC");
}

std::string Join(const std::string& rel, std::string_view name) {
  return rel.empty() ? std::string(name) : rel + "\\" + std::string(name);
}

bool Alike(const DirEntry& a, const DirEntry& b) {
  if (a.kind != sys::EntryKind::kFile || b.kind != sys::EntryKind::kFile || a.size != b.size) return false;
  const int64_t d = a.mtime_ns - b.mtime_ns;
  return d >= -kAlikeNs && d <= kAlikeNs;
}

bool ByName(const DirEntry& a, const DirEntry& b) { return a.name < b.name; }

// What one scan of the pair found.
struct PairScan {
  sys::Fs& fs;
  bool subdirs;
  app::SyncState alike;               // files both sides hold alike
  std::vector<std::string> seen;      // other files that one side or both hold
  std::vector<std::string> unknown;   // folders whose files were not looked at
};

// Lists a folder; false when it exists but cannot be read.
bool ListFolder(sys::Fs& fs, const std::string& folder, std::vector<DirEntry>* entries) {
  const sys::Error err = fs.ListDir(folder, entries);
  if (err == ENOENT || err == ENOTDIR) entries->clear();
  if (err != 0 && err != ENOENT && err != ENOTDIR) return false;
  std::sort(entries->begin(), entries->end(), ByName);
  return true;
}

void ScanFolder(PairScan& p, const std::string& left, const std::string& right, const std::string& rel);

// An unfinished copy of this program's is no file of the pair's.
bool IsPendingCopyOnEitherSide(PairScan& p, const std::string& left, const std::string& right, const DirEntry* a,
                               const DirEntry* b) {
  const std::string& name = a != nullptr ? a->name : b->name;
  if (!model::IsCopyTempName(name)) return false;
  return (a != nullptr && !a->IsDirectory() && sys::IsPendingCopy(p.fs, left + "\\" + name)) ||
         (b != nullptr && !b->IsDirectory() && sys::IsPendingCopy(p.fs, right + "\\" + name));
}

// One name of the folder pair: a file on each side, or folders.
void ScanName(PairScan& p, const std::string& left, const std::string& right, const std::string& rel,
              const DirEntry* a, const DirEntry* b) {
  const std::string& name = a != nullptr ? a->name : b->name;
  if (IsPendingCopyOnEitherSide(p, left, right, a, b)) return;
  const bool a_dir = a != nullptr && a->IsDirectory();
  const bool b_dir = b != nullptr && b->IsDirectory();
  if (a_dir || b_dir) {
    // A folder on one side only is read too: what it holds is there, what
    // it lacks is gone.
    const bool walk =
        p.subdirs && !(a_dir && a->is_link) && !(b_dir && b->is_link) && name != "@bak@";
    if (walk) {
      ScanFolder(p, left + "\\" + name, right + "\\" + name, Join(rel, name));
    } else {
      p.unknown.push_back(Join(rel, name));
    }
    if (a_dir == b_dir) return;
  }
  const DirEntry* fa = a_dir ? nullptr : a;
  const DirEntry* fb = b_dir ? nullptr : b;
  if (fa != nullptr && fb != nullptr && Alike(*fa, *fb)) {
    (void)p.alike.Add(Join(rel, name), fa->size, fa->mtime_ns, fb->mtime_ns);  // a full buffer records less
  } else {
    p.seen.push_back(Join(rel, name));
  }
}

void ScanFolder(PairScan& p, const std::string& left, const std::string& right, const std::string& rel) {
  std::vector<DirEntry> a;
  std::vector<DirEntry> b;
  if (!ListFolder(p.fs, left, &a) || !ListFolder(p.fs, right, &b)) {
    p.unknown.push_back(rel);
    return;
  }
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].name < b[j].name)) {
      ScanName(p, left, right, rel, &a[i++], nullptr);
    } else if (i == a.size() || b[j].name < a[i].name) {
      ScanName(p, left, right, rel, nullptr, &b[j++]);
    } else {
      ScanName(p, left, right, rel, &a[i++], &b[j++]);
    }
  }
}

// Whether a folder above `path` is one of `folders` (sorted; "" is the
// top folder).
bool UnderAny(std::string_view path, const std::vector<std::string>& folders) {
  const auto has = [&](std::string_view folder) {
    return std::binary_search(folders.begin(), folders.end(), folder,
                              [](std::string_view x, std::string_view y) { return x < y; });
  };
  if (folders.empty()) return false;
  if (has("")) return true;
  for (size_t slash = path.find('\\'); slash != std::string_view::npos; slash = path.find('\\', slash + 1)) {
    if (has(path.substr(0, slash))) return true;
  }
  return false;
}

// The pending sync jobs whose header line lies in the lines the run went
// through: the header above its first line, and every one below.
std::vector<size_t> JobsOfRun(const app::Session& s, size_t first_line) {
  std::vector<std::string_view> headers;
  const size_t lines = s.todo.size();
  for (size_t j = std::min(first_line + 1, lines); j-- > 0;) {
    if (IsJobHeader(s.todo[j].Text)) {
      headers.push_back(s.todo[j].Text);
      break;
    }
  }
  for (size_t j = first_line + 1; j < lines; ++j) {
    if (IsJobHeader(s.todo[j].Text)) headers.push_back(s.todo[j].Text);
  }
  std::vector<size_t> jobs;
  const std::vector<app::PendingSync>& pending = s.run.PendingSyncs;
  for (size_t k = 0; k < pending.size(); ++k) {
    if (std::find(headers.begin(), headers.end(), pending[k].header) != headers.end()) jobs.push_back(k);
  }
  return jobs;
}

// Scans the pair of a finished job and saves what it found.
void RecordPair(app::Session& s, const app::PendingSync& job) {
  const std::string folder = app::SyncStateFolder(s.drives);
  if (folder.empty()) return;
  app::SyncState last;
  // Without a usable last state only what the folders hold alike is kept.
  (void)app::LoadSyncState(s.fs, folder, job.left, job.right, &last);
  const app::SyncState now = ScanSyncedPair(s.fs, job.left, job.right, job.subdirs, last);
  if (const sys::Error err = app::SaveSyncState(s.fs, folder, job.left, job.right, now); err != 0) {
    app::AddReportLine(s, "#-WARNING: Sync state not saved (" + std::string(std::strerror(err)) + "): " + folder +
                              "\\" + app::SyncStateFileName(job.left, job.right));
    ++s.run.Outcome.Warnings;
  }
}

}  // namespace

app::SyncState ScanSyncedPair(sys::Fs& fs, const std::string& left, const std::string& right, bool subdirs,
                              const app::SyncState& last) {
  PairScan p{fs, subdirs, {}, {}, {}};
  p.alike.Reserve(last.size() + 1024, 0);
  ScanFolder(p, left, right, "");
  p.alike.Finish();
  std::sort(p.seen.begin(), p.seen.end());
  std::sort(p.unknown.begin(), p.unknown.end());
  // What was not done stays to do: the last record of a file that is not
  // alike on both sides now, where a side still holds it or was not read.
  std::vector<size_t> kept;
  for (size_t i = 0; i < last.size(); ++i) {
    const app::SyncRecord r = last.At(i);
    app::SyncRecord found;
    if (p.alike.Find(r.path, &found)) continue;
    const bool seen = std::binary_search(p.seen.begin(), p.seen.end(), r.path,
                                         [](std::string_view x, std::string_view y) { return x < y; });
    if (seen || UnderAny(r.path, p.unknown)) kept.push_back(i);
  }
  app::SyncState now = std::move(p.alike);
  for (const size_t i : kept) {
    const app::SyncRecord r = last.At(i);
    (void)now.Add(r.path, r.size, r.left_mtime_ns, r.right_mtime_ns);
  }
  now.Finish();
  return now;
}

void NoteSyncJob(app::Session& s, const model::JobSettings& job, std::string_view left, std::string_view right) {
  std::string header;
  for (size_t j = s.todo.size(); j-- > 0;) {
    if (IsJobHeader(s.todo[j].Text)) {
      header = s.todo[j].Text;
      break;
    }
  }
  std::vector<app::PendingSync>& pending = s.run.PendingSyncs;
  std::erase_if(pending, [&](const app::PendingSync& p) { return p.header == header; });
  pending.push_back(app::PendingSync{header, sys::RemoveTrailingBackslash(left), sys::RemoveTrailingBackslash(right),
                                     job.IncludeSubdirs});
}

void RecordSyncStates(app::Session& s, size_t first_line, bool completed) {
  if (!completed || s.run.PendingSyncs.empty()) return;
  const std::vector<size_t> jobs = JobsOfRun(s, first_line);
  for (const size_t k : jobs) RecordPair(s, s.run.PendingSyncs[k]);
  for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
    s.run.PendingSyncs.erase(s.run.PendingSyncs.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

}  // namespace korvu::preview
