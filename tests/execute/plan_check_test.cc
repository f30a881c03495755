// The plan check: a copy or deletion line whose files changed between the
// preview and Execute is not carried out; it is reported, stays enabled for
// a new preview, and counts against the run's outcome. The lines are
// written by the real preview over real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"

namespace korvu::execute {
namespace {

constexpr int64_t kOld = 1'600'000'000;
constexpr int64_t kNew = 1'600'100'000;

struct PlanCheckTest : ExecFixture, ::testing::Test {
  PlanCheckTest() {
    model::SelectMode(session.job, 'm');
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg");
    session.job.IncludeSubdirs = false;
    session.job.QuietMode = 1;
  }
  void Preview() { preview::RunPreview(session, session.job, false, {.background_listing = false}); }
  void Execute() { execute::Execute(session, ExecSender::kExecuteButton); }
  // The to-do line that names `name`, "(none)" when there is none.
  const model::TodoLine* LineOf(std::string_view kinds, std::string_view name) const {
    for (const model::TodoLine& line : session.todo.lines()) {
      if (kinds.find(model::Kind(line.Text)) != std::string_view::npos &&
          line.Text.find(name) != std::string::npos) {
        return &line;
      }
    }
    return nullptr;
  }
  int ChangedWarnings() const {
    int count = 0;
    for (const std::string& line : Actions()) count += line.find("changed since preview") != std::string::npos;
    return count;
  }
};

// The pair each case starts from: a new file, a newer source over an older
// target, and a surplus target file.
void MakePair(const testing::TempDir& dir) {
  dir.WriteFile("src/new.txt", "new file", kNew);
  dir.WriteFile("src/upd.txt", "newer source", kNew);
  dir.WriteFile("trg/upd.txt", "older target", kOld);
  dir.WriteFile("trg/gone.txt", "surplus", kOld);
}

TEST_F(PlanCheckTest, LineWhoseFileChangedSincePreviewIsNotCarriedOut) {
  const struct {
    const char* name;
    // What happens between preview and Execute.
    std::function<void(const testing::TempDir&)> change;
    // The file whose line must not be carried out ("" for none) and what
    // each file holds after Execute.
    const char* held;
    const char* trg_new;
    const char* trg_upd;
    bool gone_deleted;
  } cases[] = {
      {"nothing changed", [](const testing::TempDir&) {}, "", "new file", "newer source", true},
      {"source of a new file: other size, same time",
       [](const testing::TempDir& d) { d.WriteFile("src/new.txt", "new file, longer", kNew); }, "new.txt",
       "(missing)", "newer source", true},
      {"source of a new file: same size, one second later",
       [](const testing::TempDir& d) { d.WriteFile("src/new.txt", "new file", kNew + 1); }, "new.txt",
       "(missing)", "newer source", true},
      {"source of a new file: deleted",
       [](const testing::TempDir& d) { std::filesystem::remove(d.Posix("src/new.txt")); }, "new.txt",
       "(missing)", "newer source", true},
      {"source of an overwrite: other time",
       [](const testing::TempDir& d) { d.WriteFile("src/upd.txt", "newer source", kNew + 60); }, "upd.txt",
       "new file", "older target", true},
      {"target of an overwrite: other size",
       [](const testing::TempDir& d) { d.WriteFile("trg/upd.txt", "older target, edited", kOld); }, "upd.txt",
       "new file", "older target, edited", true},
      {"target of an overwrite: other time",
       [](const testing::TempDir& d) { d.WriteFile("trg/upd.txt", "older target", kOld + 2); }, "upd.txt",
       "new file", "older target", true},
      {"file to delete: other size",
       [](const testing::TempDir& d) { d.WriteFile("trg/gone.txt", "surplus, edited", kOld); }, "gone.txt",
       "new file", "newer source", false},
      {"file to delete: other time",
       [](const testing::TempDir& d) { d.WriteFile("trg/gone.txt", "surplus", kNew); }, "gone.txt", "new file",
       "newer source", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.Posix("src"));
    std::filesystem::remove_all(dir.Posix("trg"));
    session.todo.Clear();
    session.report.lines.clear();
    MakePair(dir);
    Preview();
    ASSERT_NE(LineOf("+", "new.txt"), nullptr);
    ASSERT_NE(LineOf("+", "upd.txt"), nullptr);
    ASSERT_NE(LineOf("*", "gone.txt"), nullptr);
    c.change(dir);

    Execute();

    const bool held = *c.held != '\0';
    EXPECT_EQ(session.run.Outcome.ChangedSincePreview, held ? 1 : 0);
    EXPECT_EQ(session.run.Outcome.HasErrors(), held);
    EXPECT_EQ(ChangedWarnings(), held ? 1 : 0);
    EXPECT_EQ(session.run.Outcome.FailedLines, 0);
    if (held) {
      const model::TodoLine* line = LineOf("+*", c.held);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->State, model::kEnabled) << line->Text;
      EXPECT_NE(model::Code(line->Text), '>') << line->Text;
      const std::vector<std::string> actions = Actions();
      EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [&](const std::string& l) {
        return l.rfind("#-WARNING: changed since preview", 0) == 0 && l.find(c.held) != std::string::npos;
      }));
    }
    EXPECT_EQ(dir.Exists("trg/new.txt") ? dir.ReadFile("trg/new.txt") : "(missing)", c.trg_new);
    EXPECT_EQ(dir.ReadFile("trg/upd.txt"), c.trg_upd);
    EXPECT_EQ(dir.Exists("trg/gone.txt"), !c.gone_deleted);
    EXPECT_EQ(TempFilesLeft(), 0);
  }
}

// A file that appears where the preview found none is never replaced by the
// new file's copy: not by a backup, not by a two-way sync (which keeps both
// for its next preview to pair), with the trash on or off.
TEST_F(PlanCheckTest, NewFileCopyNeverReplacesFileThatAppeared) {
  const struct {
    char mode;
    bool trash;
  } cases[] = {{'u', false}, {'u', true}, {'U', false}, {'U', true}, {'m', false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.mode) + (c.trash ? " trash on" : " trash off"));
    std::filesystem::remove_all(dir.Posix("src"));
    std::filesystem::remove_all(dir.Posix("trg"));
    std::filesystem::remove_all(TrashFolder());
    session.todo.Clear();
    session.report.lines.clear();
    model::SelectMode(session.job, c.mode);
    session.job.UseRecycleBin = c.trash;
    dir.WriteFile("src/new.txt", "new file", kNew);
    dir.MakeDir("trg");
    Preview();
    const model::TodoLine* line = LineOf("+", "new.txt");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(model::Code(line->Text), '-') << line->Text;
    dir.WriteFile("trg/new.txt", "appeared meanwhile", kOld);

    Execute();

    EXPECT_EQ(dir.ReadFile("trg/new.txt"), "appeared meanwhile");
    EXPECT_EQ(dir.ReadFile("src/new.txt"), "new file");
    EXPECT_EQ(Trashed("new.txt"), "(missing)");
    EXPECT_EQ(session.run.Outcome.ChangedSincePreview, 1);
    EXPECT_TRUE(session.run.Outcome.HasErrors());
    EXPECT_EQ(ChangedWarnings(), 1);
    line = LineOf("+", "new.txt");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->State, model::kEnabled) << line->Text;
    EXPECT_EQ(TempFilesLeft(), 0);
  }
}

// The copy pool copies small files ahead of their lines. A source changed
// after its copy was made, before the line's turn (here while the line
// above waits on a question), is not put in place in its old state: the
// line is reported as changed and waits for a new preview.
TEST_F(PlanCheckTest, PooledCopyOfSourceChangedSinceIsNotPutInPlace) {
  const struct {
    const char* name;
    std::function<void(const testing::TempDir&)> change;
  } cases[] = {
      {"edited", [](const testing::TempDir& d) { d.WriteFile("src/b.txt", "edited after the copy", kNew); }},
      {"touched", [](const testing::TempDir& d) { d.WriteFile("src/b.txt", "pooled b", kNew + 7); }},
      {"deleted", [](const testing::TempDir& d) { std::filesystem::remove(d.Posix("src/b.txt")); }},
      {"replaced by a folder",
       [](const testing::TempDir& d) {
         std::filesystem::remove(d.Posix("src/b.txt"));
         d.MakeDir("src/b.txt");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.Posix("src"));
    std::filesystem::remove_all(dir.Posix("trg"));
    session.todo.Clear();
    session.report.lines.clear();
    host.boxes.clear();
    model::SelectMode(session.job, 'u');
    session.job.QuietMode = 0;
    session.job.WinCopyMethod = true;
    session.job.VerifyCopy = false;
    session.run.CopyWorkers = 2;
    dir.WriteFile("src/a.txt", "newer a", kNew);
    dir.WriteFile("trg/a.txt", "older a", kOld);
    chmod(dir.Posix("trg/a.txt").c_str(), 0444);  // its overwrite is asked about
    dir.WriteFile("src/b.txt", "pooled b", kNew);
    Preview();
    ASSERT_NE(LineOf("+", "b.txt"), nullptr);
    const int copies_before = fs.calls(testing::FsOp::kCopyData);
    host.answers = {app::Answer::kYes};
    host.on_box = [&](const testing::ScriptedHost::Box&) {
      // Both copies handed over and b.txt's made before its source changes.
      for (int waited = 0; fs.calls(testing::FsOp::kCopyData) - copies_before < 2 && waited < 5000; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      c.change(dir);
    };

    Execute();
    host.on_box = nullptr;
    chmod(dir.Posix("trg/a.txt").c_str(), 0644);

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(dir.ReadFile("trg/a.txt"), "newer a");
    EXPECT_FALSE(dir.Exists("trg/b.txt"));
    EXPECT_EQ(session.run.Outcome.ChangedSincePreview, 1);
    EXPECT_TRUE(session.run.Outcome.HasErrors());
    EXPECT_EQ(ChangedWarnings(), 1);
    const model::TodoLine* line = LineOf("+", "b.txt");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->State, model::kEnabled) << line->Text;
    EXPECT_EQ(TempFilesLeft(), 0);
  }
  session.run.CopyWorkers = 0;
}

// A list that was not made by a preview in this session (loaded from a
// file, typed in) has no record: its lines are carried out as written.
TEST_F(PlanCheckTest, LinesWithoutRecordAreNotChecked) {
  MakePair(dir);
  Preview();
  model::TodoList loaded;
  for (const model::TodoLine& line : session.todo.lines()) loaded.Add(line.Text, line.State);
  session.todo = loaded;
  dir.WriteFile("src/new.txt", "new file, edited", kNew + 5);
  dir.WriteFile("trg/gone.txt", "surplus, edited", kOld);

  Execute();

  EXPECT_EQ(session.run.Outcome.ChangedSincePreview, 0);
  EXPECT_EQ(dir.ReadFile("trg/new.txt"), "new file, edited");
  EXPECT_FALSE(dir.Exists("trg/gone.txt"));
}

// A line whose text was edited after the preview names other files than
// the ones the preview saw: it is not judged by that record.
TEST_F(PlanCheckTest, EditedLineIsNotJudgedByAnotherFilesRecord) {
  MakePair(dir);
  dir.WriteFile("src/other.txt", "other file", kOld);
  Preview();
  for (size_t i = 0; i < session.todo.size(); ++i) {
    std::string& text = session.todo[i].Text;
    if (model::Kind(text) == '+' && text.find("new.txt") != std::string::npos) {
      text.replace(text.find("new.txt"), 7, "other.txt");
      session.todo[i].State = model::kEnabled;
    }
  }

  Execute();

  EXPECT_EQ(session.run.Outcome.ChangedSincePreview, 0);
  EXPECT_EQ(dir.ReadFile("trg/other.txt"), "other file");
}

// Two lines of one file: what the first did to it is no change behind the
// run's back.
TEST_F(PlanCheckTest, FileThisRunWroteItselfPasses) {
  MakePair(dir);
  Preview();
  size_t upd = 0;
  while (upd < session.todo.size() &&
         !(model::Kind(session.todo[upd].Text) == '+' && session.todo[upd].Text.find("upd.txt") != std::string::npos)) {
    ++upd;
  }
  ASSERT_LT(upd, session.todo.size());
  ASSERT_TRUE(session.todo.Seen(upd).has_value());
  const model::PreviewSeen seen = *session.todo.Seen(upd);
  session.todo.Insert(upd + 1, session.todo[upd].Text, model::kEnabled);
  session.todo.SetSeen(upd + 1, seen);

  Execute();

  EXPECT_EQ(session.run.Outcome.ChangedSincePreview, 0);
  EXPECT_EQ(session.run.Outcome.FailedLines, 0);
  EXPECT_EQ(dir.ReadFile("trg/upd.txt"), "newer source");
}

}  // namespace
}  // namespace korvu::execute
