// Copies and power cuts: a copy carries its source's time only once its
// volume has been flushed, and the source of a move goes only after that.
// A flush that fails stands for a power cut: what the disk would then hold
// must still be copied again by the next run, and no source may be gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "execute/durable_copies.h"
#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"

namespace korvu::execute {
namespace {

using testing::FsOp;

constexpr int64_t kOld = 1'600'000'000;
constexpr int64_t kNew = 1'600'100'000;

struct DurableTest : ExecFixture, ::testing::Test {
  DurableTest() {
    model::SelectMode(session.job, 'u');
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg");
    session.job.QuietMode = 2;
  }
  void Preview() {
    session.todo.Clear();
    preview::RunPreview(session, session.job, false, {.background_listing = false});
  }
  void Execute() { execute::Execute(session, ExecSender::kBatchRun); }
  int64_t MtimeSeconds(std::string_view rel) const {
    struct stat st;
    return stat(dir.Posix(rel).c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
  }
};

// Every copy method and a move: with the flush done, each copy has its
// source's time and each moved source is gone; with the flush failing (what
// a power cut leaves), each copy has the early time, the sources stay and
// the run has failed, and the next run copies and moves them all.
TEST_F(DurableTest, CopiesTakeTheirTimeAndMovesTheirSourceOnlyAfterTheFlush) {
  const struct {
    const char* name;
    bool native;
    bool verify;
    int workers;
  } methods[] = {
      {"native copy", true, false, 1},
      {"copy pool", true, false, 2},
      {"block copy", false, false, 1},
      {"verified copy", true, true, 1},
  };
  for (const auto& method : methods) {
    for (int del_source : {0, 1}) {
      for (bool flush_fails : {false, true}) {
        SCOPED_TRACE(std::string(method.name) + (del_source ? ", move" : ", update") +
                     (flush_fails ? ", flush fails" : ""));
        std::filesystem::remove_all(dir.Posix("src"));
        std::filesystem::remove_all(dir.Posix("trg"));
        session.report.lines.clear();
        session.run.Outcome = {};
        dir.WriteFile("src/a.dat", "new a", kNew);
        dir.WriteFile("src/sub/b.dat", "new b", kNew);
        dir.WriteFile("trg/a.dat", "old", kOld);
        session.job.WinCopyMethod = method.native;
        session.job.VerifyCopy = method.verify;
        session.job.DelSource = del_source;
        session.run.CopyWorkers = method.workers;

        Preview();
        if (flush_fails) fs.FailOn(FsOp::kSyncVolume, EIO);
        const int flushes_before = fs.calls(FsOp::kSyncVolume);
        Execute();
        fs.Clear();
        EXPECT_GT(fs.calls(FsOp::kSyncVolume), flushes_before);
        EXPECT_EQ(dir.ReadFile("trg/a.dat"), "new a");
        EXPECT_EQ(dir.ReadFile("trg/sub/b.dat"), "new b");
        if (!flush_fails) {
          EXPECT_EQ(MtimeSeconds("trg/a.dat"), kNew);
          EXPECT_EQ(MtimeSeconds("trg/sub/b.dat"), kNew);
          EXPECT_EQ(dir.Exists("src/a.dat"), del_source == 0);
          EXPECT_EQ(dir.Exists("src/sub/b.dat"), del_source == 0);
          EXPECT_EQ(session.run.Outcome.FailedLines, 0);
          continue;
        }
        EXPECT_EQ(MtimeSeconds("trg/a.dat"), kUnflushedCopyTimeNs / 1'000'000'000);
        EXPECT_EQ(MtimeSeconds("trg/sub/b.dat"), kUnflushedCopyTimeNs / 1'000'000'000);
        EXPECT_TRUE(dir.Exists("src/a.dat"));
        EXPECT_TRUE(dir.Exists("src/sub/b.dat"));
        EXPECT_TRUE(ReportHas("ERROR - Copies not flushed to disk (Input/output error)"));
        EXPECT_GT(session.run.Outcome.FailedLines, 0);

        // The next run sees the copies as older than their sources.
        session.report.lines.clear();
        session.run.Outcome = {};
        Preview();
        Execute();
        EXPECT_EQ(session.run.Outcome.FailedLines, 0);
        EXPECT_EQ(MtimeSeconds("trg/a.dat"), kNew);
        EXPECT_EQ(MtimeSeconds("trg/sub/b.dat"), kNew);
        EXPECT_EQ(dir.Exists("src/a.dat"), del_source == 0);
        EXPECT_EQ(dir.Exists("src/sub/b.dat"), del_source == 0);
      }
    }
  }
}

// Run as root, a copy keeps its source's owner and group, and with them its
// set-user-id and set-group-id bits (as cp -a does). Where the target will
// not take the owner, the copy is root's and loses those bits, and the
// report says so once.
TEST_F(DurableTest, RootCopiesKeepOwnersAndSetIdBitsOnlyTogether) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kUser = 4321;
  constexpr gid_t kGroup = 4322;
  const struct {
    const char* name;
    bool native;
    bool attributes;
    int workers;
  } methods[] = {
      {"native copy", true, true, 1},
      {"copy pool", true, true, 2},
      {"block copy with attributes", false, true, 1},
      {"block copy without attributes", false, false, 1},
  };
  for (const auto& method : methods) {
    for (bool refused : {false, true}) {
      SCOPED_TRACE(std::string(method.name) + (refused ? ", owner refused" : ""));
      std::filesystem::remove_all(dir.Posix("src"));
      std::filesystem::remove_all(dir.Posix("trg"));
      session.report.lines.clear();
      dir.WriteFile("src/tool", "#!/bin/sh\n", kNew);
      dir.WriteFile("src/tool2", "#!/bin/sh\n", kNew);
      for (const char* name : {"src/tool", "src/tool2"}) {
        ASSERT_EQ(chown(dir.Posix(name).c_str(), kUser, kGroup), 0);
        ASSERT_EQ(chmod(dir.Posix(name).c_str(), 06755), 0);
      }
      session.job.WinCopyMethod = method.native;
      session.job.CopyFileAttrib = method.attributes;
      session.run.CopyWorkers = method.workers;
      Preview();
      if (refused) fs.FailOn(FsOp::kSetOwner, EPERM);
      Execute();
      fs.Clear();
      for (const char* name : {"trg/tool", "trg/tool2"}) {
        struct stat st;
        ASSERT_EQ(stat(dir.Posix(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, refused ? 0u : kUser) << name;
        EXPECT_EQ(st.st_gid, refused ? 0u : kGroup) << name;
        const mode_t set_id = st.st_mode & 06000;
        EXPECT_EQ(set_id, refused || !method.attributes ? 0u : 06000u) << name;
      }
      int notes = 0;
      for (const std::string& line : Report()) {
        if (line.rfind("#-WARNING: Target file system keeps no owners", 0) == 0) ++notes;
      }
      EXPECT_EQ(notes, refused ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace korvu::execute
