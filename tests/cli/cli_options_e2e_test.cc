// End-to-end tests of korvu-cli's options and commands: -h, -V, -q, -v, -n,
// --json, a batch list on standard input, relative paths, --drives with
// the data folder's drives, the data folder of a build-tree run, --usage,
// --overdue and --run-overdue, and the journal's priorities.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_e2e_fixture.h"

namespace korvu::cli {
namespace {

const char kJob[] = "S:\\A\\*.* > T:\\B /us\r\n";

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The text's last line.
std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return lines.empty() ? std::string() : lines.back();
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The date `days` days before today, "yyyy-mm-dd", local time.
std::string DaysBefore(int days) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_mday -= days;
  tm.tm_hour = 12;
  const std::time_t then = std::mktime(&tm);
  localtime_r(&then, &tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
  return buffer;
}

// The start of a line of "LIST jobs Usage details": the mark, the name
// right aligned in 16 columns, three blanks.
std::string Row(const std::string& mark, const std::string& name) {
  return mark + std::string(16 - name.size(), ' ') + name + "   ";
}

class CliOptions : public CliE2e {
 protected:
  void SetUp() override {
    CliE2e::SetUp();
    if (IsSkipped()) return;
    WriteList("good.bal", kJob);
    WriteList("error.bal", "S:\\A\\*.* > T:\\file\\B /u\r\n");
    dir_.WriteFile("trg/file", "not a folder");
  }

  // korvu-cli with the test's data folder and `args`, nothing else.
  Result RunPlain(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt,
                  const std::vector<std::string>& more_env = {}) {
    std::vector<std::string> argv = {cli_, "--data-dir", Path("data")};
    argv.insert(argv.end(), args.begin(), args.end());
    return Exec(argv, input, more_env);
  }

  // The usage log's section name of a list in the data folder.
  std::string Section(const std::string& name) const {
    std::string section = dir_.Posix("data/" + name);
    for (char& c : section) {
      if (c == '/') c = '\\';
    }
    return section;
  }
  // The list's path in drive form as a JSON string's content.
  std::string JsonPath(const std::string& name) const {
    std::string json;
    for (const char c : "C:" + Section(name)) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return json;
  }
};

std::string Trace(const std::vector<std::string>& args) {
  std::string trace;
  for (const std::string& a : args) trace += a + " ";
  return trace;
}

// Each option: the exit status, what stdout and stderr hold (or must not).
TEST_F(CliOptions, OptionsTable) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;      // stdout holds this ("" = anything)
    std::string err;      // stderr holds this ("" = anything)
    std::string not_err;  // stderr does not hold this ("" = nothing looked for)
    bool out_empty = false;
  } cases[] = {
      {{"--help"}, 0, "Usage: korvu-cli [OPTIONS]", "", "", false},
      {{"-h"}, 0, "--run-overdue", "", "", false},
      {{"--version"}, 0, "korvu-cli " KORVU_VERSION "\n", "", "", false},
      {{"-V"}, 0, "korvu-cli " KORVU_VERSION "\n", "", "", false},
      {{"--bogus", "good.bal", "/r"}, 2, "", "korvu-cli: unknown option: --bogus\nTry 'korvu-cli --help'", "", true},
      {{"--bogus=1"}, 2, "", "unknown option: --bogus\n", "", true},
      {{"-x", "good.bal"}, 2, "", "unknown option: -x\n", "", true},
      {{"-qx", "good.bal"}, 2, "", "unknown option: -x\n", "", true},
      {{"--todo-out"}, 2, "", "option --todo-out needs a value", "", true},
      {{"--report-out="}, 2, "", "option --report-out needs a value", "", true},
      {{"--usage", "--overdue"}, 2, "", "one at a time", "", true},
      {{"good.bal", "/r", "extra"}, 2, "", "too many parameters: extra", "", true},
      // Quiet: no to-do list, no progress, the question and the summary stay.
      {{"-q", "--answers", "yes", "good.bal", "/r"}, 0, "", "=> yes", "Korvu - ", true},
      {{"--quiet", "good.bal", "/R"}, 0, "", "korvu-cli: done: 1 job run", "BATCH RUN done", true},
      // Not quiet: the to-do list on stdout, progress on stderr.
      {{"good.bal", "/R"}, 0, "0\t# == RUN done!", "BATCH RUN done", "", false},
      // Options group and may follow the parameters.
      {{"good.bal", "/R", "-qv"}, 0, "", "korvu-cli: data folder: ", "BATCH RUN done", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.args));
    std::filesystem::remove_all(Path("trg/B"));
    const Result r = RunPlain(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Holds(r.out, c.out)) << r.out;
    EXPECT_TRUE(Holds(r.err, c.err)) << r.err;
    if (!c.not_err.empty()) {
      EXPECT_FALSE(Holds(r.err, c.not_err)) << r.err;
    }
    if (c.out_empty) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// A --data-dir that is not there is a bad command line, and nothing is
// made of it.
TEST_F(CliOptions, MissingDataFolder) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--data-dir", "nowhere", "good.bal", "/r"}, {"--data-dir=nowhere", "--usage"}, {"--data-dir", "trg/file"}}) {
    SCOPED_TRACE(Trace(args));
    std::vector<std::string> argv = {cli_};
    argv.insert(argv.end(), args.begin(), args.end());
    const Result r = Exec(argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Holds(r.err, "korvu-cli: --data-dir: no such folder: ")) << r.err;
    EXPECT_FALSE(dir_.Exists("nowhere"));
  }
}

// A dry run shows the whole plan with its totals, whatever the second
// parameter, and creates, copies and records nothing, even when a question
// to create the target folder is answered Yes.
TEST_F(CliOptions, DryRunCreatesNothing) {
  const std::string ini = Read("data/Korvu.ini");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string summary;  // the start of stderr's last line
  } cases[] = {
      {{"-n", "--answers", "yes", "good.bal", "/r"}, 0,
       "korvu-cli: done: 1 job previewed, 0 skipped, 2 files to copy (9 B), 0 errors"},
      {{"--dry-run", "good.bal", "/R"}, 0, "korvu-cli: done: 1 job previewed, 0 skipped, 2 files to copy (9 B)"},
      {{"-n", "--answers", "yes", "good.bal", "/l"}, 0, "korvu-cli: done: 1 job previewed"},
      {{"-n", "--answers", "yes", "good.bal"}, 0, "korvu-cli: done: 1 job previewed"},
      {{"-n", "good.bal", "/Rs"}, 0, "korvu-cli: done: 1 job previewed"},
      // Unanswered, the question skips the job, as in a real run.
      {{"-n", "good.bal", "/r"}, 1, "korvu-cli: done with errors: 0 jobs previewed, 1 skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.args));
    const Result r = RunPlain(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(LastLine(r.err).starts_with(c.summary)) << r.err;
    if (c.status == 0) {
      EXPECT_TRUE(Holds(r.out, "1\t+-a.txt\t >> \n")) << r.out;
      EXPECT_TRUE(Holds(r.out, "1\t+-b.txt\t >> \n")) << r.out;
    }
    EXPECT_FALSE(dir_.Exists("trg/B"));
    EXPECT_FALSE(dir_.Exists("data/good.txt"));  // no report saved by /Rs
    EXPECT_EQ(Read("data/Korvu.ini"), ini);       // no usage log
  }
}

// --json: one object on stdout, with the run's facts and each job's status.
// The outcome's Warnings are those of the preview too: here the quiet mode
// of /R and the new target folder.
TEST_F(CliOptions, JsonSummary) {
  WriteList("mixed.bal", std::string(kJob) + "S:\\A\\*.* > Q:\\B /us\r\n" + "S:\\A\\*.* > T:\\file\\B /u\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> fields;  // parts of the object
  } cases[] = {
      {{"--json", "good.bal", "/R"},
       0,
       {"{\"program\":\"korvu-cli\",\"version\":\"" KORVU_VERSION "\",\"command\":\"run-unattended\",\"dry_run\":false,"
        "\"batch_list\":\"" +
            JsonPath("good.bal") + "\",\"status\":\"done\",\"exit_status\":0,",
        ",\"errors\":0,\"planned_files\":2,\"planned_bytes\":9,\"copied_files\":2,\"copied_bytes\":9,"
        "\"outcome\":{\"JobsRun\":1,\"JobsSkipped\":0,\"FailedLines\":0,\"UnlistedFolders\":0,\"HeldDeletions\":0,"
        "\"FileErrors\":0,\"Warnings\":2,\"ErrorBreaks\":0,\"DeletedFiles\":0,\"DeletedDirs\":0,\"Conflicts\":0,"
        "\"ChangedSincePreview\":0,\"UnwrittenOutputs\":0,\"ErrorLines\":0},",
        "\"jobs\":[{\"list\":\"" + JsonPath("good.bal") +
            "\",\"line\":\"S:\\\\A\\\\*.* > T:\\\\B /us\",\"status\":\"done\",\"errors\":0,\"planned_files\":2,"
            "\"planned_bytes\":9,\"copied_files\":2,\"copied_bytes\":9,\"outcome\":{\"JobsRun\":1,"}},
      {{"--json", "--answers", "yes,ok,yes", "mixed.bal", "/r"},
       1,
       {"\"command\":\"run\"", "\"status\":\"done_with_errors\",\"exit_status\":1,",
        "\"line\":\"S:\\\\A\\\\*.* > T:\\\\B /us\",\"status\":\"done\"",
        "\"line\":\"S:\\\\A\\\\*.* > Q:\\\\B /us\",\"status\":\"skipped\"",
        "\"line\":\"S:\\\\A\\\\*.* > T:\\\\file\\\\B /u\",\"status\":\"skipped\"", "\"JobsSkipped\":2,"}},
      {{"--json", "-n", "good.bal", "/R"},
       0,
       {"\"command\":\"preview\",\"dry_run\":true", "\"planned_files\":2,\"planned_bytes\":9,\"copied_files\":0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.args));
    std::filesystem::remove_all(Path("trg/B"));
    const Result r = RunPlain(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // One line, one object: the to-do list does not come with it.
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_TRUE(r.out.starts_with("{") && r.out.ends_with("}\n")) << r.out;
    for (const std::string& field : c.fields) EXPECT_TRUE(Holds(r.out, field)) << field << "\n" << r.out;
    EXPECT_TRUE(LastLine(r.err).starts_with("korvu-cli: ")) << r.err;
  }
}

// "-" reads the batch list from standard input; it has no place in the
// usage log and no folder for /Rs to save a report in.
TEST_F(CliOptions, BatchListFromStandardInput) {
  const std::string ini = Read("data/Korvu.ini");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;  // stdout holds this
    std::string err;  // stderr holds this
    bool copied;      // the job ran
  } cases[] = {
      {{"-"}, std::string("#' from a pipe\r\n") + kJob, 0, "#' from a pipe\nS:\\A\\*.* > T:\\B /us\n", "", false},
      {{"-", "/l"}, kJob, 1, "0\t#-# WARNING Skip create Target Directory: T:\\B", "", false},
      {{"--json", "-", "/R"}, kJob, 0, "\"batch_list\":\"-\"", "korvu-cli: done: 1 job run", true},
      {{"-", "/Rs"}, kJob, 0, "0\t# == RUN done!", "", true},
      {{"-", "/r"}, "", 2, "", "korvu-cli: the batch list is empty: -", false},
      {{"-", "/r"}, std::string("a\0b", 3), 2, "", "standard input", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.args));
    std::filesystem::remove_all(Path("trg/B"));
    const Result r = RunPlain(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Holds(r.out, c.out)) << r.out;
    EXPECT_TRUE(Holds(r.err, c.err)) << r.err;
    EXPECT_EQ(Read("data/Korvu.ini"), ini);
    EXPECT_EQ(Read("trg/B/a.txt"), c.copied ? "alpha" : "(missing)");
  }
  for (const auto& entry : std::filesystem::directory_iterator(Path("data"))) {
    EXPECT_NE(entry.path().extension(), ".txt") << entry.path();
  }
}

// A relative list is the one of the current folder (the test's folder)
// when it is there, else the data folder's; a folder may be given as a
// POSIX path, "~/..." or relative to the current folder.
TEST_F(CliOptions, RelativePaths) {
  dir_.WriteFile("here.bal", "#' here\r\n");
  dir_.WriteFile("jobs/deep.bal", "#' deep\r\n");
  WriteList("here.bal", "#' data here\r\n");
  WriteList("only.bal", "#' data only\r\n");
  WriteList("Korvu.bal", "#' default\r\n");
  dir_.MakeDir("home/docs");
  struct Case {
    std::string first;
    int status;
    std::string out;
  } cases[] = {
      {"here.bal", 0, "#' here\n"},
      {"./here.bal", 0, "#' here\n"},
      {"jobs/deep.bal", 0, "#' deep\n"},
      {"only.bal", 0, "#' data only\n"},
      {Path("here.bal"), 0, "#' here\n"},
      {"~/../here.bal", 0, "#' here\n"},
      {"missing.bal", 2, ""},
      // A folder: the list is the data folder's Korvu.bal.
      {"src/A", 0, "#' default\n"},
      {"./src", 0, "#' default\n"},
      {"~/docs", 0, "#' default\n"},
      {Path("src"), 0, "#' default\n"},
      {"~/nothing", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const Result r = RunPlain({c.first});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// --drives lists the drives of the data folder's [Drives] with their
// labels, as "Drives Properties" does.
TEST_F(CliOptions, DrivesOfTheDataFolder) {
  const Result r = RunPlain({"--drives"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "# == READY DRIVES");
  bool s_seen = false;
  bool t_seen = false;
  for (const std::string& line : lines) {
    s_seen = s_seen || line.starts_with("# S:");
    t_seen = t_seen || (line.starts_with("# T:   BACKUP DISK, Size:") && Holds(line, "fixed drive"));
  }
  EXPECT_TRUE(s_seen) << r.out;
  EXPECT_TRUE(t_seen) << r.out;
}

// The program in the build tree is portable: its data folder is its own
// folder, never the documents folder of an installation.
TEST_F(CliOptions, BuildTreeRunIsPortable) {
  std::vector<std::string> argv = {cli_, "-v", "--overdue"};
  const Result r = Exec(argv);
  const std::string program_dir = std::filesystem::path(cli_).parent_path().string();
  EXPECT_TRUE(Holds(r.err, "korvu-cli: data folder: ")) << r.err;
  EXPECT_TRUE(Holds(r.err, "(" + program_dir + ") [portable: no install marker]")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(program_dir + "/install.ini"));
  EXPECT_FALSE(dir_.Exists("home/Documents/Korvu"));
  EXPECT_FALSE(dir_.Exists("home/Documents"));
}

class CliUsage : public CliOptions {
 protected:
  void SetUp() override {
    CliOptions::SetUp();
    if (IsSkipped()) return;
    WriteList("Daily.bal", kJob);
    WriteList("Weekly.bal", "S:\\A\\*.* > T:\\W /us\r\n");
    WriteUsage("SaveLastExecDate=1\n");
  }

  // Daily.bal was last run ten days ago and is due every five days;
  // Weekly.bal ran today and is due every seven.
  void WriteUsage(const std::string& logging) {
    dir_.WriteFile("data/Korvu.ini", "[Korvu]\n" + logging + "[Drives]\nS=" + dir_.Posix("src") +
                                         "\nS.type=3\nT=" + dir_.Posix("trg") + "\nT.type=3\n[" + Section("Daily.bal") +
                                         "]\nLastExecDate=" + DaysBefore(10) + "\nWarnDaysAgo=5\nTotCopykByte=12\n[" +
                                         Section("Weekly.bal") + "]\nLastExecDate=" + DaysBefore(0) +
                                         "\nWarnDaysAgo=7\n");
  }
};

TEST_F(CliUsage, UsageAndOverdue) {
  const std::string daily = Row("#-", "Daily") + DaysBefore(10) + " (  10 days ago)/int. 5  >OVERDUE DAYS:    5  kB: 12";
  const std::string weekly = Row("# ", "Weekly") + DaysBefore(0) + " (   0 days ago)/int. 7";
  const std::string header = "# ==    BATCH NAME   LAST USED DATE";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;
  } cases[] = {
      {{"--usage"}, 0, {header, daily, Row("# ", "error"), Row("# ", "good"), weekly}},
      {{"--usage", "Daily.bal"}, 0, {header, daily}},
      {{"--usage=Weekly.bal"}, 0, {header, weekly}},
      {{"--usage", "Monthly.bal"}, 2, {}},
      {{"--usage", "src"}, 2, {}},
      {{"--overdue"}, 0, {"Daily.bal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.args));
    const Result r = RunPlain(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Lines(r.out), c.out);
  }
  // Logging off: the lists say so first.
  WriteUsage("SaveLastExecDate=0\n");
  const Result off = RunPlain({"--usage", "Daily.bal"});
  EXPECT_EQ(Lines(off.out), (std::vector<std::string>{"#--- WARNING - LOGGING BATCH USE IS NOT ENABLED ---", header, daily}));
}

TEST_F(CliUsage, NothingOverdue) {
  WriteList("Daily.bal", kJob);
  dir_.WriteFile("data/Korvu.ini", "[Korvu]\nSaveLastExecDate=1\n");
  const Result r = RunPlain({"--overdue"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
}

// --run-overdue runs each overdue list, and only those, as "RUN Overdue
// jobs ..." does, and records them; -n previews them.
TEST_F(CliUsage, RunOverdue) {
  // The first answer is the option's own (yes, run them), the second
  // creates the target folder.
  Result r = RunPlain({"-n", "--json", "--answers", "yes,yes", "--run-overdue"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir_.Exists("trg/B"));
  EXPECT_TRUE(Holds(r.out, "\"command\":\"run-overdue\",\"dry_run\":true")) << r.out;
  EXPECT_TRUE(Holds(r.out, "\"planned_files\":2,")) << r.out;

  r = RunPlain({"--json", "--answers", "yes,yes", "--run-overdue"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Holds(r.err, "Do you want to run all overdue batch jobs now ?    => yes")) << r.err;
  EXPECT_EQ(Read("trg/B/a.txt"), "alpha");
  EXPECT_FALSE(dir_.Exists("trg/W"));
  EXPECT_TRUE(Holds(r.out, "\"command\":\"run-overdue\",\"dry_run\":false")) << r.out;
  EXPECT_TRUE(Holds(r.out, "\"copied_files\":2,\"copied_bytes\":9,")) << r.out;
  EXPECT_TRUE(Holds(r.out, "\"jobs\":[{\"list\":\"" + JsonPath("Daily.bal") + "\"")) << r.out;
  // Recorded: nothing is overdue any more.
  r = RunPlain({"--overdue"});
  EXPECT_EQ(r.status, 1) << r.out;
  r = RunPlain({"--usage", "Daily.bal"});
  EXPECT_TRUE(Holds(r.out, Row("# ", "Daily") + DaysBefore(0) + " (   0 days ago)/int. 5  kB: 0")) << r.out;
}

// Under systemd, with stderr the journal's stream, problem lines carry
// their priority: "<3>" for errors, "<4>" for warnings; the program's own
// error messages "<3>". Not when JOURNAL_STREAM names another file.
TEST_F(CliOptions, JournalPriorities) {
  dir_.WriteFile("stderr.txt", "");
  struct stat st {};
  ASSERT_EQ(stat(Path("stderr.txt").c_str(), &st), 0);
  const std::string stream =
      "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);

  Result r = RunPlain({"--answers", "yes", "error.bal", "/r"}, std::nullopt, {stream});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Holds(r.err, "<3>#-# ERROR: Unable to create Target Dir. (Not a directory): T:\\file\\B\n")) << r.err;
  r = RunPlain({"good.bal", "/R"}, std::nullopt, {stream});
  EXPECT_TRUE(Holds(r.err, "<4>#-WARNING: Quietmode Max")) << r.err;
  r = RunPlain({"--bogus"}, std::nullopt, {stream});
  EXPECT_TRUE(r.err.starts_with("<3>korvu-cli: unknown option: --bogus\n")) << r.err;

  r = RunPlain({"--answers", "yes", "error.bal", "/r"}, std::nullopt, {"JOURNAL_STREAM=1:2"});
  EXPECT_TRUE(Holds(r.err, "\n#-# ERROR: Unable to create Target Dir.")) << r.err;
  EXPECT_FALSE(Holds(r.err, "<3>")) << r.err;
}

}  // namespace
}  // namespace korvu::cli
