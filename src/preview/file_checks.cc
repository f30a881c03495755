/*
 * Answers single-path questions through sys::Fs alone, with ListDir for emptiness and file counts
 * and Stat for existence and folder identity. A path that cannot be listed or stat'ed gives the
 * answer that claims least: not empty, no files, not present, not contained.
 */
#include "preview/file_checks.h"

#include <string>
#include <vector>

#include "sys/paths.h"
#include "sys/utf.h"

namespace korvu::preview {

bool IsEmptyFolder(sys::Fs& fs, std::string_view path) {
  std::vector<sys::DirEntry> entries;
  if (fs.ListDir(path, &entries) != 0) return false;
  return entries.empty();
}

int64_t CountFilesInTree(sys::Fs& fs, std::string_view path) {
  int64_t files = 0;
  // An explicit stack of folders still to be listed, so deep trees need no recursion. The entries
  // vector is reused from one folder to the next.
  std::vector<std::string> folders{std::string(path)};
  std::vector<sys::DirEntry> entries;
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    if (fs.ListDir(folder, &entries) != 0) continue;
    for (const sys::DirEntry& e : entries) {
      if (!e.IsDirectory()) {
        ++files;
      } else if (!e.is_link) {
        // Subfolders reached through a link are skipped, so a link pointing back up the tree
        // cannot be counted again.
        folders.push_back(folder + "\\" + e.name);
      }
    }
  }
  return files;
}

bool FileExistsAnyKind(sys::Fs& fs, std::string_view path) {
  sys::DirEntry e;
  if (fs.Stat(path, &e) != 0) return false;
  // Only directories are excluded; every other entry kind counts as a file.
  return e.kind != sys::EntryKind::kDirectory;
}

bool FolderHoldsFolder(sys::Fs& fs, std::string_view outer, std::string_view inner) {
  if (outer.empty() || inner.empty()) return false;
  const std::string outer_name = sys::UpperCase(sys::AddTrailingBackslash(outer));
  // The trailing backslash keeps "X:\A" from matching "X:\AB": "X:\AB\" does not start with
  // "X:\A\".
  if (sys::UpperCase(sys::AddTrailingBackslash(inner)).starts_with(outer_name)) return true;
  sys::DirEntry top;
  if (fs.Stat(sys::RemoveTrailingBackslash(outer), &top) != 0 || !top.IsDirectory()) return false;
  std::string path = sys::RemoveTrailingBackslash(inner);
  while (!path.empty()) {
    sys::DirEntry here;
    // Walks `inner` up one component at a time, for example "X:\a\b", then "X:\a", then "X:". It
    // compares each level's device and inode with those of `outer`.
    if (fs.Stat(path, &here) == 0 && here.IsDirectory() && here.dev == top.dev && here.ino == top.ino) return true;
    const size_t cut = path.rfind('\\');
    if (cut == std::string::npos) break;
    path.resize(cut);
  }
  return false;
}

}  // namespace korvu::preview
