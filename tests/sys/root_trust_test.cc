#include "sys/root_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvu::sys {
namespace {

// Root's files are judged as ssh judges a key file: whoever else could
// change the file, or replace it through a folder or a link, is named.
TEST(RootTrustTest, NamesWhatAnotherUserCouldChange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  testing::TempDir tmp;
  struct Case {
    const char* path;  // inside the temporary folder
    const char* fault;  // what the answer names; empty: nothing
  } cases[] = {
      {"ok/Korvu.ini", ""},
      {"ok/missing.ini", ""},
      {"ok/world.ini", "ok/world.ini can be written by other users"},
      {"ok/group.ini", "ok/group.ini can be written by other users"},
      {"ok/theirs.ini", "ok/theirs.ini belongs to user 60002"},
      {"ok/asked.ini", ""},  // the user who asked for root through pkexec
      {"open/Korvu.ini", "open can be written by other users"},
      {"open/missing/x.ini", "open can be written by other users"},
      {"sticky/Korvu.ini", ""},
      {"their-link/Korvu.ini", "their-link belongs to user 60002"},
      {"my-link/Korvu.ini", ""},
      {"my-link-to-open/Korvu.ini", "open can be written by other users"},
  };
  for (const char* file : {"ok/Korvu.ini", "ok/world.ini", "ok/group.ini", "ok/theirs.ini", "ok/asked.ini",
                           "open/Korvu.ini", "sticky/Korvu.ini"}) {
    tmp.WriteFile(file, "[Korvu]\n");
    chmod(tmp.Posix(file).c_str(), 0644);
  }
  chmod(tmp.Posix("ok").c_str(), 0755);
  chmod(tmp.Posix("ok/world.ini").c_str(), 0666);
  chmod(tmp.Posix("ok/group.ini").c_str(), 0664);
  ASSERT_EQ(chown(tmp.Posix("ok/theirs.ini").c_str(), 60002, 60002), 0);
  ASSERT_EQ(chown(tmp.Posix("ok/asked.ini").c_str(), 60001, 60001), 0);
  chmod(tmp.Posix("open").c_str(), 0777);
  chmod(tmp.Posix("sticky").c_str(), 01777);
  ASSERT_EQ(symlink(tmp.Posix("ok").c_str(), tmp.Posix("their-link").c_str()), 0);
  ASSERT_EQ(lchown(tmp.Posix("their-link").c_str(), 60002, 60002), 0);
  ASSERT_EQ(symlink(tmp.Posix("ok").c_str(), tmp.Posix("my-link").c_str()), 0);
  ASSERT_EQ(symlink(tmp.Posix("open").c_str(), tmp.Posix("my-link-to-open").c_str()), 0);
  testing::ScopedEnv env("PKEXEC_UID", "60001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string fault = WhyOthersCanChange(tmp.Posix(c.path));
    EXPECT_EQ(fault, *c.fault == '\0' ? "" : tmp.Posix(c.fault));
  }
  EXPECT_TRUE(RunningAsRoot());
}

}  // namespace
}  // namespace korvu::sys
