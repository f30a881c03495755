/*
 * Finds a folder closed to other users: the runtime folder when it passes IsPrivateFolder, else a
 * new mkdtemp folder under the given temporary folder (/tmp when that is empty).
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "sys/private_folder.h"

namespace korvu::sys {

bool IsPrivateFolder(const std::string& folder) {
  struct stat st;
  // lstat judges a link itself, so a link fails here as a non-folder; the 077 mask demands no
  // group or other permission bits at all.
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

Error PrivateFolder(const std::string& temp_dir, std::string* folder, bool* made) {
  folder->clear();
  *made = false;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
    *folder = runtime;
    return 0;
  }
  std::string pattern = (temp_dir.empty() ? std::string("/tmp") : temp_dir);
  if (pattern.back() != '/') pattern += '/';
  pattern += "korvu-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return errno;  // mkdtemp makes it 0700
  *folder = std::move(pattern);
  *made = true;
  return 0;
}

}  // namespace korvu::sys
