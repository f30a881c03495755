// A two-way sync that remembers: real previews and runs over two folders,
// with the state of the last run in the test's own state folder. Each
// combination of what happened to a file on either side since the last
// sync, the conflicts in both settings, the first run without a state, and
// runs that break off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/sync_state.h"
#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"
#include "preview/sync_plan.h"
#include "sys/locale_format.h"

namespace korvu::execute {
namespace {

using testing::FsOp;

constexpr int64_t kBase = 1'600'000'000;  // the file's time at the first sync
constexpr int64_t kEarly = kBase + 1000;  // an edit
constexpr int64_t kLate = kBase + 2000;   // a later edit
constexpr int64_t kBefore = kBase - 5000; // an edit dated before the last sync

constexpr const char* kMissing = "(missing)";

std::string Stamp(int64_t seconds) {
  return sys::FormatDateTime("yyyy-mm-dd_hh-nn-ss", sys::LocalTime(static_cast<std::time_t>(seconds)));
}

struct SyncStateMachine : ExecFixture, ::testing::Test {
  SyncStateMachine() {
    dir.MakeDir("L");
    dir.MakeDir("R");
    model::SelectMode(session.job, 'U');
    session.job.SourceDir = D("L");
    session.job.TargetDir = D("R");
    session.job.QuietMode = 1;
    // Every run has a file that stays as it is, so no folder is empty.
    dir.WriteFile("L/other.txt", "other", kBase);
    dir.WriteFile("R/other.txt", "other", kBase);
  }

  void Preview() {
    session.todo.Clear();
    session.report.lines.clear();
    session.run.Outcome = {};
    session.run.BreakFlag = false;  // as a new run starts
    preview::RunPreview(session, session.job, false, {.background_listing = false});
  }
  void Execute() { execute::Execute(session, ExecSender::kExecuteButton); }
  void Sync() {
    Preview();
    Execute();
  }

  std::string StateFile() const { return "state/korvu/" + app::SyncStateFileName(D("L"), D("R")); }
  std::string Read(const std::string& rel) const { return dir.Exists(rel) ? dir.ReadFile(rel) : kMissing; }
  // The names a side holds, sorted.
  std::vector<std::string> Names(const std::string& side) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Posix(side))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The lines of the list that would act: copies and deletions, any state.
  std::vector<std::string> ActionLines() const {
    std::vector<std::string> lines;
    for (const model::TodoLine& line : session.todo.lines()) {
      const char kind = model::Kind(line.Text);
      if (kind == '+' || kind == '*' || kind == '$') lines.push_back(line.Text);
    }
    return lines;
  }
  bool ListHas(std::string_view part) const {
    for (const model::TodoLine& line : session.todo.lines()) {
      if (line.Text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  ScopedEnv state_home{"XDG_STATE_HOME", dir.Posix("state")};
};

// What happened to f.txt on one side since the last sync.
enum class Event { kUnchanged, kChanged, kDeleted, kNew, kAbsent };

bool InLastSync(Event e) { return e == Event::kUnchanged || e == Event::kChanged || e == Event::kDeleted; }

void Apply(const testing::TempDir& dir, const std::string& side, Event e, const std::string& content, int64_t time) {
  switch (e) {
    case Event::kChanged:
    case Event::kNew:
      dir.WriteFile(side + "/f.txt", content, time);
      break;
    case Event::kDeleted:
      std::filesystem::remove(dir.Posix(side + "/f.txt"));
      break;
    default:
      break;
  }
}

struct Case {
  const char* name;
  Event left, right;
  int64_t left_time, right_time;   // of the edit or new file on each side
  const char* left_content;        // of the edit or new file on each side
  const char* right_content;
  const char* after;               // f.txt on both sides after the sync
  const char* conflict;            // what the conflict copy holds on both sides, null for none
  int64_t conflict_time;           // the time its name carries
};

constexpr Event U = Event::kUnchanged, C = Event::kChanged, D = Event::kDeleted, N = Event::kNew,
                A = Event::kAbsent;

const Case kCases[] = {
    {"unchanged on both sides", U, U, 0, 0, "", "", "base", nullptr, 0},
    {"changed left", C, U, kEarly, 0, "left edit", "", "left edit", nullptr, 0},
    {"changed right", U, C, 0, kEarly, "", "right edit", "right edit", nullptr, 0},
    {"changed left, dated before the right one", C, U, kBefore, 0, "left edit", "", "left edit", nullptr, 0},
    {"changed right within seconds, same size", U, C, 0, kBase + 3, "", "BASE", "BASE", nullptr, 0},
    {"changed on both sides, right newer", C, C, kEarly, kLate, "left edit", "right edit!", "right edit!",
     "left edit", kEarly},
    {"changed on both sides, left newer", C, C, kLate, kEarly, "left edit", "right edit!", "left edit",
     "right edit!", kEarly},
    {"changed alike on both sides", C, C, kEarly, kLate, "same edit", "same edit", "same edit", nullptr, 0},
    {"deleted left", D, U, 0, 0, "", "", kMissing, nullptr, 0},
    {"deleted right", U, D, 0, 0, "", "", kMissing, nullptr, 0},
    {"deleted left, changed right", D, C, 0, kEarly, "", "right edit", "right edit", nullptr, 0},
    {"changed left, deleted right", C, D, kEarly, 0, "left edit", "", "left edit", nullptr, 0},
    {"deleted on both sides", D, D, 0, 0, "", "", kMissing, nullptr, 0},
    {"new left", N, A, kEarly, 0, "left new", "", "left new", nullptr, 0},
    {"new right", A, N, 0, kEarly, "", "right new", "right new", nullptr, 0},
    {"new on both sides, other contents", N, N, kLate, kEarly, "left new", "right new", "left new", "right new",
     kEarly},
    {"new on both sides, same contents", N, N, kEarly, kLate, "same new", "same new", "same new", nullptr, 0},
};

// With the state of the last sync, every combination: what changed goes to
// the other side whatever the dates say, a deletion of an unchanged file
// goes across, and a conflict keeps both versions. A third preview then
// finds nothing to do.
TEST_F(SyncStateMachine, EachCombinationWithAState) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const char* side : {"L", "R"}) {
      std::filesystem::remove_all(dir.Posix(side));
      dir.WriteFile(std::string(side) + "/other.txt", "other", kBase);
      if (InLastSync(c.left) || InLastSync(c.right)) dir.WriteFile(std::string(side) + "/f.txt", "base", kBase);
    }
    std::filesystem::remove_all(dir.Posix("state"));
    Sync();
    ASSERT_TRUE(dir.Exists(StateFile()));
    Apply(dir, "L", c.left, c.left_content, c.left_time);
    Apply(dir, "R", c.right, c.right_content, c.right_time);

    Sync();
    EXPECT_EQ(session.run.Outcome.FailedLines, 0);
    EXPECT_EQ(session.run.Outcome.Conflicts, 0);
    std::vector<std::string> names = {"other.txt"};
    if (std::string(c.after) != kMissing) names.push_back("f.txt");
    const std::string kept = "f@conflict@" + Stamp(c.conflict_time) + ".txt";
    if (c.conflict != nullptr) names.push_back(kept);
    std::sort(names.begin(), names.end());
    for (const std::string side : {"L", "R"}) {
      SCOPED_TRACE(side);
      EXPECT_EQ(Read(side + "/f.txt"), c.after);
      if (c.conflict != nullptr) {
        EXPECT_EQ(Read(side + "/" + kept), c.conflict);
      }
      EXPECT_EQ(Names(side), names);
    }
    EXPECT_EQ(ListHas("# CONFLICT: "), c.conflict != nullptr);

    Preview();
    EXPECT_EQ(ActionLines(), std::vector<std::string>{});
  }
}

// A conflict's lines copy the losing file to its conflict name on its own
// side, then on the other, and only then overwrite it: a run that stops at
// the overwrite has lost nothing.
TEST_F(SyncStateMachine, ConflictKeepsTheLoserBeforeItIsOverwritten) {
  dir.WriteFile("L/f.txt", "base", kBase);
  dir.WriteFile("R/f.txt", "base", kBase);
  Sync();
  dir.WriteFile("L/f.txt", "left edit", kEarly);
  dir.WriteFile("R/f.txt", "right edit!", kLate);
  Preview();
  const std::string kept = "f@conflict@" + Stamp(kEarly) + ".txt";
  EXPECT_EQ(ActionLines(), (std::vector<std::string>{
                               "+-" + D("L\\f.txt") + "\t >> " + D("L\\" + kept),
                               "+-" + D("L\\f.txt") + "\t >> " + D("R\\" + kept),
                               "+ " + D("R\\f.txt") + "\t >> " + D("L\\f.txt"),
                           }));
  fs.FailOn(FsOp::kCopyData, EIO, 0, "R\\f.txt");
  Execute();
  fs.Clear();
  EXPECT_EQ(session.run.Outcome.FailedLines, 1);
  EXPECT_EQ(Read("L/f.txt"), "left edit");
  EXPECT_EQ(Read("R/f.txt"), "right edit!");
  EXPECT_EQ(Read("L/" + kept), "left edit");
  EXPECT_EQ(Read("R/" + kept), "left edit");

  // The next sync finishes the job with the conflict copies already made.
  Preview();
  EXPECT_EQ(ActionLines(), (std::vector<std::string>{"+ " + D("R\\f.txt") + "\t >> " + D("L\\f.txt")}));
  Execute();
  EXPECT_EQ(Read("L/f.txt"), "right edit!");
  EXPECT_EQ(Names("L"), (std::vector<std::string>{"f.txt", kept, "other.txt"}));
  EXPECT_EQ(Names("R"), (std::vector<std::string>{"f.txt", kept, "other.txt"}));
  Preview();
  EXPECT_EQ(ActionLines(), std::vector<std::string>{});
}

// A conflict with SyncConflicts=ask: nothing is decided for the user. Both
// lines wait disabled under a "#-CONFLICT:" line, the run counts the
// conflict, and both sides keep their own file until the user checks one.
TEST_F(SyncStateMachine, AskedConflictWaitsForTheUser) {
  session.job.SyncConflicts = model::SyncConflictRule::kAsk;
  const struct {
    const char* name;
    Event event;
    const char* warning;
  } cases[] = {
      {"changed on both sides", Event::kChanged, "#-CONFLICT: changed on both sides, check the line to keep: f.txt"},
      {"new on both sides", Event::kNew, "#-CONFLICT: new on both sides, check the line to keep: f.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* side : {"L", "R"}) {
      std::filesystem::remove_all(dir.Posix(side));
      dir.WriteFile(std::string(side) + "/other.txt", "other", kBase);
      if (c.event == Event::kChanged) dir.WriteFile(std::string(side) + "/f.txt", "base", kBase);
    }
    std::filesystem::remove_all(dir.Posix("state"));
    Sync();
    dir.WriteFile("L/f.txt", "left edit", kEarly);
    dir.WriteFile("R/f.txt", "right edit!", kLate);

    Sync();
    EXPECT_EQ(session.run.Outcome.Conflicts, 1);
    EXPECT_EQ(Read("L/f.txt"), "left edit");
    EXPECT_EQ(Read("R/f.txt"), "right edit!");
    EXPECT_EQ(Names("L"), (std::vector<std::string>{"f.txt", "other.txt"}));
    EXPECT_EQ(Names("R"), (std::vector<std::string>{"f.txt", "other.txt"}));
    const std::vector<std::string> todo = Todo();
    const auto warning = std::find(todo.begin(), todo.end(), std::string("0|") + c.warning);
    ASSERT_NE(warning, todo.end());
    ASSERT_LE(warning + 3, todo.end());
    EXPECT_EQ(warning[1], "0|+*f.txt\t >> f.txt");
    EXPECT_EQ(warning[2], "0|+ " + D("R\\f.txt") + "\t >> " + D("L\\f.txt"));
    const std::vector<std::string> reported = Actions();
    EXPECT_NE(std::find(reported.begin(), reported.end(), c.warning), reported.end());

    // Still undecided at the next preview; the user keeps the left one.
    Preview();
    EXPECT_EQ(session.run.Outcome.Conflicts, 1);
    for (size_t i = 0; i < session.todo.size(); ++i) {
      if (session.todo[i].Text == "+*f.txt\t >> f.txt") session.todo[i].State = model::kEnabled;
    }
    Execute();
    EXPECT_EQ(Read("R/f.txt"), "left edit");
    Preview();
    EXPECT_EQ(ActionLines(), std::vector<std::string>{});
    EXPECT_EQ(session.run.Outcome.Conflicts, 0);
  }
}

// The first run has no state: the dates decide as ever (the newer file
// wins, no conflict copy, nothing deleted), and the run records the state.
TEST_F(SyncStateMachine, FirstRunGoesByTheDatesAndRecords) {
  dir.WriteFile("L/f.txt", "left newer", kLate);
  dir.WriteFile("R/f.txt", "right older", kEarly);
  dir.WriteFile("R/only-right.txt", "right", kEarly);
  Preview();
  EXPECT_FALSE(ListHas("CONFLICT"));
  EXPECT_FALSE(ListHas(preview::kSyncDeleteField));
  EXPECT_EQ(ActionLines(), (std::vector<std::string>{"+ f.txt\t >> f.txt", "+-only-right.txt\t >>>"}));
  EXPECT_FALSE(dir.Exists(StateFile()));
  Execute();
  EXPECT_EQ(Read("R/f.txt"), "left newer");
  EXPECT_EQ(Read("L/only-right.txt"), "right");
  ASSERT_TRUE(dir.Exists(StateFile()));
  app::SyncState state;
  ASSERT_EQ(app::LoadSyncState(fs, D("state/korvu"), D("L"), D("R"), &state), 0);
  EXPECT_EQ(state.size(), 3u);

  // A preview without a run records nothing.
  std::filesystem::remove_all(dir.Posix("state"));
  Preview();
  EXPECT_FALSE(dir.Exists(StateFile()));
}

// A run that does not go through to its end keeps the state before it, so
// the next sync still sees the change it did not carry over.
TEST_F(SyncStateMachine, RunThatBreaksOffKeepsTheLastState) {
  const struct {
    const char* name;
    int quiet;
    app::Answer answer;
  } cases[] = {
      {"a copy fails", 1, app::Answer::kNone},
      {"the user aborts at the failed copy", 0, app::Answer::kAbort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string side : {"L", "R"}) {
      dir.WriteFile(side + "/f.txt", "base", kBase);
      dir.WriteFile(side + "/other.txt", "other", kBase);
    }
    std::filesystem::remove_all(dir.Posix("state"));
    Sync();
    const std::string before = dir.ReadFile(StateFile());
    dir.WriteFile("L/f.txt", "left edit", kEarly);
    dir.WriteFile("R/other.txt", "other edit", kEarly);

    session.job.QuietMode = c.quiet;
    if (c.answer != app::Answer::kNone) host.answers.assign({c.answer});
    Preview();
    fs.FailOn(FsOp::kCopyData, EIO, 0, "f.txt");
    Execute();
    fs.Clear();
    session.job.QuietMode = 1;
    EXPECT_EQ(dir.ReadFile(StateFile()), before);
    EXPECT_EQ(Read("R/f.txt"), "base");

    Sync();
    EXPECT_EQ(Read("R/f.txt"), "left edit");
    EXPECT_EQ(Read("L/other.txt"), "other edit");
    EXPECT_NE(dir.ReadFile(StateFile()), before);
  }
}

// A propagated deletion goes where deleted files go: to the trash when it
// is used.
TEST_F(SyncStateMachine, DeletionGoesToTheTrash) {
  session.job.UseRecycleBin = true;
  dir.WriteFile("L/sub/f.txt", "base", kBase);
  dir.WriteFile("R/sub/f.txt", "base", kBase);
  Sync();
  std::filesystem::remove(dir.Posix("L/sub/f.txt"));
  Preview();
  EXPECT_EQ(ActionLines(), (std::vector<std::string>{"*_## delete synced file\t >> " + D("R\\sub\\f.txt")}));
  Execute();
  EXPECT_EQ(Read("R/sub/f.txt"), kMissing);
  EXPECT_EQ(Trashed("f.txt"), "base");
  EXPECT_EQ(session.run.Outcome.DeletedFiles, 1);
}

// A whole folder deleted on one side: its files go on the other side too,
// either way round.
TEST_F(SyncStateMachine, DeletedFolderIsDeletedAcross) {
  for (const std::string deleted_on : {"R", "L"}) {
    SCOPED_TRACE("deleted on " + deleted_on);
    const std::string other = deleted_on == "R" ? "L" : "R";
    dir.WriteFile("L/sub/a.txt", "a", kBase);
    dir.WriteFile("L/sub/deeper/b.txt", "b", kBase);
    Sync();
    ASSERT_EQ(Read("R/sub/deeper/b.txt"), "b");
    std::filesystem::remove_all(dir.Posix(deleted_on + "/sub"));
    Sync();
    EXPECT_EQ(session.run.Outcome.FailedLines, 0);
    EXPECT_EQ(Read(other + "/sub/a.txt"), kMissing);
    EXPECT_EQ(Read(other + "/sub/deeper/b.txt"), kMissing);
    EXPECT_EQ(Read(other + "/other.txt"), "other");
    EXPECT_EQ(Read(deleted_on + "/other.txt"), "other");
    std::filesystem::remove_all(dir.Posix("L/sub"));
    std::filesystem::remove_all(dir.Posix("R/sub"));
  }
}

// A side that is empty or gone (a drive not mounted, a folder emptied by
// mistake) says nothing about deletions: the sync goes by the dates and
// copies everything back.
TEST_F(SyncStateMachine, EmptiedSideDeletesNothing) {
  dir.WriteFile("L/f.txt", "base", kBase);
  dir.WriteFile("R/f.txt", "base", kBase);
  Sync();
  for (const char* how : {"emptied", "removed"}) {
    SCOPED_TRACE(how);
    std::filesystem::remove_all(dir.Posix("R"));
    if (std::string(how) == "emptied") dir.MakeDir("R");
    Preview();
    EXPECT_TRUE(ListHas("#-WARNING: Sync folder missing, unreadable or empty - synced by dates, no deletions: " +
                        D("R")));
    EXPECT_FALSE(ListHas(preview::kSyncDeleteField));
    Execute();
    EXPECT_EQ(Read("L/f.txt"), "base");
    EXPECT_EQ(Read("R/f.txt"), "base");
    EXPECT_EQ(Read("R/other.txt"), "other");
  }
}

// A state file that cannot be used is said and the sync goes by the dates,
// then records a good one.
TEST_F(SyncStateMachine, DamagedStateIsReplaced) {
  dir.WriteFile("L/f.txt", "base", kBase);
  dir.WriteFile("R/f.txt", "base", kBase);
  Sync();
  dir.WriteFile(StateFile(), "damaged");
  std::filesystem::remove(dir.Posix("L/f.txt"));
  Preview();
  EXPECT_TRUE(ListHas("#-WARNING: Last sync state not usable - synced by dates: "));
  EXPECT_EQ(ActionLines(), (std::vector<std::string>{"+-f.txt\t >>>"}));
  Execute();
  app::SyncState state;
  EXPECT_EQ(app::LoadSyncState(fs, D("state/korvu"), D("L"), D("R"), &state), 0);
}

// What the state keeps after a run: the files both sides hold alike, and
// the last record of a file the run left undone (one side lacks it or holds
// it otherwise, or its folder could not be read), so that it stays to do.
// A file gone from both sides, also with its folder, is forgotten.
TEST_F(SyncStateMachine, ScanKeepsWhatWasNotDone) {
  dir.WriteFile("L/alike.txt", "x", kBase);
  dir.WriteFile("R/alike.txt", "x", kBase + 4);
  dir.WriteFile("L/differs.txt", "left", kBase);
  dir.WriteFile("R/differs.txt", "right", kBase);
  dir.WriteFile("L/left-only.txt", "x", kBase);
  dir.WriteFile("L/sub/deep.txt", "x", kBase);
  dir.WriteFile("R/sub/deep.txt", "x", kBase);
  dir.WriteFile("R/lonely/in.txt", "x", kBase);
  dir.WriteFile("L/locked/x.txt", "x", kBase);
  dir.WriteFile("R/locked/x.txt", "x", kBase);
  app::SyncState last;
  for (const char* path : {"differs.txt", "gone.txt", "left-only.txt", "lonely\\in.txt", "lonely\\old.txt",
                           "locked\\x.txt", "locked\\y.txt"}) {
    ASSERT_TRUE(last.Add(path, 1, 2, 3));
  }
  last.Finish();
  fs.FailOn(FsOp::kListDir, EACCES, 0, "locked");
  const app::SyncState now = preview::ScanSyncedPair(fs, D("L"), D("R"), true, last);
  fs.Clear();
  std::vector<std::string> paths;
  for (size_t i = 0; i < now.size(); ++i) paths.emplace_back(now.At(i).path);
  EXPECT_EQ(paths, (std::vector<std::string>{"alike.txt", "differs.txt", "left-only.txt", "locked\\x.txt",
                                             "locked\\y.txt", "lonely\\in.txt", "other.txt",
                                             "sub\\deep.txt"}));
  app::SyncRecord r;
  ASSERT_TRUE(now.Find("alike.txt", &r));
  EXPECT_EQ(r.right_mtime_ns - r.left_mtime_ns, 4'000'000'000);
  ASSERT_TRUE(now.Find("differs.txt", &r));
  EXPECT_EQ(r.left_mtime_ns, 2);  // the last record, as it was

  // Without subfolders only the top folder's files count.
  const app::SyncState top = preview::ScanSyncedPair(fs, D("L"), D("R"), false, app::SyncState());
  EXPECT_FALSE(top.Find("sub\\deep.txt", &r));
  EXPECT_TRUE(top.Find("alike.txt", &r));
}

}  // namespace
}  // namespace korvu::execute
