#include "preview/file_checks.h"

#include <string>
#include <vector>

namespace korvu::preview {

bool IsEmptyFolder(sys::Fs& fs, std::string_view path) {
  std::vector<sys::DirEntry> entries;
  if (fs.ListDir(path, &entries) != 0) return false;
  return entries.empty();
}

int64_t CountFilesInTree(sys::Fs& fs, std::string_view path) {
  int64_t files = 0;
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
        folders.push_back(folder + "\\" + e.name);
      }
    }
  }
  return files;
}

bool FileExistsAnyKind(sys::Fs& fs, std::string_view path) {
  sys::DirEntry e;
  if (fs.Stat(path, &e) != 0) return false;
  return e.kind != sys::EntryKind::kDirectory;
}

}  // namespace korvu::preview
