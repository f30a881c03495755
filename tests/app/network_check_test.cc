#include "app/network_check.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/test_session.h"
#include "support/todo_lines.h"
#include "sys/network.h"
#include "sys/special_folders.h"

namespace korvu::app {
namespace {

constexpr char kNotMounted[] =
    "# WARNING: The network share is not mounted; a user name and password are needed to log on to it. --> ";
constexpr char kDenied[] = "#-WARNING: LAN location not ready or denied:  ";

using testing::TodoTexts;

// A session whose drive map serves \\nas\docs from a temporary folder
// through the settings file's [Network] section (and reads no system mounts).
class NetworkCheckTest : public ::testing::Test {
 protected:
  NetworkCheckTest() {
    t_.dir.MakeDir("docs/sub");
    t_.dir.WriteFile("docs/file.txt", "x");
    t_.dir.WriteFile("no-mounts", "");
    // The empty no-mounts file is given where mounts would be read, so the [Network] entry alone
    // maps \\nas\docs.
    t_.drives.LoadFrom({}, {{"\\\\nas\\docs", t_.dir.Posix("docs")}}, t_.dir.Posix("no-mounts"), "");
  }

  // A connector that records its calls and, when `mount_to` is set, serves
  // the share from that folder as a successful mount would.
  NetworkConnector Connector(std::string mount_to, bool result = true) {
    // Captures this, so the connector must not outlive the fixture; mount_to and result are copied
    // into it.
    return [this, mount_to, result](Session& s, std::string_view path, std::string_view user,
                                    std::string_view password) {
      calls_.push_back(std::string(path) + "|" + std::string(user) + "|" + std::string(password));
      // Maps only the share root, so a call for \\nas\private\x maps \\nas\private to the
      // "private" folder, and the folder x is then found inside it.
      if (!mount_to.empty()) s.drives.SetNetwork(sys::ShareRootOf(path), t_.dir.Posix(mount_to));
      return result;
    };
  }

  testing::TestSession t_;
  Session& s_ = t_.session;
  testing::ScriptedHost& host_ = t_.host;
  // One "path|user|password" entry per connector call, in call order.
  std::vector<std::string> calls_;
};

TEST_F(NetworkCheckTest, LocalPathIsNotTested) {
  EXPECT_EQ(TestNetworkLocation(s_, "C:\\Data"), NotNetwork);
  EXPECT_TRUE(s_.todo.empty());
  EXPECT_TRUE(host_.wait_log.empty());
  EXPECT_TRUE(host_.boxes.empty());
}

// An existing folder is Reachable, with share names matched regardless of case. A reachable share
// whose folder is missing or is a file gives ShareOnly and a "# WARNING" line carrying the system
// error text. Every call shows exactly one wait message and closes it.
TEST_F(NetworkCheckTest, ResultsOfReachableAndMissingFolders) {
  struct Case {
    const char* path;
    NetworkResult result;
    std::vector<std::string> todo;
  } cases[] = {
      {"\\\\nas\\docs\\sub", Reachable, {}},
      {"\\\\NAS\\Docs", Reachable, {}},
      {"\\\\nas\\docs\\new", ShareOnly, {"# WARNING: No such file or directory --> \\\\nas\\docs\\new"}},
      {"\\\\nas\\docs\\file.txt", ShareOnly, {"# WARNING: Not a directory --> \\\\nas\\docs\\file.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    s_.todo.Clear();
    host_.wait_log.clear();
    EXPECT_EQ(TestNetworkLocation(s_, c.path), c.result);
    EXPECT_EQ(TodoTexts(s_.todo), c.todo);
    EXPECT_EQ(host_.wait_log, std::vector<std::string>{std::string("|WAIT..test LAN location: ") + c.path});
    EXPECT_FALSE(host_.wait_open);
    EXPECT_TRUE(host_.boxes.empty());
    EXPECT_EQ(host_.unexpected_questions, 0);
  }
  EXPECT_EQ(s_.run.WarningCount, 0);  // "# WARNING" lines are not counted
}

TEST_F(NetworkCheckTest, UnusableShareRootAsksWhetherToContinue) {
  // Cancelling the user name box skips the password box and the connector.
  host_.inputs = {std::nullopt};  // the user name box is cancelled
  host_.answers = {Answer::kCancel};
  // The share root itself is missing. The single input box is titled with the path as given, and
  // the question's Cancel sets BreakFlag and counts one warning, the "#-WARNING" line.
  EXPECT_EQ(TestNetworkLocation(s_, "\\\\nas\\gone\\"), Unusable);
  EXPECT_EQ(TodoTexts(s_.todo), (std::vector<std::string>{std::string(kNotMounted) + "\\\\nas\\gone\\",
                                                     std::string(kDenied) + "\\\\nas\\gone\\"}));
  ASSERT_EQ(host_.input_boxes.size(), 1u);
  EXPECT_EQ(host_.input_boxes[0].title, "\\\\nas\\gone\\");
  EXPECT_EQ(host_.input_boxes[0].prompt, "User Name");
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].title, "Korvu question");
  EXPECT_EQ(host_.boxes[0].text, std::string(kDenied) + "\r\n\r\n\\\\nas\\gone\\\r\n\r\nContinue ?   ");
  EXPECT_EQ(host_.boxes[0].buttons, Buttons::kOkCancel);
  EXPECT_EQ(host_.boxes[0].icon, Icon::kWarning);
  EXPECT_TRUE(s_.run.BreakFlag);
  EXPECT_EQ(s_.run.WarningCount, 1);
  EXPECT_FALSE(host_.wait_open);
}

// For a folder under a missing share, the folder is tried first and then its share root
// \\nas\gone, so two user name boxes are cancelled and two kNotMounted lines appear. The denied
// line adds a trailing backslash, giving \\nas\gone\folder\. QuietMode 1 or 2 asks no question,
// and OK at QuietMode 0 leaves BreakFlag clear.
TEST_F(NetworkCheckTest, UnusableFolderTriesItsShareAndQuietModeAsksNothing) {
  struct Case {
    int quiet;
    Answer answer;
    bool asked;
    bool break_flag;
  } cases[] = {{0, Answer::kOk, true, false}, {1, Answer::kNone, false, false}, {2, Answer::kNone, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quiet);
    s_.todo.Clear();
    host_.boxes.clear();
    s_.run.BreakFlag = false;
    s_.job.QuietMode = c.quiet;
    host_.inputs = {std::nullopt, std::nullopt};
    // An answer is queued only when a question is expected; unexpected_questions catches any extra
    // one.
    if (c.asked) host_.answers = {c.answer};
    EXPECT_EQ(TestNetworkLocation(s_, "\\\\nas\\gone\\folder"), Unusable);
    EXPECT_EQ(TodoTexts(s_.todo), (std::vector<std::string>{std::string(kNotMounted) + "\\\\nas\\gone\\folder",
                                                       std::string(kNotMounted) + "\\\\nas\\gone",
                                                       std::string(kDenied) + "\\\\nas\\gone\\folder\\"}));
    EXPECT_EQ(host_.boxes.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(s_.run.BreakFlag, c.break_flag);
    EXPECT_EQ(host_.unexpected_questions, 0);
  }
}

TEST_F(NetworkCheckTest, LogOnWithUserNameAndPassword) {
  t_.dir.MakeDir("private/x");
  host_.inputs = {"ann", "s3cret"};
  // Here the first log-on succeeds, so the share root is never tried and only the folder's
  // kNotMounted line remains.
  EXPECT_EQ(TestNetworkLocation(s_, "\\\\nas\\private\\x", Connector("private")), Reachable);
  EXPECT_EQ(calls_, std::vector<std::string>{"\\\\nas\\private\\x|ann|s3cret"});
  ASSERT_EQ(host_.input_boxes.size(), 2u);
  EXPECT_EQ(host_.input_boxes[0].prompt, "User Name");
  EXPECT_EQ(host_.input_boxes[1].prompt, "Password");
  EXPECT_EQ(host_.input_boxes[1].title, "\\\\nas\\private\\x");
  EXPECT_EQ(TodoTexts(s_.todo), std::vector<std::string>{std::string(kNotMounted) + "\\\\nas\\private\\x"});
  // The password shows nowhere.
  for (const std::string& line : s_.report.lines) EXPECT_EQ(line.find("s3cret"), std::string::npos);
  for (const auto& box : host_.boxes) EXPECT_EQ(box.text.find("s3cret"), std::string::npos);
  EXPECT_FALSE(s_.run.BreakFlag);
}

// The whole log-on: the host's answers reach GIO's password request (the
// domain split off the user name), the mounted share joins the drive map,
// and the password shows in no line, box or program argument.
TEST_F(NetworkCheckTest, LogOnAnswersGiosPasswordRequestFromTheHost) {
  // The folder where the mounted share is expected to appear under XDG_RUNTIME_DIR.
  t_.dir.MakeDir("run/gvfs/smb-share:server=nas,share=private/x");
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", t_.dir.Posix("run"));
  host_.inputs = {"OFFICE\\ann", "s3cret"};
  std::vector<std::string> asked;
  sys::MountOptions options;
  // Takes the place of the real mount: it raises GIO's ask-password signal so the code's own
  // handler fills in user, domain and password from the host's answers, then records what the
  // operation holds.
  options.mount = [&](GFile* file, GMountOperation* op, int) -> sys::Error {
    g_signal_emit_by_name(op, "ask-password", "Password required", "root", "WORKGROUP",
                          GAskPasswordFlags(G_ASK_PASSWORD_NEED_PASSWORD | G_ASK_PASSWORD_NEED_USERNAME |
                                            G_ASK_PASSWORD_NEED_DOMAIN));
    gchar* uri = g_file_get_uri(file);
    asked.push_back(std::string(uri) + "|" + g_mount_operation_get_username(op) + "|" +
                    g_mount_operation_get_domain(op) + "|" + g_mount_operation_get_password(op));
    g_free(uri);
    return 0;
  };
  const NetworkConnector connect = [&](Session& s, std::string_view path, std::string_view user,
                                       std::string_view password) {
    return ConnectWithCredentials(s, path, user, password, options);
  };
  EXPECT_EQ(TestNetworkLocation(s_, "\\\\nas\\private\\x", connect), Reachable);
  // "OFFICE\ann" is split into user ann and domain OFFICE, and the mount is asked for the share
  // root's smb URI rather than the folder x.
  EXPECT_EQ(asked, std::vector<std::string>{"smb://nas/private/|ann|OFFICE|s3cret"});
  // The new network mapping added last points at the gvfs share folder, not at the subfolder.
  EXPECT_EQ(s_.drives.network().back().folder, t_.dir.Posix("run/gvfs/smb-share:server=nas,share=private"));
  for (const std::string& line : TodoTexts(s_.todo)) EXPECT_EQ(line.find("s3cret"), std::string::npos);
  for (const std::string& line : s_.report.lines) EXPECT_EQ(line.find("s3cret"), std::string::npos);
  for (const auto& box : host_.boxes) EXPECT_EQ(box.text.find("s3cret"), std::string::npos);
  for (const auto& argv : host_.launches) {
    for (const std::string& arg : argv) EXPECT_EQ(arg.find("s3cret"), std::string::npos);
  }
}

TEST_F(NetworkCheckTest, LogOnToAShareWhoseFolderIsMissingGivesShareOnly) {
  t_.dir.MakeDir("private");
  host_.inputs = {"ann", "pw"};
  // The connector maps "private", but "new" does not exist in it, so after one log-on the result
  // is ShareOnly rather than Unusable.
  EXPECT_EQ(TestNetworkLocation(s_, "\\\\nas\\private\\new", Connector("private")), ShareOnly);
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_EQ(TodoTexts(s_.todo), std::vector<std::string>{std::string(kNotMounted) + "\\\\nas\\private\\new"});
}

TEST_F(NetworkCheckTest, RefusedLogOnAndCancelledPassword) {
  // Refused on the folder, then the password box of the share is cancelled.
  host_.inputs = {"ann", "wrong", "ann", std::nullopt};
  host_.answers = {Answer::kOk};
  EXPECT_EQ(TestNetworkLocation(s_, "\\\\nas\\private\\x", Connector("", false)), Unusable);
  // The connector runs only once because the share root's password was cancelled before any second
  // call.
  EXPECT_EQ(calls_, std::vector<std::string>{"\\\\nas\\private\\x|ann|wrong"});
  EXPECT_EQ(host_.input_boxes.size(), 4u);
  EXPECT_EQ(TodoTexts(s_.todo), (std::vector<std::string>{std::string(kNotMounted) + "\\\\nas\\private\\x",
                                                     std::string(kNotMounted) + "\\\\nas\\private",
                                                     std::string(kDenied) + "\\\\nas\\private\\x\\"}));
  EXPECT_FALSE(s_.run.BreakFlag);
}

// Uses the real computer name so the path counts as local. It is still tested, and it still
// reaches Reachable, but with a "#-WARNING" line saying it is on this computer.
TEST_F(NetworkCheckTest, PathOnThisComputerIsTestedWithAWarning) {
  const std::string computer = sys::GetComputerNameText();
  ASSERT_FALSE(computer.empty());
  const std::string root = "\\\\" + computer + "\\docs";
  t_.drives.SetNetwork(root, t_.dir.Posix("docs"));
  EXPECT_EQ(TestNetworkLocation(s_, root + "\\sub"), Reachable);
  EXPECT_EQ(TodoTexts(s_.todo), std::vector<std::string>{"#-WARNING: LAN location is on this computer:  " + root + "\\sub"});
}

}  // namespace
}  // namespace korvu::app
