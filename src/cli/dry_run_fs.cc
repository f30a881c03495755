/*
 * Makes the folders a dry run creates look real. CreateDirs records each folder and the levels
 * above it as keys in created_. ListDir and Stat still ask the real file system first, and only
 * when it reports an error for a recorded path do they answer with an empty folder.
 */
#include "cli/dry_run_fs.h"

#include <cerrno>

#include "sys/paths.h"

namespace korvu::cli {

static_assert(EROFS == 30);

// When RealPath gives nothing, the path is used as given. Trailing slashes are trimmed but a lone
// "/" stays, so "/a/b/" and "/a/b" share one key.
std::string DryRunFs::Key(std::string_view path) const {
  std::string key = RealPath(path);
  if (key.empty()) key = path;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

sys::Error DryRunFs::ListDir(std::string_view dir, std::vector<sys::DirEntry>* out) {
  const sys::Error err = FsWrapper::ListDir(dir, out);
  if (err == 0 || !Created(dir)) return err;
  out->clear();
  return 0;
}

sys::Error DryRunFs::Stat(std::string_view path, sys::DirEntry* out) {
  const sys::Error err = FsWrapper::Stat(path, out);
  if (err == 0 || !Created(path)) return err;
  *out = sys::DirEntry();
  out->name = sys::ExtractFileName(sys::RemoveTrailingBackslash(path));
  out->kind = sys::EntryKind::kDirectory;
  out->attributes = sys::kAttrDirectory;
  return 0;
}

sys::Error DryRunFs::CreateDirs(std::string_view dir) {
  // The folder and every level above it: a level that exists stays what
  // the real file system says it is.
  std::string key = Key(dir);
  while (key.size() > 1) {
    created_.insert(key);
    // Stops above the root: "/a/b/c" records "/a/b/c", "/a/b" and "/a", but never "/".
    const size_t slash = key.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    key.resize(slash);
  }
  return 0;
}

}  // namespace korvu::cli
