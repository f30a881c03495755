// Moves: the source of a moved file goes only when its own copy was carried
// out by this run, or when its target already holds the file. The lines
// are written by the real preview, so that the version marker, the
// warning lines and the order are the ones a run meets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "execute/old_versions.h"
#include "model/job_settings.h"
#include "preview/preview.h"
#include "sys/locale_format.h"

namespace korvu::execute {
namespace {

using app::Answer;
using testing::FsOp;

constexpr int64_t kOld = 1'600'000'000;
constexpr int64_t kNew = 1'600'100'000;
constexpr std::time_t kJobStart = 1'700'000'000;

struct MoveTest : ExecFixture, ::testing::Test {
  MoveTest() {
    model::SelectMode(session.job, 'u');
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg");
    session.job.IncludeSubdirs = false;
    session.run.JobStartTime = kJobStart;
  }
  void Preview() { preview::RunPreview(session, session.job, false, {.background_listing = false}); }
  void Execute() { execute::Execute(session, ExecSender::kExecuteButton); }
  // The index of the first line that begins with `kind`.
  size_t LineOf(char kind) const {
    for (size_t i = 0; i < session.todo.size(); ++i) {
      if (model::Kind(session.todo[i].Text) == kind) return i;
    }
    return session.todo.size();
  }
};

// Every keep option and marker, a move and a shredding move, and a copy
// that fails, is declined or succeeds: a source survives every copy that
// was not made, and goes after one that was.
TEST_F(MoveTest, SourceGoesOnlyAfterItsCopy) {
  struct Keep {
    const char* name;
    bool version;  // v
    bool new_dir;  // i
    char marker;
  } keeps[] = {
      {"none", false, false, '@'}, {"v@", true, false, '@'}, {"v3", true, false, '3'},
      {"i@", false, true, '@'},    {"i3", false, true, '3'},
  };
  enum class Copy { kFolderInTheWay, kDeclined, kDiskFull, kDone };
  const struct {
    const char* name;
    Copy copy;
  } outcomes[] = {
      {"a folder stands at the target", Copy::kFolderInTheWay},
      {"read-only target, overwrite answered No", Copy::kDeclined},
      {"disk full", Copy::kDiskFull},
      {"copied", Copy::kDone},
  };
  for (const Keep& keep : keeps) {
    for (int del_source : {1, 2}) {
      for (const auto& outcome : outcomes) {
        SCOPED_TRACE(std::string(keep.name) + (del_source == 2 ? " shred, " : " move, ") + outcome.name);
        std::filesystem::remove_all(dir.Posix("src"));
        std::filesystem::remove_all(dir.Posix("trg"));
        session.todo.Clear();
        session.report.lines.clear();
        host.boxes.clear();
        host.answers.clear();
        session.run.BreakFlag = false;

        dir.WriteFile("src/x.dat", "moved data", kNew);
        if (outcome.copy == Copy::kFolderInTheWay) {
          dir.WriteFile("trg/x.dat/inside", "a folder's file");
        } else {
          dir.WriteFile("trg/x.dat", "old target", kOld);
        }
        if (outcome.copy == Copy::kDeclined) chmod(dir.Posix("trg/x.dat").c_str(), 0444);
        model::JobSettings& job = session.job;
        job.DelSource = del_source;
        job.KeepOldVersion = keep.version;
        job.KeepInNewDir = keep.new_dir;
        job.VersionMarker = keep.marker;
        // Asked: the source loss once in the preview, the overwrite once.
        job.QuietMode = outcome.copy == Copy::kDeclined ? 0 : 2;
        if (job.QuietMode == 0) host.answers = {Answer::kOk, Answer::kNo};
        Preview();

        // The deletion line carries the marker when a keep option is on.
        const size_t deletion = LineOf('*');
        ASSERT_LT(deletion, session.todo.size());
        const std::string field = del_source == 2 ? "## SHRED SRC (move)" : "## delete SRC (move)";
        const char code = keep.version || keep.new_dir ? keep.marker : '!';
        EXPECT_EQ(session.todo[deletion].Text, std::string("*") + code + field + "\t >> " + D("src\\x.dat"));

        if (outcome.copy == Copy::kDiskFull) fs.FailOn(FsOp::kCopyData, ENOSPC, 4);
        Execute();
        fs.Clear();
        chmod(dir.Posix("trg/x.dat").c_str(), 0755);
        EXPECT_EQ(host.unexpected_questions, 0);

        if (outcome.copy == Copy::kDone) {
          EXPECT_FALSE(dir.Exists("src/x.dat"));
          EXPECT_EQ(dir.ReadFile("trg/x.dat"), "moved data");
          EXPECT_EQ(model::Code(session.todo[deletion].Text), '>');
          EXPECT_EQ(session.run.Outcome.DeletedFiles, 1);
          EXPECT_EQ(session.run.Outcome.FailedLines, 0);
          continue;
        }
        EXPECT_EQ(dir.ReadFile("src/x.dat"), "moved data");
        EXPECT_EQ(model::Code(session.todo[deletion].Text), code);
        EXPECT_EQ(session.run.Outcome.DeletedFiles, 0);
        if (outcome.copy == Copy::kFolderInTheWay) {
          EXPECT_EQ(dir.ReadFile("trg/x.dat/inside"), "a folder's file");
        } else {
          EXPECT_EQ(dir.ReadFile("trg/x.dat"), "old target");
        }
        if (outcome.copy == Copy::kDeclined) {
          // Declined: the copy and its move wait, both still checked.
          EXPECT_EQ(session.todo[deletion].State, model::kEnabled);
          EXPECT_EQ(session.run.Outcome.FailedLines, 0);
        } else {
          EXPECT_EQ(session.todo[deletion].State, model::kDisabled);
          EXPECT_EQ(session.run.Outcome.FailedLines, 1);
        }
      }
    }
  }
}

// The old version a move's copy keeps is where its option says.
TEST_F(MoveTest, CopiedMoveKeepsTheOldVersion) {
  session.job.QuietMode = 2;
  session.job.DelSource = 1;
  session.job.KeepInNewDir = true;
  session.job.VersionMarker = '4';
  dir.WriteFile("src/x.dat", "moved data", kNew);
  dir.WriteFile("trg/x.dat", "old target", kOld);
  Preview();
  Execute();
  const std::string day = "[" + sys::FormatDateTime("yyyy-mm-dd", sys::LocalTime(kJobStart)) + "]";
  EXPECT_EQ(dir.ReadFile("trg/@bak@/" + day + "/x.dat"), "old target");
  EXPECT_EQ(dir.ReadFile("trg/x.dat"), "moved data");
  EXPECT_FALSE(dir.Exists("src/x.dat"));
}

// Lines as a list holds them: a move deletion belongs to the copy line of
// its own file, wherever that stands above it in its folder.
struct MoveLinesTest : ExecFixture, ::testing::Test {
  void Run() { Execute(session, ExecSender::kExecuteButton); }
};

TEST_F(MoveLinesTest, TargetAlreadyNewerMovesPastAnUncheckedLineAbove) {
  // Mode u: a.txt differs in size only (its copy line unchecked, with its
  // warning); b.txt is newer on the target, so it has no copy line at all.
  dir.WriteFile("src/a.txt", "size a");
  dir.WriteFile("trg/a.txt", "other size a");
  dir.WriteFile("src/b.txt", "older b", kOld);
  dir.WriteFile("trg/b.txt", "newer b", kNew);
  Label();
  Add("#-VVV WARNING: size difference, same date: a.txt", model::kDisabled);
  Add("+^a.txt >> a.txt", model::kDisabled);
  Add("*!## delete SRC (move) >> " + D("src\\b.txt"));
  Run();
  EXPECT_FALSE(dir.Exists("src/b.txt"));
  EXPECT_EQ(dir.ReadFile("trg/b.txt"), "newer b");
  EXPECT_EQ(dir.ReadFile("src/a.txt"), "size a");
  EXPECT_EQ(session.todo[3].Text, "*>## delete SRC (move)\t >> " + D("src\\b.txt"));
  EXPECT_EQ(session.run.Outcome.FailedLines, 0);
}

TEST_F(MoveLinesTest, WithoutACopyTheTargetMustHoldTheFile) {
  struct Case {
    const char* what;
    const char* target;  // content, or null for none
    int64_t target_time;
    bool source_goes;
  } cases[] = {
      {"newer target", "newer", kNew, true},
      {"same time and size", "source", kOld, true},
      {"same time, other size", "other size", kOld, false},
      {"older target", "older", kOld - 100, false},
      {"no target", nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("src/b.txt", "source", kOld);
    std::filesystem::remove(dir.Posix("trg/b.txt"));
    if (c.target != nullptr) dir.WriteFile("trg/b.txt", c.target, c.target_time);
    session.todo.Clear();
    session.report.lines.clear();
    Label();
    Add("*@## delete SRC (move) >> " + D("src\\b.txt"));
    Run();
    EXPECT_EQ(dir.Exists("src/b.txt"), !c.source_goes);
    EXPECT_EQ(session.run.Outcome.FailedLines, c.source_goes ? 0 : 1);
    if (!c.source_goes) {
      EXPECT_EQ(Report().front(), "ERROR - Source of move kept, its target does not hold it: " + D("src\\b.txt"));
      EXPECT_EQ(session.todo[1].State, model::kDisabled);
    }
  }
}

TEST_F(MoveLinesTest, EachDeletionWaitsForItsOwnCopy) {
  // a's copy is unchecked by the user, b's is carried out; a warning line
  // stands between b's copy and its deletion.
  dir.WriteFile("src/a.txt", "a", kNew);
  dir.WriteFile("src/b.txt", "b", kNew);
  Label();
  Add("+-a.txt >> ", model::kDisabled);
  Add("+-b.txt >> ");
  Add("*!## delete SRC (move) >> " + D("src\\a.txt"));
  Add("#-VVV WARNING: something about b.txt", model::kDisabled);
  Add("*!## delete SRC (move) >> " + D("src\\b.txt"));
  Run();
  EXPECT_EQ(dir.ReadFile("src/a.txt"), "a");
  EXPECT_FALSE(dir.Exists("src/b.txt"));
  EXPECT_EQ(dir.ReadFile("trg/b.txt"), "b");
  EXPECT_EQ(session.todo[3].State, model::kEnabled);  // waits with its copy line
  EXPECT_EQ(session.todo[5].Text, "*>## delete SRC (move)\t >> " + D("src\\b.txt"));
}

// A copy carried out by an earlier run (a break came before its deletion
// line): the source goes only when the target still holds it.
TEST_F(MoveLinesTest, CopyOfAnEarlierRunCountsWhileTheTargetHoldsIt) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "source edited since" : "unchanged");
    dir.WriteFile("src/c.txt", "copied", kOld);
    dir.WriteFile("trg/c.txt", "copied", kOld);
    if (changed) dir.WriteFile("src/c.txt", "edited after the copy", kNew);
    session.todo.Clear();
    session.report.lines.clear();
    Label();
    Add("+>c.txt >> ", model::kDisabled);
    Add("*!## delete SRC (move) >> " + D("src\\c.txt"));
    Run();
    EXPECT_EQ(dir.Exists("src/c.txt"), changed);
    EXPECT_EQ(dir.ReadFile("trg/c.txt"), "copied");
    EXPECT_EQ(session.run.Outcome.FailedLines, changed ? 1 : 0);
  }
}

}  // namespace
}  // namespace korvu::execute
