// A mirror never empties a backup on the word of a source that may have
// lost its files: an empty source folder holds back its target's
// deletions, and MaxDeletePercent holds back every deletion of a job that
// would delete too large a share of its target. Folders the walk could not
// read count in the run's outcome.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/batch_commands.h"
#include "batch/interpreter.h"
#include "preview/preview.h"
#include "preview/preview_support.h"
#include "support/faulty_fs.h"

namespace korvu::preview {
namespace {

using Lines = std::vector<std::string>;

struct Counts {
  int held = 0;
  int unlisted = 0;
  int skipped = 0;

  bool operator==(const Counts&) const = default;
};

Counts CountsOf(const app::Session& s) {
  return {s.run.Outcome.HeldDeletions, s.run.Outcome.UnlistedFolders, s.run.Outcome.JobsSkipped};
}

void PrintTo(const Counts& c, std::ostream* os) {
  *os << "held " << c.held << ", unlisted " << c.unlisted << ", skipped " << c.skipped;
}

// --- An empty source folder ---------------------------------------------

struct EmptyCase {
  const char* name;
  std::function<void(Sandbox&)> make;
  Lines expected;
  int held;
};

TEST(EmptySource, HoldsBackTheDeletionsOfItsTarget) {
  const std::vector<EmptyCase> cases = {
      {"empty top folder",
       [](Sandbox& f) { f.Make({{"trg/a.txt", 1}, {"trg/d/x.txt", 1}, {"trg/.h", 1}}); },
       {
           "0 # == HEADER",
           "0 #-WARNING: Source dir. is empty - target deletions disabled: {S}",
           "1 =[{S}\t >> {T}",
           "0 *_## delete target file\t >> a.txt",
           "0 #-VVV WARNING: Delete surplus DIR not empty: {T}\\d",
           "0 $_## delete target DIRECTORY\t >> {T}\\d",
       },
       1},
      {"empty subfolder beside a full one",
       [](Sandbox& f) {
         f.Make({{"src/a.txt", 1},
                 {"src/sub/"},
                 {"src/keep/k.txt", 1},
                 {"trg/a.txt", 1},
                 {"trg/sub/b.txt", 1},
                 {"trg/sub/c.txt", 1},
                 {"trg/keep/k.txt", 1},
                 {"trg/keep/stale.txt", 1}});
       },
       {
           "0 # == HEADER",
           "1 =[{S}\\keep\t >> {T}\\keep",
           "1 *_## delete target file\t >> stale.txt",
           "0 #-WARNING: Source dir. is empty - target deletions disabled: {S}\\sub",
           "1 =[{S}\\sub\t >> {T}\\sub",
           "0 *_## delete target file\t >> b.txt",
           "0 *_## delete target file\t >> c.txt",
       },
       1},
      // Not empty: files the filters or the hidden rule leave out are still
      // there, so the folder's deletions are the mirror's as always.
      {"filtered-out and hidden files",
       [](Sandbox& f) {
         f.job().ExcludeFileMasks = "*.tmp";
         f.Make({{"src/a.txt", 1},
                 {"src/sub/skip.tmp", 1},
                 {"src/hid/.secret", 1},
                 {"trg/a.txt", 1},
                 {"trg/sub/old.txt", 1},
                 {"trg/hid/old2.txt", 1}});
       },
       {
           "0 # == HEADER",
           "1 =[{S}\\hid\t >> {T}\\hid",
           "1 *_## delete target file\t >> old2.txt",
           "1 =[{S}\\sub\t >> {T}\\sub",
           "1 *_## delete target file\t >> old.txt",
           "0 #-NOTE: 1 hidden entry (names beginning with \".\") not listed - to include them use option /j "
           "(\"List system+hidden too\")",
       },
       0},
      {"empty on both sides", [](Sandbox& f) { f.Make({{"src/e/"}, {"trg/e/"}, {"trg/.h", 1}}); },
       {"0 # == HEADER"}, 0},
  };
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox f;
    model::SelectMode(f.job(), 'm');
    f.job().QuietMode = 1;
    c.make(f);
    EXPECT_EQ(f.Preview(), c.expected);
    EXPECT_EQ(f.t.session.run.Outcome.HeldDeletions, c.held);
  }
}

// A batch mirror from a missing source: the first run creates the source
// (QuietMode 2 answers Yes) and plans no deletion; the second run finds it
// empty and holds the deletions back again. Nothing of the backup goes.
TEST(EmptySource, SecondRunAfterTheSourceWasCreated) {
  testing::TestSession t;
  app::Session& s = t.session;
  t.dir.WriteFile("trg/B/old.txt", "keep me");
  t.dir.WriteFile("trg/B/d/x.txt", "keep me too");
  t.dir.MakeDir("trg/Temp");
  t.dir.MakeDir("src");
  t.drives.Set('S', t.dir.Posix("src"), "SOURCE", 3);
  t.drives.Set('T', t.dir.Posix("trg"), "BACKUP", 3);
  s.locations.TempDir = "T:\\Temp";
  s.job.QuietMode = 2;
  batch::BatchState state;
  state.editor.lines = {"S:\\M\\*.* > T:\\B /ms"};

  const std::vector<std::string> warnings = {
      "#-WARNING: Source dir. did not exist - target deletions disabled: S:\\M",
      "#-WARNING: Source dir. is empty - target deletions disabled: S:\\M",
  };
  for (const std::string& warning : warnings) {
    SCOPED_TRACE(warning);
    s.run.Outcome = {};
    batch::RunBatch(s, state);
    EXPECT_TRUE(t.dir.Exists("src/M"));
    EXPECT_EQ(t.dir.ReadFile("trg/B/old.txt"), "keep me");
    EXPECT_EQ(t.dir.ReadFile("trg/B/d/x.txt"), "keep me too");
    EXPECT_EQ(s.run.Outcome.HeldDeletions, 1);
    bool warned = false;
    for (const model::TodoLine& line : s.todo.lines()) {
      if (line.Text == warning) warned = true;
      if (model::Kind(line.Text) == '*' || model::Kind(line.Text) == '$') {
        EXPECT_EQ(line.State, model::kDisabled) << line.Text;
        EXPECT_EQ(model::Code(line.Text), '_') << line.Text;  // not carried out
      }
    }
    EXPECT_TRUE(warned);
  }
}

// --- MaxDeletePercent ------------------------------------------------------

// Ten files in the target, four of them surplus, and a surplus folder
// holding two more: the job would delete 6 of 12 target files (50 %). The
// new file's move-source line is not a target deletion.
void LimitTree(Sandbox& f) {
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    f.Make({{std::string("src/") + name + ".txt", 1}, {std::string("trg/") + name + ".txt", 1}});
  }
  f.Make({{"src/n.txt", 1},
          {"trg/s1.txt", 1},
          {"trg/s2.txt", 1},
          {"trg/s3.txt", 1},
          {"trg/s4.txt", 1},
          {"trg/gone/g1.txt", 1},
          {"trg/gone/in/g2.txt", 1}});
  model::SelectMode(f.job(), 'm');
  f.job().QuietMode = 1;
  f.job().DelSource = 1;
}

Lines LimitLines(char state) {
  const std::string on(1, state);
  return {
      on + " *_## delete target file\t >> s1.txt",
      on + " *_## delete target file\t >> s2.txt",
      on + " *_## delete target file\t >> s3.txt",
      on + " *_## delete target file\t >> s4.txt",
      "0 #-VVV WARNING: Delete surplus DIR not empty: {T}\\gone",
      on + " $_## delete target DIRECTORY\t >> {T}\\gone",
      "1 +-n.txt\t >> ",
      "1 *!## delete SRC (move)\t >> {S}\\n.txt",
  };
}

TEST(DeletionLimit, HoldsBackEveryTargetDeletionOfTheJob) {
  struct Case {
    int percent;
    bool held;
  } cases[] = {{0, false}, {51, false}, {50, false}, {49, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    Sandbox f;
    LimitTree(f);
    f.job().MaxDeletePercent = c.percent;
    Lines expected = {"0 # == HEADER"};
    if (c.held) {
      expected.push_back(
          "0 #-WARNING: Would delete 6 of 12 target files (50%), more than MaxDeletePercent=49 - target "
          "deletions disabled: {T}");
    }
    expected.push_back("1 =[{S}\t >> {T}");
    for (const std::string& line : LimitLines(c.held ? '0' : '1')) expected.push_back(line);
    EXPECT_EQ(f.Preview(), expected);
    EXPECT_EQ(f.t.session.run.Outcome.HeldDeletions, c.held ? 1 : 0);
    EXPECT_EQ(f.t.session.run.WarningCount, c.held ? 2 : 1);
  }
}

// The limit applies to each job of a list on its own: the first job's lines
// stay as they were when the second job's deletions are held back.
TEST(DeletionLimit, OnlyTheJobsOwnLines) {
  Sandbox f;
  LimitTree(f);
  f.job().DelSource = 0;
  f.job().MaxDeletePercent = 0;
  const Lines first = f.Preview();
  f.job().MaxDeletePercent = 10;
  const Lines both = f.Preview();
  ASSERT_GT(both.size(), first.size());
  EXPECT_EQ(Lines(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
  EXPECT_EQ(both[first.size() + 1].substr(0, 31), "0 #-WARNING: Would delete 6 of ");
  EXPECT_EQ(f.t.session.run.Outcome.HeldDeletions, 1);
}

// --- Folders that could not be read ---------------------------------------

TEST(UnreadableFolders, CountInTheRunsOutcome) {
  struct Case {
    const char* name;
    char mode;
    int err;
    const char* where;  // the folder whose listing fails
    Lines expected;
    Counts counts;
  } cases[] = {
      {"source subfolder unreadable",
       'u',
       EIO,
       "src\\sub",
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> ",
        "0 #-WARNING: Source dir. not readable - files skipped: {S}\\sub"},
       {0, 1, 0}},
      {"source subfolder unreadable, mirror",
       'm',
       EIO,
       "src\\sub",
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> ",
        "0 #-WARNING: Source dir. not readable - target deletions disabled: {S}\\sub",
        "1 =[{S}\\sub\t >> {T}\\sub", "0 *_## delete target file\t >> old.txt"},
       {1, 1, 0}},
      {"source subfolder denied",
       'u',
       EACCES,
       "src\\sub",
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> ",
        "0 #-# ERROR: SKIPPED subtree - access denied: {S}\\sub"},
       {0, 1, 0}},
      {"target subfolder denied",
       'u',
       EACCES,
       "trg\\sub",
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> ",
        "0 #-# ERROR: SKIPPED subtree - access denied: {T}\\sub"},
       {0, 1, 0}},
      {"top source folder denied",
       'u',
       EACCES,
       "src",
       {"0 # == HEADER", "0 #-# ERROR: SKIPPED subtree - access denied: {S}"},
       {0, 0, 1}},
      {"top source folder unreadable",
       'u',
       EIO,
       "src",
       {"0 # == HEADER", "0 #-WARNING: Source dir. not readable - files skipped: {S}"},
       {0, 0, 1}},
  };
  // The listings are read on the lister's thread or on the walk's own.
  for (const bool background : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (background ? ", listed in the background" : ""));
      Sandbox f;
      f.Make({{"src/a.txt", 1}, {"src/sub/b.txt", 1}, {"trg/sub/b.txt", 1}, {"trg/sub/old.txt", 1}});
      // Only the folder itself: the path ends there.
      f.t.faults.FailOn(testing::FsOp::kListDir, c.err, 0, c.where);
      app::Session& s = f.t.session;
      s.job = f.job();
      model::SelectMode(s.job, c.mode);
      s.job.QuietMode = 1;
      RunPreview(s, s.job, false, {.background_listing = background});
      EXPECT_EQ(f.List(s), c.expected);
      EXPECT_EQ(CountsOf(s), c.counts);
    }
  }
}

// A target that does not exist yet is no unreadable folder, nor is the
// missing target side of the reverse walk of a two-way sync.
TEST(UnreadableFolders, NewTargetsAreNotCounted) {
  for (const char mode : {'u', 'U'}) {
    SCOPED_TRACE(mode);
    Sandbox f;
    f.Make({{"src/a.txt", 1}, {"src/sub/b.txt", 1}});
    f.job().TargetDir = f.t.dir.Drive("new");
    model::SelectMode(f.job(), mode);
    f.Preview();
    EXPECT_EQ(CountsOf(f.t.session), Counts{});
  }
}

}  // namespace
}  // namespace korvu::preview
