#include "sys/network.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// What the mount operation answered to one password request.
struct Reply {
  int result = -1;  // GMountOperationResult; -1 when it did not reply
  std::string user, domain, password;
  bool anonymous = false;
  int save = -1;  // GPasswordSave
};

void OnReply(GMountOperation* op, GMountOperationResult result, gpointer data) {
  auto* r = static_cast<Reply*>(data);
  r->result = result;
  const char* user = g_mount_operation_get_username(op);
  const char* domain = g_mount_operation_get_domain(op);
  const char* password = g_mount_operation_get_password(op);
  r->user = user != nullptr ? user : "(none)";
  r->domain = domain != nullptr ? domain : "(none)";
  r->password = password != nullptr ? password : "(none)";
  r->anonymous = g_mount_operation_get_anonymous(op);
  r->save = g_mount_operation_get_password_save(op);
}

// A mount call as GVFS makes it: asks for the password with `flags` (as
// often as `requests` says) and for nothing else, recording each reply.
MountCall AskingMount(GAskPasswordFlags flags, std::vector<Reply>* replies, int requests = 1, Error result = 0) {
  return [=](GFile* file, GMountOperation* op, int) {
    for (int i = 0; i < requests; ++i) {
      Reply r;
      const gulong id = g_signal_connect(op, "reply", G_CALLBACK(OnReply), &r);
      g_signal_emit_by_name(op, "ask-password", "Password required for share docs on nas", "root", "WORKGROUP",
                            flags);
      g_signal_handler_disconnect(op, id);
      replies->push_back(r);
    }
    gchar* uri = g_file_get_uri(file);
    replies->push_back(Reply{-2, uri});
    g_free(uri);
    return result;
  };
}

constexpr GAskPasswordFlags kNeedAll =
    GAskPasswordFlags(G_ASK_PASSWORD_NEED_PASSWORD | G_ASK_PASSWORD_NEED_USERNAME | G_ASK_PASSWORD_NEED_DOMAIN);

TEST(MountLogOnTest, AnswersThePasswordRequestWithTheLogOn) {
  struct Case {
    const char* user;
    GAskPasswordFlags flags;
    const char* want_user;
    const char* want_domain;
    bool anonymous;
  } cases[] = {
      {"OFFICE\\ann", kNeedAll, "ann", "OFFICE", false},
      {"ann", kNeedAll, "ann", "", false},
      {"ann", GAskPasswordFlags(G_ASK_PASSWORD_NEED_PASSWORD | G_ASK_PASSWORD_NEED_USERNAME), "ann", "(none)", false},
      {"", GAskPasswordFlags(kNeedAll | G_ASK_PASSWORD_ANONYMOUS_SUPPORTED), "(none)", "(none)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    std::vector<Reply> replies;
    MountOptions options;
    options.mount = AskingMount(c.flags, &replies);
    EXPECT_EQ(MountSmbShare({"nas", "my docs", c.user, "pa ss;$(x)\n"}, options), 0);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].result, G_MOUNT_OPERATION_HANDLED);
    EXPECT_EQ(replies[0].user, c.want_user);
    EXPECT_EQ(replies[0].domain, c.want_domain);
    EXPECT_EQ(replies[0].password, c.anonymous ? "(none)" : "pa ss;$(x)\n");
    EXPECT_EQ(replies[0].anonymous, c.anonymous);
    EXPECT_EQ(replies[0].save, G_PASSWORD_SAVE_NEVER);
    EXPECT_EQ(replies[1].user, "smb://nas/my%20docs/");
  }
}

TEST(MountLogOnTest, RefusedCredentialsAndQuestionsAreNotAnsweredAgain) {
  std::vector<Reply> replies;
  MountOptions options;
  options.mount = AskingMount(kNeedAll, &replies, 3, EACCES);
  EXPECT_EQ(MountSmbShare({"nas", "docs", "ann", "wrong"}, options), EACCES);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].result, G_MOUNT_OPERATION_HANDLED);
  EXPECT_EQ(replies[1].result, G_MOUNT_OPERATION_ABORTED);
  EXPECT_EQ(replies[2].result, G_MOUNT_OPERATION_ABORTED);

  // A question (a host key, a choice) is aborted.
  int asked = 0;
  SmbLogOn logon{"nas", "docs", "ann", "pw"};
  GMountOperation* op = g_mount_operation_new();
  AnswerMountRequests(op, logon, &asked);
  Reply r;
  g_signal_connect(op, "reply", G_CALLBACK(OnReply), &r);
  const gchar* choices[] = {"Log In Anyway", "Cancel", nullptr};
  g_signal_emit_by_name(op, "ask-question", "The host key is unknown", choices);
  EXPECT_EQ(r.result, G_MOUNT_OPERATION_ABORTED);
  EXPECT_EQ(asked, 0);
  g_object_unref(op);
}

TEST(MountLogOnTest, InvalidLogOnsAreRefusedBeforeGioIsAsked) {
  bool called = false;
  MountOptions options;
  options.mount = [&](GFile*, GMountOperation*, int) {
    called = true;
    return 0;
  };
  EXPECT_EQ(MountSmbShare({"nas", "", "ann", "pw"}, options), EINVAL);
  EXPECT_EQ(MountSmbShare({"", "docs", "ann", "pw"}, options), EINVAL);
  EXPECT_EQ(MountSmbShare({"nas", "docs", "ann", std::string("p\0w", 3)}, options), EINVAL);
  EXPECT_FALSE(called);
}

// The real mount goes through the library: no "gio" (or any other program
// found in PATH) is started with the credentials, and a share that cannot
// be mounted fails within the time limit.
TEST(MountLogOnTest, TheRealMountStartsNoProgram) {
  TempDir dir;
  dir.WriteFile("bin/gio", "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + dir.Posix("started") + "'\nexit 0\n");
  chmod(dir.Posix("bin/gio").c_str(), 0755);
  ScopedEnv env("PATH", dir.Posix("bin") + ":/usr/bin:/bin");
  MountOptions options;
  options.timeout_ms = 5000;
  EXPECT_NE(MountSmbShare({"korvu-test.invalid", "docs", "ann", "s3cret"}, options), 0);
  EXPECT_FALSE(dir.Exists("started"));
}

}  // namespace
}  // namespace korvu::sys
