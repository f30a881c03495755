// The advisory lock that keeps two Korvu runs of one user from working on
// one target folder at once (a timer run and a window run, say).
//
// A lock is a set of flock(2) locks on small files in a private folder of
// the user ($XDG_RUNTIME_DIR/korvu, else /run/user/UID/korvu, else
// $XDG_CACHE_HOME/korvu or ~/.cache/korvu, else /tmp/korvu-UID), never
// inside the backup. Locking a folder takes an
// exclusive lock on the folder, named from its resolved path and, once it
// exists, from its device and inode, and a shared lock on every folder
// above it. So a run on a folder and a run on a folder inside it (which
// the first may mirror away) exclude each other too, runs on neighbouring
// folders do not, and a target that does not exist yet is locked by the
// name it will have. The kernel drops the locks when the process ends,
// however it ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/fs.h"

namespace korvu::sys {

class TargetLock {
 public:
  enum class Status {
    kLocked,  // held until Release or destruction
    kInUse,   // another run holds the folder, one above it or one inside it
    kFailed,  // no lock could be made (error()); nothing is held
  };

  TargetLock() = default;
  ~TargetLock() { Release(); }
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  // Locks the absolute POSIX folder `folder`, after releasing what this
  // object held. Never waits for another run.
  [[nodiscard]] Status Lock(const std::string& folder);
  void Release();
  bool held() const { return !fds_.empty(); }
  // The errno of the last kFailed.
  Error error() const { return error_; }

 private:
  // Adds an exclusive or shared lock on the lock file `file`.
  Status LockOne(const std::string& file, bool exclusive);

  std::vector<int> fds_;
  Error error_ = 0;
};

// The private folder the lock files live in, created when missing: 0 and
// *folder set, else the errno (a folder that another user owns or others
// may write to is refused with EACCES).
[[nodiscard]] Error LockFolder(std::string* folder);

}  // namespace korvu::sys
