// The fixture of the end-to-end tests of korvu-cli: the built program (its
// path in the environment variable KORVU_CLI) runs on temporary trees, with
// a data folder of its own whose Korvu.ini maps drive S: to the sources and
// T: to the backup drive. HOME and the XDG folders point into the temporary
// folder, so nothing of the user's is read or written; the fstab the
// program reads is the test's own (empty unless a test writes it).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace korvu::cli {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// The null-terminated array of C strings execve wants.
inline std::vector<char*> CStrings(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// A line that names an error as the program tells one: "ERROR" among its
// first ten characters, after a journal priority ("<3>") on stderr or the
// time stamp of a report line ("yyyy-mm-dd_hh:nn:ss ").
inline bool IsErrorLine(std::string_view line, bool report_line) {
  if (report_line) line.remove_prefix(std::min<size_t>(line.size(), 20));
  if (line.size() >= 3 && line[0] == '<' && line[2] == '>') line.remove_prefix(3);
  return line.substr(0, 10).find("ERROR") != std::string_view::npos;
}

// The invariant of every run: one that told of an error (on stderr or in
// its report) never ends with status 0. Every run of the fixture is held
// to it.
inline void ExpectNoErrorLineWithSuccess(const Result& r, const std::string& report) {
  if (r.status != 0) return;
  for (const auto& [text, report_lines] : {std::pair{&r.err, false}, std::pair{&report, true}}) {
    size_t start = 0;
    while (start < text->size()) {
      const size_t end = std::min(text->find('\n', start), text->size());
      const std::string_view line = std::string_view(*text).substr(start, end - start);
      if (IsErrorLine(line, report_lines)) {
        ADD_FAILURE() << "status 0 after an error line" << (report_lines ? " in the report" : " on stderr") << ": "
                      << line;
      }
      start = end + 1;
    }
  }
}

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
    dir_.MakeDir("run");
    dir_.WriteFile("fstab", "");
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

  // The environment of the program: ours, with HOME and the XDG folders
  // inside the temporary folder.
  std::vector<std::string> ChildEnv() const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
      env.push_back(entry);
    }
    env.push_back("HOME=" + dir_.Posix("home"));
    env.push_back("XDG_DATA_HOME=" + dir_.Posix("home/.local/share"));
    env.push_back("XDG_CONFIG_HOME=" + dir_.Posix("home/.config"));
    env.push_back("XDG_RUNTIME_DIR=" + dir_.Posix("run"));
    env.push_back("XDG_STATE_HOME=" + dir_.Posix("state"));
    env.push_back("KORVU_FSTAB=" + dir_.Posix("fstab"));  // the machine's fstab does not reach the tests
    return env;
  }

  // Runs the program with `args` (argv[0] first) in the temporary folder;
  // standard input is /dev/null, or a file holding `input` when given;
  // `more_env` is added to the environment.
  Result Exec(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt,
              const std::vector<std::string>& more_env = {}) {
    std::vector<std::string> env = ChildEnv();
    env.insert(env.end(), more_env.begin(), more_env.end());
    if (input) dir_.WriteFile("stdin.txt", *input);
    const std::string in_path = input ? Path("stdin.txt") : std::string("/dev/null");
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(env);

    const std::string out_path = stdout_to_.empty() ? Path("stdout.txt") : stdout_to_;
    const std::string err_path = Path("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open(in_path.c_str(), O_RDONLY);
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
    r.out = stdout_to_.empty() ? dir_.ReadFile("stdout.txt") : std::string();
    r.err = dir_.ReadFile("stderr.txt");
    ExpectNoErrorLineWithSuccess(r, ReportOf(args));
    return r;
  }

  // The text of the report file a run's arguments name (--report-out);
  // empty without one or when the run wrote none.
  std::string ReportOf(const std::vector<std::string>& args) const {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] != "--report-out") continue;
      const std::string rel = args[i + 1].substr(std::min(args[i + 1].size(), dir_.path().size() + 1));
      if (args[i + 1].starts_with(dir_.path() + "/") && dir_.Exists(rel)) return dir_.ReadFile(rel);
    }
    return {};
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
  // Where the program's stdout goes when not to a file of the test
  // ("/dev/full"); Result::out is then empty.
  std::string stdout_to_;
};

}  // namespace korvu::cli
