/*
 * Checks how ParseArgs fills CliArgs and what it returns: -1 means parsing succeeded and the
 * program goes on, 0 means it stopped after help or version output, and 2 means a usage error. The
 * Parse helper builds a real argv from a string list. One test sets every option at once. A table
 * then covers positional parameters, commands and rejected input, and a last test checks that
 * output file paths come back absolute and normalised.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvu::cli {
namespace {

// ParseArgs on `args` (argv[0] added).
int Parse(std::vector<std::string> args, CliArgs* out) {
  // Prepending the program name before any pointer is taken matters: inserting later could
  // reallocate the vector and move the strings.
  args.insert(args.begin(), "korvu-cli");
  std::vector<char*> argv;
  // The pointers refer to the strings in the by-value copy `args`, which lives until ParseArgs
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  // A null entry ends the list as in a real argv; argc, taken from args.size(), does not count it.
  argv.push_back(nullptr);
  return ParseArgs(static_cast<int>(args.size()), argv.data(), out);
}

// Joins the arguments with a space after each, so a failing table row can be told apart in the
// SCOPED_TRACE output.
std::string Trace(const std::vector<std::string>& args) {
  std::string trace;
  for (const std::string& a : args) trace += a + " ";
  return trace;
}

TEST(CliOptionsParse, TakesEveryOption) {
  CliArgs args;
  // "-qvn" bundles three short flags into quiet, verbose and dry_run. "--answers=" is accepted
  // with an empty value, unlike "--data-dir=", which the table below rejects.
  ASSERT_EQ(Parse({"-qvn", "--json", "--data-dir=/d", "--todo-out", "/t.txt", "--report-out", "/r.txt", "--answers=",
                   "Daily.bal", "/R"},
                  &args),
            -1);
  EXPECT_TRUE(args.quiet);
  EXPECT_TRUE(args.verbose);
  EXPECT_TRUE(args.dry_run);
  EXPECT_TRUE(args.json);
  EXPECT_EQ(args.data_dir, "/d");
  EXPECT_EQ(args.todo_out, "/t.txt");
  EXPECT_EQ(args.report_out, "/r.txt");
  EXPECT_EQ(args.answers, "");
  EXPECT_EQ(args.first, "Daily.bal");
  EXPECT_EQ(args.second, "/R");
}

TEST(CliOptionsParse, ParametersAndCommands) {
  struct Case {
    std::vector<std::string> args;
    int status;  // -1 = go on
    std::optional<std::string> first, second;
    bool usage = false, overdue = false, run_overdue = false, drives = false, from_stdin = false;
  } cases[] = {
      {{}, -1, std::nullopt, std::nullopt},
      {{"-", "/r"}, -1, "-", "/r", false, false, false, false, true},
      {{"--", "-n.bal"}, -1, "-n.bal", std::nullopt},
      {{"Daily.bal", "-q", "/l"}, -1, "Daily.bal", "/l"},
      {{"--usage"}, -1, std::nullopt, std::nullopt, true},
      {{"--usage", "Daily.bal"}, -1, "Daily.bal", std::nullopt, true},
      {{"--usage=Daily.bal"}, -1, "Daily.bal", std::nullopt, true},
      {{"--usage=Daily.bal", "x"}, -1, "Daily.bal", "x", true},
      {{"--overdue"}, -1, std::nullopt, std::nullopt, false, true},
      {{"--run-overdue"}, -1, std::nullopt, std::nullopt, false, false, true},
      {{"--drives"}, -1, std::nullopt, std::nullopt, false, false, false, true},
      {{"--drives", "--overdue"}, 2, std::nullopt, std::nullopt},
      {{"a", "b", "c"}, 2, std::nullopt, std::nullopt},
      {{"--usage=a", "b", "c"}, 2, std::nullopt, std::nullopt},
      {{"--nope"}, 2, std::nullopt, std::nullopt},
      {{"-z"}, 2, std::nullopt, std::nullopt},
      {{"--data-dir"}, 2, std::nullopt, std::nullopt},
      {{"--data-dir="}, 2, std::nullopt, std::nullopt},
      {{"--json=1"}, 2, std::nullopt, std::nullopt},
      {{"--version"}, 0, std::nullopt, std::nullopt},
      {{"-h"}, 0, std::nullopt, std::nullopt},
  };
  // Each row gets a fresh CliArgs, so no row sees fields left over from an earlier one.
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.args));
    CliArgs args;
    EXPECT_EQ(Parse(c.args, &args), c.status);
    // Fields are compared only for rows that go on, because a row that stops parsing leaves them
    // unspecified.
    if (c.status != -1) continue;
    EXPECT_EQ(args.first, c.first);
    EXPECT_EQ(args.second, c.second);
    EXPECT_EQ(args.usage, c.usage);
    EXPECT_EQ(args.overdue, c.overdue);
    EXPECT_EQ(args.run_overdue, c.run_overdue);
    EXPECT_EQ(args.drives, c.drives);
    // The table expects ListFromStdin to be true only for the row whose first parameter is "-".
    EXPECT_EQ(args.ListFromStdin(), c.from_stdin);
  }
}

TEST(CliOptionsParse, OutputFilesBecomeAbsolute) {
  CliArgs args;
  // One path is given as a separate word and the other with "=", so both spellings go through the
  // same absolutising step.
  ASSERT_EQ(Parse({"--todo-out", "plan.txt", "--report-out=./x/../r.txt"}, &args), -1);
  EXPECT_TRUE(args.todo_out.starts_with("/") && args.todo_out.ends_with("/plan.txt")) << args.todo_out;
  EXPECT_TRUE(args.report_out.starts_with("/") && args.report_out.ends_with("/r.txt")) << args.report_out;
  // "./x/../r.txt" must be normalised, not just prefixed with the working directory: no ".." may
  // remain.
  EXPECT_EQ(args.report_out.find(".."), std::string::npos);
}

}  // namespace
}  // namespace korvu::cli
