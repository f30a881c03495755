// A file the run is to delete (the source of a move, an erased or shredded
// file) is the very file the preview saw. Another file of the same name,
// size and time put in its place since (a folder swapped for a link to
// someone else's files) is not deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"

namespace korvu::execute {
namespace {

constexpr int64_t kTime = 1'600'000'000;

struct SwappedFileTest : ExecFixture, ::testing::Test {
  SwappedFileTest() {
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg");
    session.job.QuietMode = 2;
  }
};

TEST_F(SwappedFileTest, OnlyTheFileThePreviewSawIsDeleted) {
  const struct {
    const char* name;
    char mode;
    int del_source;
  } cases[] = {{"move", 'u', 1}, {"shredding move", 'u', 2}, {"erase", 'e', 0}};
  for (const auto& c : cases) {
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? ", swapped" : ""));
      std::filesystem::remove_all(dir.Posix("src"));
      std::filesystem::remove_all(dir.Posix("trg"));
      dir.MakeDir("trg");
      session.todo.Clear();
      session.run.Outcome = {};
      dir.WriteFile("src/a.txt", "seen", kTime);
      model::SelectMode(session.job, c.mode);
      session.job.DelSource = c.del_source;
      preview::RunPreview(session, session.job, false, {.background_listing = false});
      if (swapped) {
        std::filesystem::rename(dir.Posix("src/a.txt"), dir.Posix("seen.txt"));
        dir.WriteFile("src/a.txt", "else", kTime);  // same name, size and time
      }
      execute::Execute(session, ExecSender::kBatchRun);
      if (!swapped) {
        EXPECT_FALSE(dir.Exists("src/a.txt"));
        continue;
      }
      EXPECT_EQ(dir.ReadFile("src/a.txt"), "else");
      EXPECT_EQ(session.run.Outcome.ChangedSincePreview, 1);
    }
  }
}

}  // namespace
}  // namespace korvu::execute
