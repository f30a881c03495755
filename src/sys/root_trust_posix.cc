#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "sys/root_trust.h"

namespace korvu::sys {

namespace {

bool TrustedOwner(uid_t uid) {
  if (uid == 0 || uid == geteuid()) return true;
  const char* asked = std::getenv("PKEXEC_UID");
  if (asked == nullptr || *asked == '\0') return false;
  char* end = nullptr;
  const unsigned long asking = std::strtoul(asked, &end, 10);
  return *end == '\0' && asking == uid;
}

// What is wrong with one entry; empty when nothing. A link's own bits mean
// nothing; a file is judged by its bits, a folder open to others is fine
// with the sticky bit.
std::string EntryFault(const std::string& path, const struct stat& st) {
  if (!TrustedOwner(st.st_uid)) return path + " belongs to user " + std::to_string(st.st_uid);
  if (S_ISLNK(st.st_mode)) return {};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) return {};
  return path + " can be written by other users";
}

// Checks each folder of absolute `path` from "/" down, then the path
// itself, as far as they exist. A link is judged, then where it leads.
std::string ChainFault(const std::string& path, int depth) {
  if (depth > 8) return path + " leads through too many links";
  std::string prefix;
  size_t at = 0;
  while (at < path.size()) {
    const size_t next = path.find('/', at + 1);
    const std::string part = path.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next == std::string::npos ? path.size() : next;
    if (part == "/") continue;
    prefix += part;
    const std::string probe = prefix.empty() ? std::string("/") : prefix;
    struct stat st;
    if (lstat(probe.c_str(), &st) != 0) return {};  // nothing further exists: its folder was judged
    if (std::string fault = EntryFault(probe, st); !fault.empty()) return fault;
    if (S_ISLNK(st.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(probe.c_str(), resolved) == nullptr) return {};  // a link to nothing leads nowhere
      if (std::string fault = ChainFault(resolved, depth + 1); !fault.empty()) return fault;
    }
  }
  struct stat root;
  if (lstat("/", &root) == 0) return EntryFault("/", root);
  return {};
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

std::string WhyOthersCanChange(const std::string& posix) {
  if (posix.empty()) return {};
  std::string path = posix;
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return "the current folder cannot be named";
    path = std::string(cwd) + "/" + path;
  }
  return ChainFault(path, 0);
}

}  // namespace korvu::sys
