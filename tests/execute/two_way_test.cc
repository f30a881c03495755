// Two-way sync: what a sync overwrites, on either side, stays restorable:
// as an old version with "Keep old version" or "Keep in new dir", else in
// the (test's own) trash when the recycle bin is used. The lines are
// written by the real preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "execute/copy.h"
#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "execute/old_versions.h"
#include "model/job_settings.h"
#include "preview/preview.h"
#include "sys/locale_format.h"

namespace korvu::execute {
namespace {

using testing::FsOp;

constexpr int64_t kOld = 1'600'000'000;
constexpr int64_t kNew = 1'600'100'000;
constexpr std::time_t kJobStart = 1'700'000'000;

struct TwoWayTest : ExecFixture, ::testing::Test {
  TwoWayTest() { session.run.JobStartTime = kJobStart; }
  void Job(char mode, std::string_view src = "src", std::string_view trg = "trg") {
    model::SelectMode(session.job, mode);
    session.job.SourceDir = D(src);
    session.job.TargetDir = D(trg);
    session.job.IncludeSubdirs = false;
    session.job.QuietMode = 1;
  }
  // Where the syncs remember their folders (below the process's own home).
  static std::string StateFolder() { return std::string(getenv("HOME")) + "/.local/state/korvu"; }
  void Preview() { preview::RunPreview(session, session.job, false, {.background_listing = false}); }
  void Execute() { execute::Execute(session, ExecSender::kExecuteButton); }
  // The first copy line.
  std::string CopyLine() const {
    for (const model::TodoLine& line : session.todo.lines()) {
      if (model::Kind(line.Text) == '+') return line.Text;
    }
    return "(none)";
  }
};

// The same file edited on both sides: the newer edit wins and the other
// one is kept, in both directions.
TEST_F(TwoWayTest, OverwrittenEditIsKeptOnItsOwnSide) {
  enum class Keep { kVersion, kNewDir, kTrash };
  const struct {
    const char* name;
    Keep keep;
    char marker;
  } keeps[] = {
      {"v@", Keep::kVersion, '@'},
      {"v6", Keep::kVersion, '6'},
      {"i@", Keep::kNewDir, '@'},
      {"i2", Keep::kNewDir, '2'},
      {"trash", Keep::kTrash, '@'},
  };
  for (const auto& keep : keeps) {
    for (bool left_newer : {true, false}) {
      SCOPED_TRACE(std::string(keep.name) + (left_newer ? ", source side newer" : ", target side newer"));
      std::filesystem::remove_all(dir.Posix("src"));
      std::filesystem::remove_all(dir.Posix("trg"));
      std::filesystem::remove_all(TrashFolder());
      std::filesystem::remove_all(StateFolder());  // each case is a first sync
      session.todo.Clear();
      session.report.lines.clear();
      // The newer edit wins; the other side's edit is the one overwritten.
      const std::string loser = left_newer ? "trg" : "src";
      const std::string winner = left_newer ? "src" : "trg";
      dir.WriteFile(winner + "/f.txt", "newer edit", kNew);
      dir.WriteFile(loser + "/f.txt", "older edit", kOld);

      Job('U');
      session.job.KeepOldVersion = keep.keep == Keep::kVersion;
      session.job.KeepInNewDir = keep.keep == Keep::kNewDir;
      session.job.UseRecycleBin = keep.keep == Keep::kTrash;
      session.job.VersionMarker = keep.marker;
      Preview();
      // Neither option is switched off, and the line of either pass carries
      // the marker and its pass's arrow.
      for (const model::TodoLine& line : session.todo.lines()) {
        EXPECT_EQ(line.Text.find("not usable in this mode"), std::string::npos) << line.Text;
      }
      const char code = keep.keep == Keep::kTrash ? ' ' : keep.marker;
      const std::string arrow = keep.keep == Keep::kNewDir ? " >>-" : (left_newer ? " >> " : " >>>");
      EXPECT_EQ(CopyLine(), std::string("+") + code + "f.txt\t" + arrow + "f.txt");

      Execute();
      EXPECT_EQ(dir.ReadFile("src/f.txt"), "newer edit");
      EXPECT_EQ(dir.ReadFile("trg/f.txt"), "newer edit");
      const std::string overwritten = D(loser + "\\f.txt");
      switch (keep.keep) {
        case Keep::kVersion: {
          const std::string kept = KeptVersionName(overwritten, kOld * 1'000'000'000, keep.marker);
          EXPECT_EQ(dir.ReadFile(loser + "/" + std::string(NameOf(kept))), "older edit");
          break;
        }
        case Keep::kNewDir: {
          const std::string stamp =
              sys::FormatDateTime(VersionDatePattern(keep.marker), sys::LocalTime(kJobStart));
          EXPECT_EQ(dir.ReadFile(loser + "/@bak@/[" + stamp + "]/f.txt"), "older edit");
          break;
        }
        case Keep::kTrash:
        {
          EXPECT_EQ(Trashed("f.txt"), "older edit");
          const std::vector<std::string> actions = Actions();
          EXPECT_NE(std::find(actions.begin(), actions.end(), "  @trash: " + overwritten), actions.end());
          break;
        }
      }
      EXPECT_EQ(session.run.Outcome.FailedLines, 0);
    }
  }
}

// Without the recycle bin and without a keep option, a sync overwrites as
// before; a trash that fails keeps the target as it was and fails the line.
TEST_F(TwoWayTest, TrashThatFailsStopsTheOverwrite) {
  for (bool trash_fails : {false, true}) {
    SCOPED_TRACE(trash_fails ? "trash fails" : "no recycle bin");
    std::filesystem::remove_all(StateFolder());  // each case is a first sync
    session.todo.Clear();
    session.report.lines.clear();
    dir.WriteFile("src/f.txt", "newer edit", kNew);
    dir.WriteFile("trg/f.txt", "older edit", kOld);
    Job('U');
    session.job.UseRecycleBin = trash_fails;
    Preview();
    session.report.lines.clear();
    if (trash_fails) fs.FailOn(FsOp::kTrash, EXDEV);
    Execute();
    fs.Clear();
    EXPECT_EQ(dir.ReadFile("trg/f.txt"), trash_fails ? "older edit" : "newer edit");
    EXPECT_EQ(session.run.Outcome.FailedLines, trash_fails ? 1 : 0);
    if (trash_fails) {
      EXPECT_EQ(Actions(), (std::vector<std::string>{
                               "ERROR - recycle bin: " + D("trg\\f.txt"),
                               "ERROR - Not overwritten, its old version could not be kept: " + D("trg\\f.txt"),
                               "#-== EXEC DONE WITH ERRORS (SEE REPORT): 1",
                           }));
      EXPECT_EQ(TempFilesLeft(), 0);
    }
  }
}

// The job a line belongs to is read from the list, not from the settings
// of the moment: of two jobs previewed into one list, only the sync's
// overwrite goes to the trash.
TEST_F(TwoWayTest, OnlyTheSyncJobOfAListTrashes) {
  session.job.UseRecycleBin = true;
  dir.WriteFile("src/f.txt", "newer sync edit", kNew);
  dir.WriteFile("trg/f.txt", "older sync edit", kOld);
  dir.WriteFile("src2/g.txt", "newer backup", kNew);
  dir.WriteFile("trg2/g.txt", "older backup", kOld);
  Job('U');
  Preview();
  Job('u', "src2", "trg2");
  Preview();
  Job('U');  // what the window shows now says nothing about the lines
  Execute();
  EXPECT_EQ(dir.ReadFile("trg/f.txt"), "newer sync edit");
  EXPECT_EQ(dir.ReadFile("trg2/g.txt"), "newer backup");
  EXPECT_EQ(Trashed("f.txt"), "older sync edit");
  EXPECT_EQ(Trashed("g.txt"), "(missing)");
}

// A restore puts the older backup over a local file edited since the backup
// ("+*"): the edit is kept first, in the trash when the recycle bin is on,
// else (or where the trash refuses) as an old version beside it. A local
// file older than its backup is overwritten as before.
TEST_F(TwoWayTest, RestoreKeepsTheNewerLocalEdit) {
  enum class Trash { kOff, kOn, kFails };
  const struct {
    const char* name;
    Trash trash;
  } cases[] = {{"trash off", Trash::kOff}, {"trash on", Trash::kOn}, {"trash fails", Trash::kFails}};
  const std::string kept = std::string(NameOf(KeptVersionName(D("src\\f.txt"), kNew * 1'000'000'000, '@')));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.Posix("src"));
    std::filesystem::remove_all(dir.Posix("trg"));
    std::filesystem::remove_all(TrashFolder());
    session.todo.Clear();
    session.report.lines.clear();
    dir.WriteFile("src/f.txt", "local edit", kNew);
    dir.WriteFile("trg/f.txt", "backup", kOld);
    dir.WriteFile("src/g.txt", "old local", kOld);
    dir.WriteFile("trg/g.txt", "newer backup", kNew);
    Job('o');
    session.job.UseRecycleBin = c.trash != Trash::kOff;
    Preview();
    ASSERT_EQ(CopyLine().substr(0, 2), "+*");
    if (c.trash == Trash::kFails) fs.FailOn(FsOp::kTrash, EXDEV);
    Execute();
    fs.Clear();

    EXPECT_EQ(dir.ReadFile("src/f.txt"), "backup");
    EXPECT_EQ(dir.ReadFile("src/g.txt"), "newer backup");
    const bool in_trash = c.trash == Trash::kOn;
    EXPECT_EQ(Trashed("f.txt"), in_trash ? "local edit" : "(missing)");
    EXPECT_EQ(dir.Exists("src/" + kept) ? dir.ReadFile("src/" + kept) : "(missing)",
              in_trash ? "(missing)" : "local edit");
    EXPECT_EQ(Trashed("g.txt"), "(missing)");
    EXPECT_EQ(session.run.Outcome.FailedLines, 0);
    EXPECT_EQ(TempFilesLeft(), 0);
  }
}

// MaxDeletePercent holds back a two-way sync's deletions as it does a
// mirror's: when one side lost too large a share of the files since the
// last sync, nothing is deleted on the other side and the run says so.
TEST_F(TwoWayTest, DeletionLimitHoldsBackSyncDeletions) {
  const struct {
    int percent;
    bool held;
  } cases[] = {{0, false}, {50, false}, {25, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    std::filesystem::remove_all(StateFolder());
    std::filesystem::remove_all(dir.Posix("src"));
    std::filesystem::remove_all(dir.Posix("trg"));
    for (int n = 0; n < 10; ++n) {
      dir.WriteFile("src/f" + std::to_string(n) + ".txt", "file " + std::to_string(n), kOld);
      dir.WriteFile("trg/f" + std::to_string(n) + ".txt", "file " + std::to_string(n), kOld);
    }
    Job('U');
    session.job.MaxDeletePercent = 0;
    session.todo.Clear();
    Preview();
    Execute();  // the first sync records the pair
    for (int n = 0; n < 6; ++n) std::filesystem::remove(dir.Posix("src/f" + std::to_string(n) + ".txt"));
    session.job.MaxDeletePercent = c.percent;
    session.todo.Clear();
    session.report.lines.clear();
    session.run.Outcome = {};
    Preview();
    const std::vector<std::string> list = Todo();
    const bool warned = std::any_of(list.begin(), list.end(), [](const std::string& line) {
      return line.find("#-WARNING: Would delete 6 of ") != std::string::npos &&
             line.find("target deletions disabled") != std::string::npos;
    });
    EXPECT_EQ(warned, c.held);
    Execute();

    int left = 0;
    for (int n = 0; n < 10; ++n) left += dir.Exists("trg/f" + std::to_string(n) + ".txt");
    EXPECT_EQ(left, c.held ? 10 : 4);
    EXPECT_EQ(session.run.Outcome.HeldDeletions, c.held ? 1 : 0);
    EXPECT_EQ(session.run.Outcome.DeletedFiles, c.held ? 0 : 6);
  }
  session.job.MaxDeletePercent = 0;
}

}  // namespace
}  // namespace korvu::execute
