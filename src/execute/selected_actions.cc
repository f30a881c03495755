/*
 * Carries out actions on selected to-do lines: opening a file or its folder, showing properties,
 * deleting files or folders to the recycle bin, and renaming a folder. Each action resolves a
 * side's full path through SidePath, which reports and drops paths that stay relative. The line
 * kind decides which actions apply: '+' for files, '[' for folders, and '=' and '$' for other
 * folder lines. The deletions ask once for the whole selection, then mark the lines they reach
 * Disabled and repaint the list.
 */
#include "execute/selected_actions.h"

#include <cerrno>
#include <ctime>

#include "app/dialogs.h"
#include "app/report.h"
#include "execute/delete.h"
#include "execute/launch.h"
#include "model/todo_list.h"
#include "model/todo_paths.h"
#include "preview/file_checks.h"
#include "sys/locale_format.h"
#include "sys/paths.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

bool ValidLine(const app::Session& s, int index) {
  return index >= 0 && static_cast<size_t>(index) < s.todo.size();
}

// The full path of one side of a line, searching up from the line itself
// for its label. A path that stays relative is written to the report and
// comes back empty: acting on it would hit a file the line does not name.
std::string SidePath(app::Session& s, int index, LineSide side) {
  std::string error;
  std::string path = side == LineSide::kLeft ? model::GetLeftPath(s.todo, index, index, &error)
                                             : model::GetRightPath(s.todo, index, index, &error);
  if (!error.empty()) {
    app::AddReportLine(s, error);
    return {};
  }
  return path;
}

// Everything up to and including the last "\" (empty when there is none).
std::string FolderPart(std::string_view path) {
  const size_t pos = path.rfind('\\');
  // "C:\Data\f.txt" gives "C:\Data\"; the kept "\" lets a name be appended directly.
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

bool EntryExists(app::Session& s, const std::string& path) {
  sys::DirEntry entry;
  return s.fs.Stat(path, &entry) == 0;
}

bool FileExists(app::Session& s, const std::string& path) {
  sys::DirEntry entry;
  return s.fs.Stat(path, &entry) == 0 && !entry.IsDirectory();
}

// The text after "Date: " in the properties box: modification time and
// size of the file, or "?" when it is not there.
std::string FileInformation(app::Session& s, const std::string& path) {
  sys::DirEntry entry;
  const sys::Error err = s.fs.Stat(sys::LongPathForm(path), &entry);
  // A missing entry or a folder gives "?" silently; any other Stat error is also reported.
  if (err == ENOENT || err == ENOTDIR || (err == 0 && entry.IsDirectory())) return "?";
  if (err != 0) {
    app::AddReportLine(s, "Wrong file date/ size for: " + path);
    return "?";
  }
  // mtime_ns holds nanoseconds; whole seconds are enough for the hh:nn:ss pattern.
  const std::time_t seconds = static_cast<std::time_t>(entry.mtime_ns / 1000000000);
  // The size is padded on the left to 8 characters, so both sides' sizes end at the same column.
  return sys::FormatDateTime("yyyy-mm-dd hh:nn:ss ", sys::LocalTime(seconds)) + " " +
         sys::PadLeftToWidth(sys::FormatThousands(static_cast<int64_t>(entry.size)), 8);
}

// The confirmation dialog of the deletions. Anything but Yes means stop.
bool ConfirmDeletion(app::Session& s, const std::string& text) {
  return s.host.MessageBox(kConfirmTitle, text + "\r\n\r\n" + "Are you sure ?", app::Buttons::kYesCancel,
                           app::Icon::kQuestion, app::Answer::kNone) == app::Answer::kYes;
}

// Splits a folder path into its folder part (with the final "\") and its
// last name; a trailing "\" is dropped first.
void SplitFolder(std::string_view path, std::string* folder, std::string* name) {
  std::string whole(path);
  // size > 3 keeps the backslash of a root such as "C:\", so a root splits into folder "C:\" and
  // an empty name.
  if (whole.size() > 3 && whole.back() == '\\') whole.pop_back();
  *folder = FolderPart(whole);
  *name = whole.substr(folder->size());
}

bool RenameEntry(app::Session& s, const std::string& from, const std::string& to) {
  // replace is false, so an existing entry under the new name makes the rename fail instead of
  // being overwritten.
  return s.fs.Rename(sys::LongPathForm(from), sys::LongPathForm(to), false) == 0;
}

}  // namespace

void OpenSelectedFile(app::Session& s, int current, LineSide side) {
  if (!ValidLine(s, current)) return;
  const std::string path = SidePath(s, current, side);
  if (path.empty()) return;
  OpenWithShell(s, sys::LongPathForm(path));
}

std::string ExploreFolderOf(app::Session& s, int current, LineSide side, std::string_view fallback) {
  std::string result;
  if (ValidLine(s, current)) {
    const char kind = model::Kind(s.todo[static_cast<size_t>(current)].Text);
    // Folder lines open their own path; file lines ('+', '*') open the folder that holds the file.
    if (kind == '[' || kind == '=' || kind == '$') {
      result = SidePath(s, current, side);
    } else if (kind == '+' || kind == '*') {
      const std::string path = SidePath(s, current, side);
      if (!path.empty()) result = FolderPart(path);
    }
  }
  if (result.empty()) result = std::string(fallback);
  if (result.empty()) return result;
  // A path that is not an existing folder is cut back once to its folder part: "C:\Data\gone"
  // becomes "C:\Data\".
  if (!sys::DirExistsLong(s.fs, result)) result = FolderPart(result);
  return result;
}

void ExploreSelectedDir(app::Session& s, int current, LineSide side, std::string_view fallback) {
  const std::string folder = ExploreFolderOf(s, current, side, fallback);
  if (folder.empty()) return;
  // RunProgramArgv strips this "/n,/e," prefix again to find the folder it hands to xdg-open.
  RunProgram(s, "EXPLORER.EXE", "/n,/e," + sys::LongPathForm(folder));
}

std::string FilePropertiesText(app::Session& s, int current) {
  if (!ValidLine(s, current) || model::Kind(s.todo[static_cast<size_t>(current)].Text) != '+') return {};
  const std::string left = SidePath(s, current, LineSide::kLeft);
  const std::string right = SidePath(s, current, LineSide::kRight);
  // substr(0, 3) takes the drive root, such as "D:\"; an empty path gives an empty root and label
  // lookup.
  const std::string left_label = sys::VolumeLabelOf(s.drives, left.substr(0, 3));
  const std::string right_label = sys::VolumeLabelOf(s.drives, right.substr(0, 3));
  const std::string left_info = left.empty() ? "?" : FileInformation(s, left);
  const std::string right_info = right.empty() ? "?" : FileInformation(s, right);
  return "[" + left_label + "]  " + "\r\n" + left + "  >>  " + "\r\n\r\n" + "[" + right_label + "]  " + "\r\n" +
         right + "\r\n\r\n" + "Date: " + left_info + " byte  >>  " + "\r\n" + "Date: " + right_info + " byte";
}

void ShowFileProperties(app::Session& s, int current) {
  const std::string text = FilePropertiesText(s, current);
  if (text.empty()) return;
  s.host.MessageBox(kMessageTitle, text, app::Buttons::kOk, app::Icon::kNone, app::Answer::kNone);
}

void DeleteSelectedFiles(app::Session& s, const std::vector<size_t>& selected, LineSide side) {
  const char* word = side == LineSide::kLeft ? " LEFT" : " RIGHT";
  // The count in the question includes selected lines that are not '+', which the loop skips.
  if (!ConfirmDeletion(s, std::to_string(selected.size()) + word + " file(s) to delete to Recycle bin.")) return;
  for (size_t index : selected) {
    if (index >= s.todo.size() || model::Kind(s.todo[index].Text) != '+') continue;
    const std::string full = SidePath(s, static_cast<int>(index), side);
    if (!full.empty()) {
      const std::string path = sys::LongPathForm(full);
      // Always into the recycle bin, whatever UseRecycleBin says.
      if (FileExists(s, path) && !DeleteToRecycleBin(s.fs, path, true)) {
        app::ErrorBox(s, "Unable to delete:\r\n\r\n" + path);
      }
    }
    // The line is disabled even when its path was empty or no file was there.
    s.todo[index].State = model::kDisabled;
  }
  s.host.RepaintList();
}

void DeleteSelectedDirs(app::Session& s, const std::vector<size_t>& selected) {
  if (!ConfirmDeletion(s, std::to_string(selected.size()) + " DIRECTORIES to delete to Recycle bin.")) return;
  bool all = false;  // "All" answered: no further non-empty folder is asked about
  for (size_t index : selected) {
    if (index >= s.todo.size() || model::Kind(s.todo[index].Text) != '[') continue;
    const std::string full = SidePath(s, static_cast<int>(index), LineSide::kLeft);
    if (full.empty()) continue;
    const std::string path = sys::LongPathForm(full);
    // A folder whose SpecLength is below 4, or that no longer exists, is skipped and its line
    // stays as it is.
    if (sys::SpecLength(full) < 4 || !sys::DirExistsLong(s.fs, path)) continue;
    if (!all && !preview::IsEmptyFolder(s.fs, path)) {
      const app::Answer answer =
          s.host.MessageBox(kConfirmTitle, "Delete non empty directory:\r\n\r\n" + path, app::Buttons::kYesNoCancelAll,
                            app::Icon::kQuestion, app::Answer::kNone);
      // No skips only this folder; Cancel or any other answer stops the loop and leaves the later
      // lines enabled.
      if (answer == app::Answer::kNo) continue;
      if (answer == app::Answer::kAll) {
        all = true;
      } else if (answer != app::Answer::kYes) {
        break;
      }
    }
    // When the recycle bin refuses a spec of 256 characters or more, the tree is deleted directly,
    // with CopySysHidden passed on.
    if (!DeleteToRecycleBin(s.fs, path, true) && sys::SpecLength(full) >= 256) {
      DeleteDirTree(s.fs, path, s.job.CopySysHidden, true);
    }
    // Success is judged by whether the folder is still there, which covers both ways of deleting.
    if (sys::DirExistsLong(s.fs, path)) app::ErrorBox(s, "Unable to delete directory:\r\n\r\n" + path);
    s.todo[index].State = model::kDisabled;
  }
  s.host.RepaintList();
}

void RenameSelectedDir(app::Session& s, int current) {
  if (!ValidLine(s, current)) return;
  const char kind = model::Kind(s.todo[static_cast<size_t>(current)].Text);
  std::string path;
  // '[' and '=' lines rename on the left side, '$' lines on the right.
  if (kind == '[' || kind == '=') {
    path = SidePath(s, current, LineSide::kLeft);
  } else if (kind == '$') {
    path = SidePath(s, current, LineSide::kRight);
  }
  if (path.empty()) return;

  std::string folder, name;
  SplitFolder(path, &folder, &name);
  if (folder.empty() || name.empty()) return;  // a drive root has no name to change
  std::string value = name;
  if (!app::InputBox(s, "Rename folder?", "Rename: " + name, &value)) return;
  // An empty name would make the folder part itself the target.
  if (value.empty() || !RenameEntry(s, folder + name, folder + value)) {
    app::ErrorBox(s, "Rename Error ! ");
    return;
  }

  // After a left rename, the same rename is offered on the right, only when the right folder
  // exists and the new name is free there; the user may edit the name first.
  if (kind != '$') {
    const std::string right = SidePath(s, current, LineSide::kRight);
    std::string right_folder, right_name;
    if (!right.empty()) SplitFolder(right, &right_folder, &right_name);
    if (!right_folder.empty() && !right_name.empty() && sys::DirExistsLong(s.fs, right_folder + right_name) &&
        !EntryExists(s, sys::LongPathForm(right_folder + value))) {
      std::string right_value = value;
      if (app::InputBox(s, "Rename also RIGHT folder?", "Rename: " + right_name, &right_value)) {
        if (right_value.empty() || !RenameEntry(s, right_folder + right_name, right_folder + right_value)) {
          app::ErrorBox(s, "Rename Error ! ");
        }
      }
    }
  }
  // The list still holds the old names until the next preview.
  app::InfoBox(s, "Renamed. \r\n\r\nDo [Preview] again ! ");
}

}  // namespace korvu::execute
