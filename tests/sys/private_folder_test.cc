#include "sys/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvu::sys {
namespace {

// The runtime folder is taken only when nobody else can reach into it;
// otherwise a closed folder of its own is made in the temporary folder.
TEST(PrivateFolderTest, TakesTheRuntimeFolderOnlyWhenItIsClosed) {
  testing::TempDir tmp;
  tmp.MakeDir("closed");
  tmp.MakeDir("open");
  tmp.MakeDir("group");
  tmp.MakeDir("temp");
  chmod(tmp.Posix("closed").c_str(), 0700);
  chmod(tmp.Posix("open").c_str(), 01777);
  chmod(tmp.Posix("group").c_str(), 0770);
  ASSERT_EQ(symlink(tmp.Posix("closed").c_str(), tmp.Posix("link").c_str()), 0);
  struct Case {
    const char* runtime;  // inside the temporary folder; nullptr: not set
    bool taken;
  } cases[] = {{"closed", true}, {"open", false}, {"group", false}, {"link", false}, {"missing", false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime != nullptr ? c.runtime : "(unset)");
    const std::string runtime = c.runtime != nullptr ? tmp.Posix(c.runtime) : "";
    testing::ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", c.runtime != nullptr ? runtime.c_str() : nullptr);
    std::string folder;
    bool made = true;
    ASSERT_EQ(PrivateFolder(tmp.Posix("temp"), &folder, &made), 0);
    EXPECT_EQ(made, !c.taken);
    if (c.taken) {
      EXPECT_EQ(folder, runtime);
    } else {
      EXPECT_EQ(folder.substr(0, tmp.Posix("temp/korvu-").size()), tmp.Posix("temp/korvu-"));
      EXPECT_TRUE(IsPrivateFolder(folder));
      std::filesystem::remove(folder);
    }
  }
}

}  // namespace
}  // namespace korvu::sys
