// A target folder that goes away between the preview and the run (a drive
// unmounted meanwhile) is never made again: the copies would land on the
// disk below the mount point, and a move would delete its sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"

namespace korvu::execute {
namespace {

struct TargetGoneTest : ExecFixture, ::testing::Test {
  TargetGoneTest() {
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg\\backup");
    session.job.QuietMode = 2;
  }
};

TEST_F(TargetGoneTest, AFolderThePreviewFoundIsNeverMadeAgain) {
  const struct {
    const char* name;
    char mode;
    int del_source;
    bool existed;  // the target folder was there at the preview
  } cases[] = {
      {"update", 'u', 0, true},
      {"move", 'u', 1, true},
      {"mirror", 'm', 0, true},
      {"new target folder, made as planned", 'u', 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.Posix("src"));
    std::filesystem::remove_all(dir.Posix("trg"));
    session.report.lines.clear();
    session.run.Outcome = {};
    session.todo.Clear();
    dir.WriteFile("src/a.txt", "a");
    dir.WriteFile("src/sub/b.txt", "b");
    dir.MakeDir("trg");
    if (c.existed) dir.MakeDir("trg/backup");
    model::SelectMode(session.job, c.mode);
    session.job.DelSource = c.del_source;
    preview::RunPreview(session, session.job, false, {.background_listing = false});
    // Unmounted once the run is under way: at its first look at the window.
    int64_t tick = 0;
    session.tick_ms = [&tick] { return tick += 1000; };
    bool unmounted = !c.existed;
    host.on_pump = [&] {
      if (!unmounted) std::filesystem::remove_all(dir.Posix("trg/backup"));
      unmounted = true;
    };

    execute::Execute(session, ExecSender::kBatchRun);
    host.on_pump = nullptr;

    EXPECT_TRUE(dir.Exists("src/a.txt"));
    EXPECT_TRUE(dir.Exists("src/sub/b.txt"));
    if (!c.existed) {
      EXPECT_EQ(dir.ReadFile("trg/backup/sub/b.txt"), "b");
      EXPECT_EQ(session.run.Outcome.FailedLines, 0);
      continue;
    }
    EXPECT_FALSE(dir.Exists("trg/backup"));
    EXPECT_TRUE(ReportHas("ERROR - Target folder gone since the preview, not made again (job stopped): "));
    EXPECT_EQ(session.run.Outcome.FailedLines, 1);
  }
}

}  // namespace
}  // namespace korvu::execute
