#include "sys/target_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvu::sys {
namespace {

using korvu::testing::ScopedEnv;
using korvu::testing::TempDir;
using Status = TargetLock::Status;

// One run holds the first folder; does a second run get the second?
TEST(TargetLock, SecondRunOnTheSameTargetIsRefused) {
  TempDir dir;
  for (const char* sub : {"bak/a/deep", "bak/b", "empty"}) dir.MakeDir(sub);
  ASSERT_EQ(symlink(dir.Posix("bak/a").c_str(), dir.Posix("link").c_str()), 0);
  struct Case {
    const char* held;
    const char* wanted;
    Status status;
  } cases[] = {
      {"bak/a", "bak/a", Status::kInUse},
      {"bak/a", "link", Status::kInUse},             // the same folder by another name
      {"bak/a", "bak/a/deep", Status::kInUse},       // inside the held one
      {"bak/a", "bak", Status::kInUse},              // holds the held one
      {"bak/a", "bak/a/new", Status::kInUse},        // not made yet, inside the held one
      {"bak/a", "bak/b", Status::kLocked},           // a neighbour
      {"bak/a", "empty/new", Status::kLocked},
      {"bak/a/deep", "bak/b", Status::kLocked},
      {"empty/new", "empty/new", Status::kInUse},    // not made yet: locked by its name
      {"empty/new", "empty/other", Status::kLocked},
      {"empty/new", "empty", Status::kInUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " held, " + c.wanted + " wanted");
    TargetLock first;
    ASSERT_EQ(first.Lock(dir.Posix(c.held)), Status::kLocked);
    TargetLock second;
    EXPECT_EQ(second.Lock(dir.Posix(c.wanted)), c.status);
    EXPECT_EQ(second.held(), c.status == Status::kLocked);
  }
}

// A run locks a target that it will create; a run that starts once the
// folder exists still finds it taken.
TEST(TargetLock, TargetMadeWhileLocked) {
  TempDir dir;
  TargetLock run;
  ASSERT_EQ(run.Lock(dir.Posix("new/deeper")), Status::kLocked);
  dir.MakeDir("new/deeper");
  TargetLock other;
  EXPECT_EQ(other.Lock(dir.Posix("new/deeper")), Status::kInUse);
  EXPECT_EQ(other.Lock(dir.Posix("new")), Status::kInUse);
}

TEST(TargetLock, ReleasedWithTheRun) {
  TempDir dir;
  dir.MakeDir("bak");
  {
    TargetLock run;
    ASSERT_EQ(run.Lock(dir.Posix("bak")), Status::kLocked);
    TargetLock other;
    EXPECT_EQ(other.Lock(dir.Posix("bak")), Status::kInUse);
    run.Release();
    EXPECT_FALSE(run.held());
    EXPECT_EQ(other.Lock(dir.Posix("bak")), Status::kLocked);
  }
  TargetLock later;
  EXPECT_EQ(later.Lock(dir.Posix("bak")), Status::kLocked);
}

TEST(TargetLock, LockFilesStayOutOfTheBackup) {
  TempDir dir;
  dir.MakeDir("run");
  dir.MakeDir("bak");
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Posix("run"));
  TargetLock run;
  ASSERT_EQ(run.Lock(dir.Posix("bak")), Status::kLocked);
  struct stat st;
  ASSERT_EQ(stat(dir.Posix("run/korvu").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(dir.Posix("bak").c_str(), &st), 0);
  EXPECT_TRUE(dir.Exists("run/korvu/i-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".lock"));
  EXPECT_EQ(rmdir(dir.Posix("bak").c_str()), 0);  // nothing was written into it
}

TEST(TargetLock, WithoutARuntimeFolder) {
  TempDir dir;
  dir.MakeDir("bak");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  unsetenv("XDG_RUNTIME_DIR");
  std::string folder;
  ASSERT_EQ(LockFolder(&folder), 0);
  const char* cache = getenv("XDG_CACHE_HOME");
  const char* home = getenv("HOME");
  EXPECT_TRUE(folder == "/run/user/" + std::to_string(geteuid()) + "/korvu" ||
              (cache != nullptr && folder == std::string(cache) + "/korvu") ||
              (home != nullptr && folder == std::string(home) + "/.cache/korvu") ||
              folder == "/tmp/korvu-" + std::to_string(geteuid()))
      << folder;
  TargetLock run;
  ASSERT_EQ(run.Lock(dir.Posix("bak")), Status::kLocked);
  TargetLock other;
  EXPECT_EQ(other.Lock(dir.Posix("bak")), Status::kInUse);
}

// Without a runtime folder (cron), another user who made /tmp/korvu-UID
// first cannot switch locking off: the lock folder is the user's cache.
TEST(TargetLock, WithoutARuntimeFolderTheCacheComesBeforeTheSharedTemporaryFolder) {
  TempDir dir;
  dir.MakeDir("bak");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  unsetenv("XDG_RUNTIME_DIR");
  const std::string uid = std::to_string(geteuid());
  if (access(("/run/user/" + uid).c_str(), F_OK) == 0) GTEST_SKIP() << "this user has a session runtime folder";
  ScopedEnv cache("XDG_CACHE_HOME", dir.Posix("cache"));
  std::string folder;
  ASSERT_EQ(LockFolder(&folder), 0);
  EXPECT_EQ(folder, dir.Posix("cache/korvu"));
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  TargetLock run;
  ASSERT_EQ(run.Lock(dir.Posix("bak")), Status::kLocked);
  TargetLock other;
  EXPECT_EQ(other.Lock(dir.Posix("bak")), Status::kInUse);
}

// A lock folder that others may write to could be used to fake or steal
// locks: it is refused, and no lock is made.
TEST(TargetLock, RefusesALockFolderOthersMayWrite) {
  TempDir dir;
  dir.MakeDir("run/korvu");
  dir.MakeDir("bak");
  ASSERT_EQ(chmod(dir.Posix("run/korvu").c_str(), 0777), 0);
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Posix("run"));
  TargetLock run;
  EXPECT_EQ(run.Lock(dir.Posix("bak")), Status::kFailed);
  EXPECT_EQ(run.error(), EACCES);
  EXPECT_FALSE(run.held());
  EXPECT_EQ(run.Lock("relative/path"), Status::kFailed);
  EXPECT_EQ(run.error(), EINVAL);
}

}  // namespace
}  // namespace korvu::sys
