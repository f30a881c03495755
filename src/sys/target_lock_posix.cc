#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/target_lock.h"

namespace korvu::sys {

namespace {

// Creates the folder (mode 0700) unless it exists, then makes sure it is a
// real folder of this user that nobody else may enter.
Error MakePrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return EACCES;
  return 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder above `path` ("/" for "/a" and for "/").
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The absolute path `path` with the part that exists resolved (links,
// "..") and the rest as written: one name for one folder, whether it
// exists yet or not. *exists tells whether all of it exists.
std::string ResolvedPath(const std::string& path, bool* exists) {
  std::string head = std::filesystem::path(path).lexically_normal().string();
  while (head.size() > 1 && head.back() == '/') head.pop_back();
  std::string rest;
  while (true) {
    if (char* real = realpath(head.c_str(), nullptr)) {
      std::string out = real;
      free(real);
      *exists = rest.empty();
      if (!rest.empty()) out += (out == "/" ? "" : "/") + rest;
      return out;
    }
    if (head == "/") {
      *exists = false;
      return path;
    }
    const std::string name = head.substr(head.rfind('/') + 1);
    rest = rest.empty() ? name : name + "/" + rest;
    head = Parent(head);
  }
}

// Lock file name of a folder path: 64-bit FNV-1a of its bytes, the same in
// every build of the program.
std::string PathLockName(const std::string& path) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "p-%016llx.lock", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

// The lock folder in the user's own cache folder ($XDG_CACHE_HOME, else
// ~/.cache, made when missing); empty when there is none to use.
std::string CacheLockFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string dir;
  if (cache != nullptr && cache[0] == '/') {
    dir = cache;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    dir = std::string(home) + "/.cache";
  } else {
    return {};
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsFolder(dir) ? dir + "/korvu" : std::string();
}

Error LockFolder(std::string* folder) {
  const std::string uid = std::to_string(geteuid());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  if (runtime != nullptr && runtime[0] == '/' && IsFolder(runtime)) {
    dir = std::string(runtime) + "/korvu";
  } else if (IsFolder("/run/user/" + uid) && MakePrivateFolder("/run/user/" + uid) == 0) {
    dir = "/run/user/" + uid + "/korvu";  // the session's runtime folder, for runs started without it (cron)
  }
  if (!dir.empty()) {
    // The user's own folder: a lock folder there that is not private is
    // refused, not passed over.
    if (const Error err = MakePrivateFolder(dir)) return err;
    *folder = dir;
    return 0;
  }
  // Without a runtime folder: the user's cache folder, and only as the last
  // resort the shared temporary folder, where another user may have taken
  // the name first.
  Error err = ENOENT;
  for (const std::string& candidate : {CacheLockFolder(), "/tmp/korvu-" + uid}) {
    if (candidate.empty()) continue;
    err = MakePrivateFolder(candidate);
    if (err == 0) {
      *folder = candidate;
      return 0;
    }
  }
  return err;
}

TargetLock::Status TargetLock::Lock(const std::string& folder) {
  Release();
  if (folder.empty() || folder[0] != '/') {
    error_ = EINVAL;
    return Status::kFailed;
  }
  std::string lock_dir;
  if (const Error err = LockFolder(&lock_dir)) {
    error_ = err;
    return Status::kFailed;
  }
  bool exists = false;
  const std::string path = ResolvedPath(folder, &exists);
  // Shared on every folder above, from the root down; exclusive on the
  // folder by its path and, once it exists, by its device and inode too
  // (the same folder under another path, through a bind mount).
  for (size_t slash = 0; slash != std::string::npos && path != "/"; slash = path.find('/', slash + 1)) {
    const std::string above = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (const Status status = LockOne(lock_dir + "/" + PathLockName(above), false); status != Status::kLocked) {
      return status;
    }
  }
  if (const Status status = LockOne(lock_dir + "/" + PathLockName(path), true); status != Status::kLocked) {
    return status;
  }
  struct stat st;
  if (!exists || stat(path.c_str(), &st) != 0) return Status::kLocked;
  return LockOne(lock_dir + "/i-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".lock", true);
}

TargetLock::Status TargetLock::LockOne(const std::string& file, bool exclusive) {
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0 && flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
    fds_.push_back(fd);
    return Status::kLocked;
  }
  const Error err = errno;
  if (fd >= 0) close(fd);
  Release();
  if (err == EWOULDBLOCK) return Status::kInUse;
  error_ = err;
  return Status::kFailed;
}

void TargetLock::Release() {
  for (int fd : fds_) close(fd);
  fds_.clear();
}

}  // namespace korvu::sys
