/*
 * Builds the names under which old versions are kept, and moves files or folders there before they
 * are overwritten or removed. VersionDatePattern maps a marker character to a date format.
 * KeptVersionName uses that format with the file's own modification time for a rename in place.
 * MoveToOldVersionsDir uses it with the job start time for a move into the dated folder that
 * OldVersionsPath builds. Both movers write each outcome to the report and return a bool for the
 * caller to judge.
 */
#include "execute/old_versions.h"

#include "app/report.h"
#include "execute/copy.h"
#include "execute/delete.h"
#include "execute/dos_time.h"
#include "sys/locale_format.h"
#include "sys/paths.h"

namespace korvu::execute {

std::string_view VersionDatePattern(char marker) {
  // Markers '1' to '6' give formats 1 to 6 by their digit; '@' and every other character give 1.
  const int format = marker >= '1' && marker <= '6' ? marker - '0' : 1;
  return model::DirDateNamePattern(format);
}

std::string KeptVersionName(std::string_view path, int64_t mtime_ns, char marker) {
  const std::string_view name = NameOf(path);
  const size_t dot = name.rfind('.');
  // ext_at is the offset in the path of the name's last dot, or the path's end: "C:\d\f.txt" gives
  // "C:\d\f@bak@" + stamp + ".txt", and ".profile" keeps its whole name as the extension.
  const size_t ext_at = dot == std::string_view::npos ? path.size() : path.size() - name.size() + dot;
  const std::string stamp = sys::FormatDateTime(VersionDatePattern(marker), DosLocalTime(mtime_ns));
  std::string kept(path.substr(0, ext_at));
  kept += "@bak@";
  kept += stamp;
  kept += path.substr(ext_at);
  return kept;
}

std::string OldVersionsPath(std::string_view path, std::string_view base, std::string_view stamp) {
  const std::string folder = sys::AddTrailingBackslash(base);
  // A path no longer than base leaves rest empty, so the result is the dated folder itself.
  std::string rest(path.size() >= folder.size() ? path.substr(folder.size()) : std::string_view());
  return folder + "@bak@" + "\\[" + std::string(stamp) + "]\\" + rest;
}

bool IsDirectory(sys::Fs& fs, std::string_view path) {
  sys::DirEntry entry;
  return fs.Stat(path, &entry) == 0 && entry.IsDirectory();
}

bool KeepOldVersionInPlace(app::Session& s, std::string_view target, char marker) {
  sys::DirEntry entry;
  // No entry at the target means there is nothing to keep, which counts as success.
  if (s.fs.Stat(target, &entry) != 0) return true;
  // A folder or other non-file entry is refused without a report line.
  if (entry.kind != sys::EntryKind::kFile) return false;
  const std::string kept = KeptVersionName(target, entry.mtime_ns, marker);
  sys::DirEntry existing;
  // One that stays makes the rename below fail, which is reported.
  if (s.fs.Stat(kept, &existing) == 0 && !existing.IsDirectory()) (void)s.fs.DeleteFile(kept);
  if (s.fs.Rename(target, kept, /*replace=*/false) == 0) {
    app::AddReportLine(s, "  @move: " + std::string(target) + " > " + kept);
    return true;
  }
  app::AddReportLine(s, "ERROR @move: " + std::string(target) + " > " + kept);
  return false;
}

bool MoveToOldVersionsDir(app::Session& s, std::string_view path, std::string_view base, char marker) {
  sys::DirEntry entry;
  const bool is_file = s.fs.Stat(path, &entry) == 0 && !entry.IsDirectory();
  if (!is_file && !IsDirectory(s.fs, FolderOf(path))) return true;

  // Using JobStartTime puts every move of one job into the same dated folder; when it is unset,
  // the current time is taken.
  const std::time_t job_start = s.run.JobStartTime != 0 ? static_cast<std::time_t>(s.run.JobStartTime) : s.Now();
  const std::string stamp = sys::FormatDateTime(VersionDatePattern(marker), sys::LocalTime(job_start));
  const std::string new_path = OldVersionsPath(path, base, stamp);

  sys::DirEntry existing;
  // Anything already at the new path is removed first, because the rename below does not replace.
  if (s.fs.Stat(new_path, &existing) == 0 || IsDirectory(s.fs, new_path)) {
    DeleteToRecycleBin(s.fs, new_path, s.job.UseRecycleBin);
  } else if (!IsDirectory(s.fs, FolderOf(new_path))) {
    (void)s.fs.CreateDirs(FolderOf(new_path));  // if it fails, so does the rename below
  }
  if (s.fs.Rename(path, new_path, /*replace=*/false) == 0) {
    app::AddReportLine(s, "  @move2dir: " + std::string(path) + " > " + new_path);
    return true;
  }
  app::AddReportLine(s, "ERROR @move2dir: " + std::string(path) + " > " + new_path);
  return false;
}

}  // namespace korvu::execute
