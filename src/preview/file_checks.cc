#include "preview/file_checks.h"

#include <vector>

namespace korvu::preview {

int HasSpecialAttributes(sys::Fs& fs, std::string_view path) {
  sys::DirEntry e;
  if (fs.Stat(path, &e) != 0) return -1;
  return (e.attributes & (sys::kAttrReadOnly | sys::kAttrHidden | sys::kAttrSystem)) != 0 ? 1 : 0;
}

bool IsEmptyFolder(sys::Fs& fs, std::string_view path) {
  std::vector<sys::DirEntry> entries;
  if (fs.ListDir(path, &entries) != 0) return false;
  return entries.empty();
}

bool FileExistsAnyKind(sys::Fs& fs, std::string_view path) {
  sys::DirEntry e;
  if (fs.Stat(path, &e) != 0) return false;
  return e.kind != sys::EntryKind::kDirectory;
}

}  // namespace korvu::preview
