// End-to-end tests of korvu-cli: the built program (its path in the
// environment variable KORVU_CLI) runs on temporary trees, with a data
// folder of its own whose Korvu.ini maps drive S: to the sources and T: to
// the backup drive. HOME and the XDG folders point into the temporary
// folder, so nothing of the user's is read or written.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace korvu::cli {
namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class CliE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* cli = std::getenv("KORVU_CLI");
    if (cli == nullptr || *cli == '\0') GTEST_SKIP() << "KORVU_CLI is not set";
    cli_ = cli;
    dir_.WriteFile("src/A/a.txt", "alpha");
    dir_.WriteFile("src/A/sub/b.txt", "beta");
    dir_.MakeDir("trg");
    dir_.MakeDir("home");
    WriteIni("");
  }

  // The settings file: the drives, the usage log on, and `more`.
  void WriteIni(const std::string& more) {
    dir_.WriteFile("data/Korvu.ini", "[Korvu]\nSaveLastExecDate=1\n" + more + "[Drives]\nS=" + dir_.Posix("src") +
                                         "\nS.type=3\nT=" + dir_.Posix("trg") +
                                         "\nT.label=BACKUP DISK\nT.type=3\n");
  }
  void WriteList(const std::string& name, const std::string& text) { dir_.WriteFile("data/" + name, text); }

  // Runs korvu-cli with --data-dir, --todo-out and --report-out, then `args`.
  Result Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {cli_,           "--data-dir", dir_.Posix("data"), "--todo-out",
                                     Path("todo.txt"), "--report-out", Path("report.txt")};
    argv.insert(argv.end(), args.begin(), args.end());
    return Exec(argv);
  }

  Result Exec(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
      env.push_back(entry);
    }
    env.push_back("HOME=" + dir_.Posix("home"));
    env.push_back("XDG_DATA_HOME=" + dir_.Posix("home/.local/share"));
    env.push_back("XDG_CONFIG_HOME=" + dir_.Posix("home/.config"));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const std::string out_path = Path("stdout.txt");
    const std::string err_path = Path("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      chdir(dir_.path().c_str());
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    Result r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = dir_.ReadFile("stdout.txt");
    r.err = dir_.ReadFile("stderr.txt");
    return r;
  }

  std::string Path(const std::string& rel) const { return dir_.Posix(rel); }
  std::string Read(const std::string& rel) const { return dir_.Exists(rel) ? dir_.ReadFile(rel) : "(missing)"; }
  static std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return buffer;
  }

  testing::TempDir dir_;
  std::string cli_;
};

const char kJob[] = "S:\\A\\*.* > T:\\B /us\r\n";

TEST_F(CliE2e, PreviewWritesTheTodoList) {
  WriteList("list.bal", std::string("#' daily\r\n") + kJob);
  const Result r = Run({"--answers", "no", "list.bal", "/l"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("todo.txt"),
            "0\t#' daily\n"
            "0\t#-New Target Directory: T:\\B\n"
            "0\t# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /us ==\n"
            "1\t=[S:\\A\t >> T:\\B\n"
            "1\t[-S:\\A\t >> T:\\B\n"
            "1\t+-a.txt\t >> \n"
            "1\t=[S:\\A\\sub\t >> T:\\B\\sub\n"
            "1\t[-S:\\A\\sub\t >> T:\\B\\sub\n"
            "1\t+-b.txt\t >> \n"
            "0\t# == PREVIEW DONE WITH WARNINGS (SEE REPORT): 1\n");
  EXPECT_NE(r.err.find("[Confirm] Create Target directory now: \\n\\n(No=Create later, Cancel=Skip line)\\n\\n"
                       "T:\\B => no"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(dir_.Exists("trg/B"));
}

TEST_F(CliE2e, RunCopiesAndASecondRunCopiesNothing) {
  WriteList("list.bal", kJob);
  Result r = Run({"--answers", "yes", "list.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha");
  EXPECT_EQ(Read("trg/B/sub/b.txt"), "beta");
  EXPECT_EQ(Read("todo.txt"),
            "0\t# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /us ==\n"
            "0\t=[S:\\A\t >> T:\\B\n"
            "0\t+>a.txt\t >> \n"
            "0\t=[S:\\A\\sub\t >> T:\\B\\sub\n"
            "0\t[>S:\\A\\sub\t >> T:\\B\\sub\n"
            "0\t+>b.txt\t >> \n"
            "0\t# == RUN done!\n");
  // The usage log: a section named after the list's path without its drive.
  std::string section = dir_.Posix("data/list.bal");
  for (char& c : section) {
    if (c == '/') c = '\\';
  }
  // (Lines the program adds end in CR LF; the test's own lines in LF.)
  std::string ini = Read("data/Korvu.ini");
  std::erase(ini, '\r');
  EXPECT_NE(ini.find("[" + section + "]\nLastExecDate=" + Today() + "\nTotCopykByte=0\n"), std::string::npos)
      << ini;

  r = Run({"list.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("todo.txt"),
            "0\t# == Update (backup) - S:\\A\\*.*\t >  T:\\B  /us ==\n"
            "0\t# == RUN done!\n");
}

TEST_F(CliE2e, UnattendedRunSavesTheReportBesideTheList) {
  WriteList("Daily.bal", kJob);
  const Result r = Run({"Daily.bal", "/Rs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha");
  const std::string saved = Read("data/Daily.txt");
  EXPECT_NE(saved.find("#-# Batch START run: C:" + std::string(1, '\\')), std::string::npos) << saved;
  EXPECT_NE(saved.find("  +copy OK: S:\\A\\a.txt > T:\\B\\a.txt\r\n"), std::string::npos) << saved;
  // The report of --report-out is the same report with LF line ends.
  const std::string report = Read("report.txt");
  EXPECT_NE(report.find("#=# BATCH RUN done! "), std::string::npos) << report;
  EXPECT_EQ(report.find('\r'), std::string::npos);
  // No question was asked: quiet mode 2 creates the target later.
  EXPECT_EQ(r.err.find("=> "), std::string::npos) << r.err;

  // "/RS" runs unattended too, but saves nothing.
  dir_.WriteFile("data/Daily.txt", "old");
  EXPECT_EQ(Run({"Daily.bal", "/RS"}).status, 0);
  EXPECT_EQ(Read("data/Daily.txt"), "old");
}

TEST_F(CliE2e, AnswersDriveTheQuestions) {
  WriteList("seg.bal",
            "#'?Photos\r\nS:\\A\\*.* > T:\\P /u\r\n#'?.\r\n"
            "#'?Docs\r\nS:\\A\\*.* > T:\\D /u\r\n#'?.\r\n");
  const Result r = Run({"--answers", "no,yes,yes", "seg.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir_.Exists("trg/P"));
  EXPECT_EQ(Read("trg/D/a.txt"), "alpha");
  EXPECT_NE(r.err.find("[Korvu question] Process SEGMENT ?\\n\\nPhotos    => no"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[Korvu question] Process SEGMENT ?\\n\\nDocs    => yes"), std::string::npos) << r.err;

  // Unanswered, a question takes its negative choice: Cancel here, which
  // ends the run (exit status 3).
  const Result stopped = Run({"seg.bal", "/r"});
  EXPECT_EQ(stopped.status, 3) << stopped.err;
  EXPECT_NE(Read("todo.txt").find("0\t#'?Photos\n"), std::string::npos);
}

TEST_F(CliE2e, ExitStatus) {
  WriteList("good.bal", kJob);
  WriteList("empty.bal", "");
  WriteList("broken.bal", "garbage\r\n");
  dir_.WriteFile("trg/file", "not a folder");
  WriteList("error.bal", "S:\\A\\*.* > T:\\file\\B /u\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // a text stderr holds
  } cases[] = {
      {{"good.bal", "/R"}, 0, ""},
      {{"good.bal"}, 0, ""},
      {{"--bogus", "good.bal", "/r"}, 2, "unknown option: --bogus"},
      {{"good.bal", "/r", "extra"}, 2, "too many parameters"},
      {{"good.bal", "/x"}, 2, "unknown second parameter: /x"},
      {{"--answers", "maybe", "good.bal", "/r"}, 2, "--answers"},
      {{"missing.bal", "/r"}, 2, "batch list not found"},
      {{"missing.bal"}, 2, "batch list not found"},
      {{"empty.bal", "/r"}, 2, "the batch list is empty"},
      {{"no-such-folder", "/r"}, 2, "not a batch list"},
      {{"broken.bal", "/r"}, 3, "Invalid batch line"},
      {{"--answers", "ok", "broken.bal", "/r"}, 0, "Invalid batch line"},
      {{"--answers", "yes", "error.bal", "/r"}, 1, "Create Target directory now"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_NE(Read("todo.txt").find("#-# ERROR: Unable to create Target Dir. (Not a directory): T:\\file\\B"),
            std::string::npos);
}

// Bad input: each bad line gets its message, the rest of the list goes on,
// and nothing of a rejected line reaches the disk.
TEST_F(CliE2e, BadLinesAreRejectedAndTheRestRuns) {
  WriteList("bad.bal",
            "garbage line\r\n"
            "S:\\A\\*.* > T:\\Date /u t=[]\r\n"
            "S:\\A\\*.* > T:\\Size /u z=[5]\r\n"
            "|NO SUCH DISK|\\A\\*.* > T:\\Name /u\r\n"
            "S:\\Missing\\*.* > T:\\Missing /u\r\n"
            "S:\\A\\*.* > T:\\" +
                std::string(1 << 20, 'x') +
                " /u\r\n"
                "S:\\A\\*.* > |backup disk|\\Good /u\r\n");
  const Result r = Run({"--answers", "ok,no,yes", "bad.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(Read("todo.txt"),
            "0\t#-SKIPPED: DRIVE NOT FOUND |NO SUCH DISK|\n"
            "0\t#-# WARNING: Source Directory not found: S:\\Missing\n"
            "0\t#-SKIPPED: Batch line too long (1048593 bytes): S:\\A\\*.* > T:\\" +
                std::string(66, 'x') +
                " ...\n"
                "0\t# == Update (backup) - S:\\A\\*.*\t >  T:\\Good  /u ==\n"
                "0\t=[S:\\A\t >> T:\\Good\n"
                "0\t+>a.txt\t >> \n"
                "0\t# == RUN done!\n");
  for (const char* box : {"[Korvu question] Invalid batch line: \\n\\ngarbage line\\n\\nSkip and continue ?    => ok",
                          "[Korvu error] Skipped - No date given:  u t=[]   ",
                          "[Korvu error] Skipped - Invalid size on:  u z=[5]   ",
                          "[Warning] Source Directory not found: \\n\\nS:\\Missing\\n\\n(No=Skip line)\\n\\nCreate "
                          "directory ? => no"}) {
    EXPECT_NE(r.err.find(box), std::string::npos) << box;
  }
  EXPECT_EQ(Read("trg/Good/a.txt"), "alpha");
  for (const char* untouched : {"trg/Date", "trg/Size", "trg/Name", "trg/Missing", "src/Missing"}) {
    EXPECT_FALSE(dir_.Exists(untouched)) << untouched;
  }
}

TEST_F(CliE2e, BadListFiles) {
  dir_.WriteFile("data/binary.bal", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0", 12));
  WriteList("huge.bal", std::string((16 << 20) + 10, '#'));
  for (const char* name : {"binary.bal", "huge.bal"}) {
    SCOPED_TRACE(name);
    const Result r = Run({name, "/r"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_FALSE(dir_.Exists("todo.txt"));
  }
}

TEST_F(CliE2e, BatchLineAsFirstParameter) {
  const Result r = Run({"--answers", "yes", "S:\\A\\*.* > T:\\Line /u", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/Line/a.txt"), "alpha");

  // Without a second parameter the program prints the lines it loaded.
  WriteList("Korvu.bal", "# the default list\r\nS:\\A\\*.* > T:\\X /u\r\n");
  const Result listed = Run({});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "# the default list\nS:\\A\\*.* > T:\\X /u\n");
}

TEST_F(CliE2e, ALaterRunRemovesStrayTemporaryFilesWhereItCopies) {
  WriteList("list.bal", kJob);
  ASSERT_EQ(Run({"--answers", "yes", "list.bal", "/r"}).status, 0);
  // Left by a run that died mid-copy: one where the next run copies, one
  // in a folder it does not write to.
  const std::time_t an_hour_ago = std::time(nullptr) - 3600;
  dir_.WriteFile("trg/B/.korvu-tmp-0badc0de-a.txt", "partial", an_hour_ago);
  dir_.WriteFile("trg/B/sub/.korvu-tmp-0badc0de-b.txt", "partial", an_hour_ago);
  dir_.WriteFile("src/A/a.txt", "alpha 2", std::time(nullptr) + 60);
  const Result r = Run({"list.bal", "/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha 2");
  EXPECT_FALSE(dir_.Exists("trg/B/.korvu-tmp-0badc0de-a.txt"));
  EXPECT_TRUE(dir_.Exists("trg/B/sub/.korvu-tmp-0badc0de-b.txt"));
  EXPECT_NE(Read("report.txt").find("#-Removed stray temporary file of an interrupted copy: T:\\B\\.korvu-tmp-0badc0de-a.txt"),
            std::string::npos)
      << Read("report.txt");
}

}  // namespace
}  // namespace korvu::cli
