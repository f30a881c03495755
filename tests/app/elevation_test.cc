/*
 * Tests the helpers for running the program with or without administrator rights. They cover
 * patching a marker text near the end of a program file, and making a patched copy named with an
 * added "A". They also cover the warning when the copy's date differs from the program's, building
 * the pkexec command line that restarts the program with the display variables and data folder,
 * and the administrator check. File work uses a temporary folder. Drive paths go to the code under
 * test, and Posix paths go to the test's own system calls. The file layer can fail chosen
 * operations.
 */
#include "app/elevation.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/faulty_fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_session.h"

extern char** environ;

namespace korvu::app {
namespace {

using testing::FsOp;
using testing::ScriptedHost;
using testing::TestSession;

// Both texts are held as strings so cases can join them with filler. The 8 KiB boundary cases
// below show kHigh is 19 bytes long.
const std::string kHigh(kHighestAvailableText);
const std::string kInvoker(kAsInvokerText);

// Binary-looking filler: every byte value, repeated.
std::string Filler(size_t n) {
  std::string out(n, '\0');
  // Each byte is i*7 mod 256, so the filler holds every byte value and is the same for equal
  // lengths. That lets before and after contents be built independently.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 % 256);
  return out;
}

// Every box from these helpers has this title, a single Ok button, no default, and Ok as its
// answer.
ScriptedHost::Box UacBox(std::string text, Icon icon) {
  return {"KORVU_UAC", std::move(text), Buttons::kOk, icon, Answer::kNone, Answer::kOk};
}

int64_t MtimeNs(const std::string& posix) {
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return -1;
  // Nanoseconds, so the copy's time can be compared exactly with the program's.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Runs a program (no shell) and returns its exit status, -1 when it could
// not be started.
int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, unlike posix_spawnp, so args[0] must be a path to the
  // program.
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PatchFileTail, ReplacesTheOccurrenceNearestTheEndWithinTheLast8KiB) {
  struct Case {
    const char* name;
    std::string before;  // the file
    int result;
    std::string after;   // the file afterwards
  } cases[] = {
      {"near the end", Filler(20000) + kHigh + Filler(100), 1, Filler(20000) + kInvoker + Filler(100)},
      {"ending with the last byte", Filler(10000) + kHigh, 1, Filler(10000) + kInvoker},
      {"starting exactly 8192 bytes before the end", Filler(500) + kHigh + Filler(8192 - 19), 1,
       Filler(500) + kInvoker + Filler(8192 - 19)},
      {"one byte before the last 8 KiB", Filler(500) + kHigh + Filler(8192 - 18), 0,
       Filler(500) + kHigh + Filler(8192 - 18)},
      {"only far before the last 8 KiB", kHigh + Filler(9000), 0, kHigh + Filler(9000)},
      {"two occurrences", Filler(9000) + kHigh + Filler(40) + kHigh + Filler(3), 1,
       Filler(9000) + kHigh + Filler(40) + kInvoker + Filler(3)},
      {"short file, text at its start", kHigh + "xy", 1, kInvoker + "xy"},
      {"short file, whole text", kHigh, 1, kInvoker},
      {"text cut off by the end", Filler(300) + kHigh.substr(0, 18), 0, Filler(300) + kHigh.substr(0, 18)},
      {"not there", Filler(20000), 0, Filler(20000)},
      {"empty file", "", 0, ""},
  };
  // Only the last 8192 bytes are searched. A marker starting exactly 8192 bytes before the end is
  // found, and one starting a byte earlier is not. Of two markers only the one nearer the end is
  // replaced, and a marker cut off by the end of the file does not match. The result is 1 for a
  // patch and 0 for none, and no box is shown either way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    t.dir.WriteFile("program/korvu", c.before);
    EXPECT_EQ(PatchFileTail(t.session, t.dir.Drive("program/korvu"), kHighestAvailableText, kAsInvokerText),
              c.result);
    // Comparing with == inside EXPECT_TRUE keeps binary contents out of a failure message.
    EXPECT_TRUE(t.dir.ReadFile("program/korvu") == c.after);
    EXPECT_TRUE(t.host.boxes.empty());
  }
}

TEST(PatchFileTail, UnopenableFileShowsItsBoxAndGivesMinusOne) {
  struct Case {
    const char* name;
    int err;  // 0: the file is missing
    ScriptedHost::Box box;
  } cases[] = {
      {"missing", 0, UacBox("Unable to open / find: \r\n\r\nPATH", Icon::kNone)},
      {"access denied", EACCES,
       UacBox("Sharing violation / access denied : \r\n\r\n-Korvu must be closed before proceeding.   \r\n\r\n"
              "-Run this tool 'as Admin'\r\n\r\nPATH",
              Icon::kStop)},
      {"running program", ETXTBSY,
       UacBox("Sharing violation / access denied : \r\n\r\n-Korvu must be closed before proceeding.   \r\n\r\n"
              "-Run this tool 'as Admin'\r\n\r\nPATH",
              Icon::kStop)},
      {"other error", EIO, UacBox("Unable to open / find: \r\n\r\nPATH", Icon::kNone)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    Session& s = t.session;
    const std::string path = t.dir.Drive("program/korvu");
    // With err 0 the file is absent. Otherwise the file exists with a marker, and opening it for
    // writing fails with err.
    if (c.err != 0) {
      t.dir.WriteFile("program/korvu", Filler(100) + kHigh);
      t.faults.FailOn(FsOp::kOpenWrite, c.err);
    }
    // Every failure to open gives -1. EACCES and ETXTBSY show the sharing-violation box with the
    // stop icon, while a missing file or EIO shows the plain box with no icon.
    EXPECT_EQ(PatchFileTail(s, path, kHighestAvailableText, kAsInvokerText), -1);
    // The expected box text names the path handed in, put where the PATH placeholder was.
    c.box.text.replace(c.box.text.find("PATH"), 4, path);
    EXPECT_EQ(t.host.boxes, std::vector<ScriptedHost::Box>{c.box});
    if (c.err != 0) {
      // A failed open leaves the file exactly as written.
      EXPECT_TRUE(t.dir.ReadFile("program/korvu") == Filler(100) + kHigh);
    }
  }
}

TEST(NonElevatedCopy, PathGetsAnABeforeTheExtension) {
  struct Case {
    const char* program;
    const char* copy;
  } cases[] = {
      {"C:\\opt\\korvu\\korvu", "C:\\opt\\korvu\\korvuA"},
      {"C:\\Program Files\\Korvu\\Korvu.exe", "C:\\Program Files\\Korvu\\KorvuA.exe"},
      {"C:\\a.b\\korvu", "C:\\a.b\\korvuA"},
      {"C:\\bin\\.korvu", "C:\\bin\\.korvuA"},
      {"C:\\bin\\korvu.tar.gz", "C:\\bin\\korvu.tarA.gz"},
  };
  // "A" goes before the last dot of the file name only. A dot in a folder name or a leading dot
  // does not count, so korvu.tar.gz becomes korvu.tarA.gz.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(NonElevatedCopyPath(c.program), c.copy);
  }
}

TEST(NonElevatedCopy, MadeTwiceReplacesTheFirstCopy) {
  TestSession t;
  const std::string image = Filler(30000) + kHigh + Filler(200);
  // The third argument is the modification time in seconds, which the copy must keep to the
  // nanosecond.
  t.dir.WriteFile("program/korvu", image, 1'500'000'001);
  // A mode of 0750 lets the test see that the copy takes the program's permissions.
  ASSERT_EQ(chmod(t.dir.Posix("program/korvu").c_str(), 0750), 0);
  const std::string program = t.dir.Drive("program/korvu");
  const std::string copy = t.dir.Drive("program/korvuA");

  EXPECT_EQ(MakeNonElevatedCopy(t.session, program), 1);
  // A second call over the existing copy succeeds the same way and shows the same box.
  EXPECT_EQ(MakeNonElevatedCopy(t.session, program), 1);

  // The success box names the copy's path after "AskElevation=0" and uses the information icon.
  const ScriptedHost::Box done =
      UacBox("AskElevation=0\r\n\r\nFile created: \r\n\r\n" + copy + "   ", Icon::kInformation);
  EXPECT_EQ(t.host.boxes, (std::vector<ScriptedHost::Box>{done, done}));
  EXPECT_TRUE(t.dir.ReadFile("program/korvuA") == Filler(30000) + kInvoker + Filler(200));
  // The program itself is never changed.
  EXPECT_TRUE(t.dir.ReadFile("program/korvu") == image);
  EXPECT_EQ(MtimeNs(t.dir.Posix("program/korvuA")), MtimeNs(t.dir.Posix("program/korvu")));
  struct stat st;
  ASSERT_EQ(stat(t.dir.Posix("program/korvuA").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(t.dir.Posix("program"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Only the program and its copy remain, with no temporary file beside them.
  EXPECT_EQ(names, (std::vector<std::string>{"korvu", "korvuA"}));
  // The copy has the program's exact time, so there is no date warning.
  EXPECT_FALSE(NonElevatedCopyWarning(t.session, program));
}

TEST(NonElevatedCopy, FailuresShowTheirCodeAndLeaveNoNewCopy) {
  struct Case {
    const char* name;
    std::string image;
    FsOp op;  // kCount: no fault
    int err;
    const char* path_contains;
    int result;
    bool sharing_box;   // the sharing-violation box comes first
    bool old_copy_stays;
  } cases[] = {
      {"text already patched", Filler(9000) + kInvoker, FsOp::kCount, 0, "", 0, false, false},
      {"text outside the last 8 KiB", kHigh + Filler(9000), FsOp::kCount, 0, "", 0, false, false},
      // The copy's own path only, not the temporary ".korvuA.new" beside it.
      {"copy cannot be opened for patching", Filler(100) + kHigh, FsOp::kOpenWrite, EACCES, "\\korvuA", -1, true,
       false},
      {"copy cannot be made", Filler(100) + kHigh, FsOp::kCopyData, ENOSPC, "korvuA", -2, false, true},
      {"permissions cannot be set", Filler(100) + kHigh, FsOp::kSetMode, EPERM, "korvuA", -2, false, true},
      {"copy cannot be renamed into place", Filler(100) + kHigh, FsOp::kRename, EBUSY, "korvuA", -2, false, true},
  };
  // 0 means there was nothing to patch: the marker is already replaced, or it lies outside the
  // last 8 KiB. The old copy is then gone. -1 means the new copy could not be opened for patching.
  // The sharing-violation box comes first and the old copy is gone too. -2 means copying, setting
  // the mode or renaming failed, and the old copy stays. Every case ends with the "File not done"
  // box carrying its code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    Session& s = t.session;
    t.dir.WriteFile("program/korvu", c.image);
    // A stale copy exists before each run, so each case shows whether it is replaced, removed or
    // kept.
    t.dir.WriteFile("program/korvuA", "old copy");
    // The 0 offset makes the first matching call fail. The path text narrows the fault: "\korvuA"
    // matches the copy's drive path but not "\.korvuA.new", where a dot precedes the name.
    if (c.op != FsOp::kCount) t.faults.FailOn(c.op, c.err, 0, c.path_contains);

    EXPECT_EQ(MakeNonElevatedCopy(s, t.dir.Drive("program/korvu")), c.result);
    ASSERT_FALSE(t.host.boxes.empty());
    EXPECT_EQ(t.host.boxes.back(),
              UacBox("File not done. \r\n\r\nError code: " + std::to_string(c.result), Icon::kStop));
    EXPECT_EQ(t.host.boxes.size(), c.sharing_box ? 2u : 1u);
    if (c.old_copy_stays) {
      EXPECT_EQ(t.dir.ReadFile("program/korvuA"), "old copy");
    } else {
      EXPECT_FALSE(t.dir.Exists("program/korvuA"));
    }
    // The temporary ".korvuA.new" never remains, whatever failed.
    EXPECT_FALSE(t.dir.Exists("program/.korvuA.new"));
    EXPECT_TRUE(t.dir.ReadFile("program/korvu") == c.image);
  }
}

TEST(NonElevatedCopy, WarningWhenTheDatesDifferInDosForm) {
  struct Case {
    const char* name;
    int64_t program_mtime;  // -1: no file
    int64_t copy_mtime;
    bool warning;
  } cases[] = {
      {"same time", 1'600'000'000, 1'600'000'000, false},
      {"same two-second step", 1'600'000'000, 1'600'000'001, false},
      {"next two-second step", 1'600'000'001, 1'600'000'002, true},
      {"copy a day older", 1'600'000'000, 1'599'913'600, true},
      {"no copy", 1'600'000'000, -1, false},
      {"no program", -1, 1'600'000'000, false},
  };
  // The times are compared in two-second steps, floor(seconds/2). 1 600 000 000 and 1 600 000 001
  // share a step, and 1 600 000 001 and 1 600 000 002 do not. A missing file on either side gives
  // no warning.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    if (c.program_mtime >= 0) t.dir.WriteFile("program/korvu", "p", c.program_mtime);
    if (c.copy_mtime >= 0) t.dir.WriteFile("program/korvuA", "c", c.copy_mtime);
    EXPECT_EQ(NonElevatedCopyWarning(t.session, t.dir.Drive("program/korvu")), c.warning);
  }
}

TEST(NonElevatedCopy, CopyOfTheBuiltProgramRuns) {
  // Needs a real built binary named by KORVU_CLI, and is skipped when the variable is unset or
  // empty.
  const char* cli = std::getenv("KORVU_CLI");
  if (cli == nullptr || *cli == '\0') GTEST_SKIP() << "KORVU_CLI is not set";
  TestSession t;
  std::filesystem::copy_file(cli, t.dir.Posix("program/korvu-cli"));
  const std::string program = t.dir.Drive("program/korvu-cli");

  EXPECT_EQ(MakeNonElevatedCopy(t.session, program), 1);
  const std::string copy = t.dir.ReadFile("program/korvu-cliA");
  // Only the last kPatchTailBytes are searched, so a marker elsewhere in the binary does not fail
  // the test.
  const std::string tail = copy.substr(copy.size() - kPatchTailBytes);
  EXPECT_EQ(tail.find(kHigh), std::string::npos);
  EXPECT_NE(tail.find(kInvoker), std::string::npos);
  // The patched copy must still start and exit with 0 for --version.
  EXPECT_EQ(RunProgram({t.dir.Posix("program/korvu-cliA"), "--version"}), 0);
}

TEST(Elevate, ArgvHandsTheBatchListOverAsOneArgument) {
  const Environment env = {{"DISPLAY", ":0"}, {"XAUTHORITY", "/run/user/1000/x auth"}};
  // pkexec is started detached through setsid --fork --wait. It runs /usr/bin/env, which gets the
  // handed-on variables as NAME=value.
  const std::vector<std::string> head = {"setsid", "--fork", "--wait", "pkexec", "/usr/bin/env",
                                         "DISPLAY=:0", "XAUTHORITY=/run/user/1000/x auth"};
  // A relative batch path is made absolute against this folder.
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* program;
    const char* batch;
    std::vector<std::string> tail;  // after `head`; empty = no argument vector at all
  } cases[] = {
      {"/opt/korvu/korvu", "", {"/opt/korvu/korvu"}},
      {"/opt/korvu/korvu", "/home/ann/My \"Lists\"/it's a $list.bal",
       {"/opt/korvu/korvu", "/home/ann/My \"Lists\"/it's a $list.bal"}},
      {"/opt/my korvu/korvu", "-rf x.bal", {"/opt/my korvu/korvu", cwd + "/-rf x.bal"}},
      {"/opt/korvu/korvu", "--data-dir=/etc", {"/opt/korvu/korvu", cwd + "/--data-dir=/etc"}},
      {"/opt/a=b/korvu", "/x.bal", {}},
      {"korvu", "/x.bal", {}},
      {"-korvu", "/x.bal", {}},
  };
  // The program and the batch list follow the head, each as one argument, with quotes, apostrophes
  // and $ untouched. A batch path such as "-rf x.bal" or "--data-dir=/etc" becomes cwd/…, so it
  // cannot be read as an option. A program path that is relative, starts with "-" or contains "="
  // gives an empty vector. env would take such an argument as an option or a variable assignment.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + std::string(" ") + c.batch);
    std::vector<std::string> expected;
    // An empty tail means ElevateArgv returns an empty vector, not the head alone.
    if (!c.tail.empty()) {
      expected = head;
      expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    }
    EXPECT_EQ(ElevateArgv(c.program, c.batch, env), expected);
  }
  // Variables that are not set are left out.
  EXPECT_EQ(ElevateArgv("/k", "", {}),
            (std::vector<std::string>{"setsid", "--fork", "--wait", "pkexec", "/usr/bin/env", "/k"}));
}

// The elevated program keeps the user's data folder: it comes before the
// batch list, as one argument, and only as an absolute path.
TEST(Elevate, ArgvHandsTheDataFolderOver) {
  const std::vector<std::string> head = {"setsid", "--fork", "--wait", "pkexec", "/usr/bin/env", "/k"};
  struct Case {
    const char* data_dir;
    const char* batch;
    std::vector<std::string> tail;  // after `head`
  } cases[] = {
      {"/home/ann/Documents/Korvu", "/home/ann/Documents/Korvu/Daily.bal",
       {"--data-dir=/home/ann/Documents/Korvu", "/home/ann/Documents/Korvu/Daily.bal"}},
      {"/home/ann/my data", "", {"--data-dir=/home/ann/my data"}},
      {"", "/x.bal", {"/x.bal"}},
      {"relative", "/x.bal", {"/x.bal"}},
  };
  // "--data-dir=" with the folder comes right after the program and before the batch list. An
  // empty or relative folder is left out entirely.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_dir);
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(ElevateArgv("/k", c.batch, {}, c.data_dir), expected);
  }
}

// pkexec drops the environment: the display's variables are handed on, and
// without XAUTHORITY the cookie file of the user's home.
TEST(Elevate, GuiEnvironmentNamesTheUsersCookie) {
  testing::TempDir dir;
  dir.WriteFile("home/.Xauthority", "cookie");
  const std::string home = dir.Posix("home");
  {
    testing::ScopedEnv env;
    env.Set("HOME", home.c_str());
    env.Set("DISPLAY", ":1");
    // Set with nullptr removes the variable within this scope.
    env.Set("XAUTHORITY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    const Environment gui = GuiEnvironment();
    EXPECT_EQ(gui.at("DISPLAY"), ":1");
    // Without XAUTHORITY the cookie is named as HOME/.Xauthority, a file that exists here.
    EXPECT_EQ(gui.at("XAUTHORITY"), dir.Posix("home/.Xauthority"));
  }
  {
    testing::ScopedEnv env;
    env.Set("HOME", home.c_str());
    env.Set("DISPLAY", ":1");
    env.Set("XAUTHORITY", "/run/user/1000/auth");
    // A set XAUTHORITY is handed on unchanged.
    EXPECT_EQ(GuiEnvironment().at("XAUTHORITY"), "/run/user/1000/auth");
  }
}

// Root's window gets what reaches the display and nothing else: a
// platform plug-in such as "vnc:port=5977" would have it listen on the
// network, and the user's runtime folder is not root's to use.
TEST(Elevate, OnlyTheDisplayIsHandedOn) {
  struct Case {
    const char* wayland;
    const char* runtime;
    const char* handed_on;  // nullptr: not handed on
  } cases[] = {
      {"wayland-0", "/run/user/1000", "/run/user/1000/wayland-0"},
      {"/run/user/1000/wayland-1", "/run/user/1000", "/run/user/1000/wayland-1"},
      {"wayland-0", nullptr, nullptr},
  };
  // A bare WAYLAND_DISPLAY name is joined to XDG_RUNTIME_DIR and handed on as a full path, and an
  // absolute one is handed on as it is. Without XDG_RUNTIME_DIR the name is dropped.
  // QT_QPA_PLATFORM, XDG_SESSION_TYPE and XDG_RUNTIME_DIR itself never appear.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wayland) + " in " + (c.runtime != nullptr ? c.runtime : "(unset)"));
    testing::ScopedEnv env;
    env.Set("DISPLAY", ":1");
    env.Set("XAUTHORITY", "/run/user/1000/auth");
    env.Set("WAYLAND_DISPLAY", c.wayland);
    env.Set("XDG_RUNTIME_DIR", c.runtime);
    env.Set("QT_QPA_PLATFORM", "vnc:port=5977");
    env.Set("XDG_SESSION_TYPE", "wayland");
    Environment expected = {{"DISPLAY", ":1"}, {"XAUTHORITY", "/run/user/1000/auth"}};
    if (c.handed_on != nullptr) expected["WAYLAND_DISPLAY"] = c.handed_on;
    EXPECT_EQ(GuiEnvironment(), expected);
  }
  // Whatever the caller passes, only the display's variables reach root.
  const Environment given = {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "vnc:port=5977"}, {"XDG_RUNTIME_DIR", "/run/user/1000"},
                             {"LD_PRELOAD", "/tmp/x.so"}};
  // ElevateArgv filters a given map the same way: of its four entries only DISPLAY=:0 reaches the
  // command line.
  EXPECT_EQ(ElevateArgv("/k", "", given),
            (std::vector<std::string>{"setsid", "--fork", "--wait", "pkexec", "/usr/bin/env", "DISPLAY=:0", "/k"}));
}

TEST(Elevate, ButtonStartsTheProgramWithTheCurrentBatchList) {
  TestSession t;
  t.session.locations.CurrentBatchPath = t.dir.Drive("data/batch/my list.bal");
  // The host records the launch instead of running it. The call returns true and shows no box.
  EXPECT_TRUE(RestartElevated(t.session, "/opt/korvu/korvu"));
  t.session.locations.DataDir = t.dir.Drive("data");
  const std::vector<std::vector<std::string>> expected = {ElevateArgv(
      "/opt/korvu/korvu", t.dir.Posix("data/batch/my list.bal"), GuiEnvironment(), t.dir.Posix("data"))};
  EXPECT_EQ(t.host.launches, expected);
  EXPECT_TRUE(t.host.boxes.empty());
}

TEST(Elevate, AdministratorIsUserIdZero) {
  // Only user id 0 counts as administrator. The form without an argument checks the effective user
  // id.
  EXPECT_TRUE(IsUserAdmin(0));
  EXPECT_FALSE(IsUserAdmin(1000));
  EXPECT_EQ(IsUserAdmin(), geteuid() == 0);
}

}  // namespace
}  // namespace korvu::app
