/*
 * Tests the desktop launcher writer. It covers the quoting of the program path in the Exec key,
 * the exact entry text and its 0755 mode, and replacing and removing an existing launcher. It also
 * covers finding the desktop folder through user-dirs.dirs or under HOME. When the tools are
 * installed, it validates the file and launches it through gio. Environment variables are set
 * through ScopedEnv objects that live as long as each test or fixture. External programs run
 * without a shell through posix_spawnp.
 */
#include "app/desktop_icon.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/test_session.h"

extern char** environ;

namespace korvu::app {
namespace {

using testing::TestSession;

using testing::ScopedEnv;

// Runs a program found in PATH (no shell) and returns its exit status, -1
// when it could not be started.
int RunProgram(const std::vector<std::string>& argv) {
  // The pointers point into argv's strings, so argv must outlive the spawn. The list ends with
  // nullptr as the exec family requires.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for args[0]. Any non-zero result means the program did not start.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A program killed by a signal also gives -1, the same as one that never started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const char* path) { return access(path, X_OK) == 0; }

unsigned ModeOf(const std::string& posix) {
  struct stat st;
  // Keeps only the permission bits so a mode such as 0755 compares directly. Gives 0 when the file
  // cannot be stat'ed.
  return stat(posix.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Sorted so comparisons do not depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

// A desktop folder named in a user-dirs.dirs of its own.
struct DesktopFixture {
  DesktopFixture() {
    dir.MakeDir("config");
    // The named desktop folder contains a space and does not exist yet. The XDG_CONFIG_HOME set
    // below points the code at this config folder.
    dir.WriteFile("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + dir.Posix("My Desktop") + "\"\n");
  }
  TestSession t;
  testing::TempDir dir;
  // Declared after dir, so dir is already constructed when its path is read here.
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Posix("config")};
};

TEST(DesktopIcon, ExecQuotingFollowsTheEntryFormat) {
  struct Case {
    const char* arg;
    const char* exec;  // as stored in the file
  } cases[] = {
      {"/opt/korvu/korvu", "\"/opt/korvu/korvu\""},
      {"/opt/my korvu/korvu", "\"/opt/my korvu/korvu\""},
      {"/a\"b", "\"/a\\\\\"b\""},
      {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
      {"/a\\b", "\"/a\\\\\\\\b\""},
      {"/100%/k", "\"/100%%/k\""},
      {"/it's", "\"/it's\""},
  };
  // Two escapings are checked together. Exec quoting puts the path in double quotes and puts a
  // backslash before ", $, ` and \, and doubles %. The entry-string escaping then doubles every
  // backslash. For example, /a"b becomes "/a\"b" and then "/a\\"b" in the file, while an
  // apostrophe passes unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(EscapeDesktopString(QuoteDesktopExecArg(c.arg)), c.exec);
  }
}

TEST(DesktopIcon, WritesAValidExecutableLauncherIntoTheDesktopFolder) {
  DesktopFixture f;
  // The desktop folder did not exist beforehand, so making the icon also creates it. 0 means
  // success.
  ASSERT_EQ(MakeDesktopIcon(f.t.session, "/opt/korvu/bin/korvu"), 0);
  const std::string file = f.dir.Posix("My Desktop/korvu.desktop");
  EXPECT_EQ(f.dir.ReadFile("My Desktop/korvu.desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Korvu\n"
            "Comment=Back up and synchronise folders\n"
            "Exec=\"/opt/korvu/bin/korvu\" %f\n"
            "Path=/opt/korvu/bin\n"
            "Icon=korvu\n"
            "Terminal=false\n"
            "Categories=Utility;Archiving;\n");
  // The launcher is written executable, with mode exactly 0755.
  EXPECT_EQ(ModeOf(file), 0755u);
  // The content and mode checks above have already run when the test is skipped for a missing
  // validator.
  if (!HaveProgram("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
  EXPECT_EQ(RunProgram({"desktop-file-validate", file}), 0);
}

TEST(DesktopIcon, ReplacesAnExistingLauncher) {
  DesktopFixture f;
  f.dir.WriteFile("My Desktop/korvu.desktop", "old");
  // The old file is private and not executable. Replacing it must reset the mode to 0755 and leave
  // no second file beside it.
  ASSERT_EQ(chmod(f.dir.Posix("My Desktop/korvu.desktop").c_str(), 0600), 0);
  ASSERT_EQ(MakeDesktopIcon(f.t.session, "/opt/korvu/bin/korvu"), 0);
  EXPECT_EQ(f.dir.ReadFile("My Desktop/korvu.desktop"), DesktopEntryText("/opt/korvu/bin/korvu"));
  EXPECT_EQ(ModeOf(f.dir.Posix("My Desktop/korvu.desktop")), 0755u);
  EXPECT_EQ(Names(f.dir.Posix("My Desktop")), std::vector<std::string>{"korvu.desktop"});
  // Removing deletes just that file.
  EXPECT_EQ(MakeDesktopIcon(f.t.session, "/opt/korvu/bin/korvu", true), 0);
  EXPECT_TRUE(Names(f.dir.Posix("My Desktop")).empty());
}

TEST(DesktopIcon, WithoutUserDirsTheDesktopIsInTheHomeFolder) {
  TestSession t;
  testing::TempDir home;
  ScopedEnv home_env("HOME", home.path());
  // The config folder holds no user-dirs.dirs, so the launcher goes to HOME/Desktop.
  ScopedEnv config("XDG_CONFIG_HOME", home.Posix(".config"));
  ASSERT_EQ(MakeDesktopIcon(t.session, "/usr/bin/korvu"), 0);
  EXPECT_TRUE(home.Exists("Desktop/korvu.desktop"));
  // A program path that is not absolute is refused with EINVAL.
  EXPECT_EQ(MakeDesktopIcon(t.session, "korvu"), EINVAL);
}

// The desktop's own reader (GLib, through `gio launch`) starts the program
// at an awkward path from the launcher.
TEST(DesktopIcon, ExecLineRoundTripsAnAwkwardPath) {
  if (!HaveProgram("/usr/bin/gio") || !HaveProgram("/usr/bin/desktop-file-validate")) {
    GTEST_SKIP() << "gio or desktop-file-validate is not installed";
  }
  DesktopFixture f;
  // The folder name holds a space, ", $, `, \, an apostrophe and a semicolon, each of which the
  // Exec line must carry through.
  const std::string folder = "q b\"c$d`e\\f'g;h";
  // The script writes its own $0 to out.tmp and then renames it to out. So out only ever appears
  // with its whole content.
  f.dir.WriteFile(folder + "/korvu",
                  "#!/bin/sh\nprintf '%s' \"$0\" > '" + f.dir.Posix("out.tmp") + "' && mv '" +
                      f.dir.Posix("out.tmp") + "' '" + f.dir.Posix("out") + "'\n");
  const std::string program = f.dir.Posix(folder + "/korvu");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);

  ASSERT_EQ(MakeDesktopIcon(f.t.session, program), 0);
  const std::string launcher = f.dir.Posix("My Desktop/korvu.desktop");
  EXPECT_EQ(RunProgram({"desktop-file-validate", launcher}), 0);
  ASSERT_EQ(RunProgram({"gio", "launch", launcher}), 0);
  // The launched program runs on its own; wait for what it wrote.
  for (int i = 0; i < 200 && !f.dir.Exists("out"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(f.dir.Exists("out"));
  // The program received exactly its own path, which shows the Exec line decodes back to it.
  EXPECT_EQ(f.dir.ReadFile("out"), program);
}

}  // namespace
}  // namespace korvu::app
