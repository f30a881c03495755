/*
 * Tests the notice shown after a run: RunNoticeFor builds its summary, body and urgency from the
 * exit status and error count. NotifyAfterRun decides whether to notify at all, by start option
 * and by session bus address. StartNotifyHelper runs a helper program and takes its answer from
 * descriptor 3, and NotifyHelperArgv builds that helper's command line, wrapped in systemd-run
 * when asked.
 */
#include "app/notify.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_session.h"

namespace korvu::app {
namespace {

// Status 0 reads "done"; status 1 reads "done with errors", urgent, with singular or plural
// wording, and a count of 0 is shown as 1; status 3 reads "stopped" and is not urgent. The body
// adds only the report's file name, while report_path keeps the full path.
TEST(RunNotice, SaysHowTheRunEnded) {
  struct Case {
    int exit_status;
    int64_t errors;
    const char* report;
    const char* summary;
    const char* body;
    bool urgent;
  } cases[] = {
      {0, 0, "", "Backup done", "Daily.bal", false},
      {0, 0, "/data/Daily.txt", "Backup done", "Daily.bal\nReport: Daily.txt", false},
      {1, 1, "", "Backup done with errors \u2014 1 error", "Daily.bal", true},
      {1, 14, "/data/Daily.txt", "Backup done with errors \u2014 14 errors", "Daily.bal\nReport: Daily.txt", true},
      // Errors without a count (the report's mark only) are still errors.
      {1, 0, "", "Backup done with errors \u2014 1 error", "Daily.bal", true},
      {3, 2, "", "Backup stopped", "Daily.bal", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.exit_status) + " " + std::to_string(c.errors) + " " + c.report);
    const RunNotice notice = RunNoticeFor(c.exit_status, c.errors, "Daily.bal", c.report);
    EXPECT_EQ(notice.summary, c.summary);
    EXPECT_EQ(notice.body, c.body);
    EXPECT_EQ(notice.report_path, c.report);
    EXPECT_EQ(notice.urgent, c.urgent);
  }
}

TEST(NotifyAfterRun, OnlyUnattendedRunsWithASessionBus) {
  testing::TestSession t;
  {
    testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    for (StartOption option : {StartOption::kNone, StartOption::kPreview, StartOption::kRun}) {
      // Starts that are not unattended return kNotAsked even with a bus address set, so the dummy
      // address is never contacted.
      EXPECT_EQ(NotifyAfterRun(t.session, option, 0, 0), NotifyResult::kNotAsked);
    }
  }
  // The casts give both entries one type, so the list can hold both an empty string and nullptr.
  for (const char* address : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    testing::ScopedEnv bus;
    bus.Set("DBUS_SESSION_BUS_ADDRESS", address);
    for (StartOption option : {StartOption::kRunUnattended, StartOption::kRunUnattendedSave}) {
      // Unattended starts with an empty or nullptr bus address give kNoSessionBus before any
      // helper is started.
      EXPECT_EQ(NotifyAfterRun(t.session, option, 1, 3), NotifyResult::kNoSessionBus);
    }
  }
}

// The helper's answer on its ready descriptor decides; a helper that says
// nothing, fails, or is not there counts as failed.
TEST(StartNotifyHelper, TakesTheHelpersWord) {
  testing::TempDir dir;
  struct Case {
    const char* what;
    const char* script;  // empty: no helper at all
    NotifyResult result;
  } cases[] = {
      {"sent", "printf 1 >&3\n", NotifyResult::kSent},
      {"refused", "printf 0 >&3\n", NotifyResult::kFailed},
      {"silent", "exit 0\n", NotifyResult::kFailed},
      {"missing", "", NotifyResult::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string helper = dir.Posix(c.what);
    // An empty script writes no file, so the helper path names nothing and starting it fails.
    if (*c.script != '\0') {
      dir.WriteFile(c.what, std::string("#!/bin/sh\n") + c.script);
      // The script needs its execute bit to be run as the helper.
      chmod(helper.c_str(), 0755);
    }
    RunNotice notice = RunNoticeFor(0, 0, "Daily.bal", "");
    EXPECT_EQ(StartNotifyHelper(helper, notice, 5000), c.result);
  }
}

// The helper gets the notice as its arguments, after "--", so that a
// summary or a list name beginning with "-" is no option.
TEST(StartNotifyHelper, PassesTheNoticeAfterTheOptions) {
  testing::TempDir dir;
  const std::string helper = dir.Posix("helper");
  // The script writes each argument on its own line to "<its own path>.args", then answers 1 on
  // descriptor 3.
  dir.WriteFile("helper", "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.args\"\nprintf 1 >&3\n");
  chmod(helper.c_str(), 0755);
  RunNotice notice = RunNoticeFor(1, 2, "-odd.bal", "/data/-odd.txt");
  ASSERT_EQ(StartNotifyHelper(helper, notice, 5000), NotifyResult::kSent);
  // The order is the ready option, --urgent because errors were counted, "--", then summary, body
  // and full report path; the leading "-" names come only after "--".
  EXPECT_EQ(dir.ReadFile("helper.args"),
            "--ready-fd=3\n--urgent\n--\nBackup done with errors \u2014 2 errors\n-odd.bal\nReport: -odd.txt\n"
            "/data/-odd.txt\n");
}

}  // namespace
}  // namespace korvu::app

namespace korvu::app {
namespace {

TEST(StartNotifyHelper, UnderSystemdTheHelperAsksForAScopeOfItsOwn) {
  const RunNotice notice = RunNoticeFor(0, 0, "Daily.bal", "/data/Daily.txt");
  // With true, the helper's own argv is kept whole after systemd-run's options and their closing
  // "--".
  EXPECT_EQ(NotifyHelperArgv("/p/korvu-notify", notice, true),
            (std::vector<std::string>{"systemd-run", "--user", "--scope", "--quiet", "--collect", "--",
                                      "/p/korvu-notify", "--ready-fd=3", "--", "Backup done",
                                      "Daily.bal\nReport: Daily.txt", "/data/Daily.txt"}));
  EXPECT_EQ(NotifyHelperArgv("/p/korvu-notify", notice, false),
            (std::vector<std::string>{"/p/korvu-notify", "--ready-fd=3", "--", "Backup done",
                                      "Daily.bal\nReport: Daily.txt", "/data/Daily.txt"}));

  // Where no scope can be had (no systemd-run, no user manager), the helper
  // is started as it is.
  testing::TempDir dir;
  const std::string helper = dir.Posix("helper");
  dir.WriteFile("helper", "#!/bin/sh\nprintf 1 >&3\n");
  chmod(helper.c_str(), 0755);
  testing::ScopedEnv env;
  // INVOCATION_ID makes the run look like it is under systemd, while PATH points at a folder with
  // no programs in it. Even with no systemd-run to be found, the helper still starts and reports
  // kSent.
  env.Set("INVOCATION_ID", "0123456789abcdef");
  env.Set("PATH", dir.Posix("empty").c_str());
  EXPECT_EQ(StartNotifyHelper(helper, notice, 5000), NotifyResult::kSent);
}

}  // namespace
}  // namespace korvu::app
