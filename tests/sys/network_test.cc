#include "sys/network.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "sys/posix_fs.h"

namespace korvu::sys {
namespace {

using testing::TempDir;

using testing::ScopedEnv;

TEST(NetworkPathTest, SplitsServerAndShare) {
  struct Case {
    const char* path;
    bool ok;
    const char* server;
    const char* share;
    const char* root;
  } cases[] = {
      {"\\\\nas\\docs\\a\\b", true, "nas", "docs", "\\\\nas\\docs"},
      {"\\\\nas\\docs\\", true, "nas", "docs", "\\\\nas\\docs"},
      {"\\\\nas\\docs", true, "nas", "docs", "\\\\nas\\docs"},
      {"\\\\nas", true, "nas", "", ""},
      {"\\\\?\\UNC\\nas\\docs\\x", true, "nas", "docs", "\\\\nas\\docs"},
      {"\\\\\\docs", false, "", "", ""},
      {"C:\\docs", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string server, share;
    EXPECT_EQ(SplitNetworkPath(c.path, &server, &share), c.ok);
    EXPECT_EQ(server, c.server);
    EXPECT_EQ(share, c.share);
    EXPECT_EQ(ShareRootOf(c.path), c.root);
  }
}

TEST(NetworkPathTest, SmbUriEscapesNames) {
  EXPECT_EQ(SmbUri("nas", "docs"), "smb://nas/docs/");
  EXPECT_EQ(SmbUri("nas", "My Files#1"), "smb://nas/My%20Files%231/");
  EXPECT_EQ(SmbUri("nas", "a/b?c"), "smb://nas/a%2Fb%3Fc/");
}

TEST(NetworkPathTest, FindsTheLongestRoot) {
  DriveMap drives;
  drives.SetNetwork("\\\\nas\\docs", "/srv/docs");
  drives.SetNetwork("\\\\nas\\docs\\deep", "/srv/deep");
  struct Case {
    const char* path;
    const char* root;  // null: none
  } cases[] = {
      {"\\\\nas\\docs\\x", "\\\\nas\\docs"},
      {"\\\\NAS\\DOCS", "\\\\nas\\docs"},
      {"\\\\nas\\docs\\deep\\x", "\\\\nas\\docs\\deep"},
      {"\\\\nas\\docs2\\x", nullptr},
      {"\\\\other\\docs", nullptr},
      {"C:\\docs", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const NetworkRoot* root = FindNetworkRoot(drives, c.path);
    if (c.root == nullptr) {
      EXPECT_EQ(root, nullptr);
    } else {
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(root->root, c.root);
    }
  }
}

TEST(NetworkPathTest, FolderTestGivesTheReason) {
  TempDir dir;
  dir.MakeDir("docs/sub");
  dir.WriteFile("docs/file", "x");
  DriveMap drives;
  drives.SetNetwork("\\\\nas\\docs", dir.Posix("docs"));
  drives.SetNetwork("\\\\nas\\dead", dir.Posix("missing"));
  PosixFs fs(drives);
  struct Case {
    const char* path;
    Error err;
  } cases[] = {
      {"\\\\nas\\docs\\sub", 0},
      {"\\\\nas\\docs\\", 0},
      {"\\\\nas\\docs\\none", ENOENT},
      {"\\\\nas\\docs\\file", ENOTDIR},
      {"\\\\nas\\dead\\x", EHOSTDOWN},
      {"\\\\nas\\other", ENOTCONN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string message = "old";
    EXPECT_EQ(TestNetworkFolder(fs, drives, c.path, &message), c.err);
    EXPECT_EQ(message, c.err == 0 ? "" : c.err == ENOTCONN ? std::string(kShareNotMountedMessage)
                                                           : ErrorMessageText(c.err));
  }
}

TEST(NetworkPathTest, FindsAGvfsMount) {
  TempDir dir;
  dir.MakeDir("gvfs/smb-share:server=nas,share=my%20docs,user=ann");
  dir.MakeDir("gvfs/sftp:host=nas");
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
  DriveMap drives;
  EXPECT_FALSE(AddGvfsShare(drives, "nas", "other"));
  EXPECT_TRUE(drives.network().empty());
  ASSERT_TRUE(AddGvfsShare(drives, "NAS", "My Docs"));
  ASSERT_EQ(drives.network().size(), 1u);
  EXPECT_EQ(drives.network()[0].root, "\\\\NAS\\My Docs");
  EXPECT_EQ(drives.network()[0].folder, dir.Posix("gvfs/smb-share:server=nas,share=my%20docs,user=ann"));
}

// A stand-in for "gio": records its arguments, asks the prompts gio asks,
// records the answers and succeeds; with REJECT it asks the user name again
// (credentials refused) and fails when the input ends.
class FakeGio {
 public:
  explicit FakeGio(const TempDir& dir, const char* behaviour) : dir_(dir) {
    const std::string script = std::string("#!/bin/sh\n") + "printf '%s\\n' \"$@\" > '" + dir.Posix("args") +
                               "'\n"
                               "echo 'Authentication Required'\n"
                               "echo 'Enter user and password for share \"docs\" on \"nas\":'\n"
                               "printf 'User [root]: '; read u || exit 3\n"
                               "printf 'Domain [WORKGROUP]: '; read d || exit 3\n"
                               "printf 'Password: '; read p || exit 3\n"
                               "printf '%s|%s|%s\\n' \"$u\" \"$d\" \"$p\" > '" +
                               dir.Posix("answers") + "'\n" + behaviour + "\n";
    dir.WriteFile("gio", script);
    chmod(dir.Posix("gio").c_str(), 0755);
  }
  GioMountOptions Options(int timeout_ms = 10000) const { return {dir_.Posix("gio"), timeout_ms}; }

 private:
  const TempDir& dir_;
};

TEST(GioMountTest, AnswersThePromptsOnStandardInput) {
  TempDir dir;
  FakeGio gio(dir, "exit 0");
  SmbLogOn logon{"nas", "docs", "OFFICE\\ann", "pa ss;$(x)"};
  EXPECT_EQ(GioMountSmbShare(logon, gio.Options()), 0);
  EXPECT_EQ(dir.ReadFile("args"), "mount\nsmb://nas/docs/\n");  // no credentials on the command line
  EXPECT_EQ(dir.ReadFile("answers"), "ann|OFFICE|pa ss;$(x)\n");
}

TEST(GioMountTest, FailuresAndRefusals) {
  TempDir dir;
  {
    FakeGio gio(dir, "echo 'gio: smb://nas/docs/: Failed to mount'; exit 2");
    EXPECT_EQ(GioMountSmbShare({"nas", "docs", "ann", "pw"}, gio.Options()), EACCES);
  }
  {
    // Asked again after the password: the input ends and the mount fails.
    FakeGio gio(dir, "printf 'User [ann]: '; read again || exit 2; exit 0");
    EXPECT_EQ(GioMountSmbShare({"nas", "docs", "ann", "pw"}, gio.Options()), EACCES);
    EXPECT_EQ(dir.ReadFile("answers"), "ann||pw\n");
  }
  {
    FakeGio gio(dir, "exec sleep 30");
    EXPECT_EQ(GioMountSmbShare({"nas", "docs", "ann", "pw"}, gio.Options(300)), ETIMEDOUT);
  }
  // A line break would answer a second prompt: refused before anything runs.
  EXPECT_EQ(GioMountSmbShare({"nas", "docs", "ann", "pw\nroot"}, {dir.Posix("never-run")}), EINVAL);
  EXPECT_EQ(GioMountSmbShare({"nas", "docs", "ann", "pw"}, {dir.Posix("missing-program")}), ENOENT);
}

}  // namespace
}  // namespace korvu::sys
