// Targets whose file system ignores case (a USB stick with exFAT): a name
// that changed case in the source renames its backup, never copies onto it
// and deletes it as surplus; of two source names that differ in case only
// one is kept and the other is an error. On a case-sensitive target the
// same trees plan what they always planned. A target that keeps no file
// times is compared by size.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "execute/execute.h"
#include "preview/preview.h"
#include "preview/preview_support.h"
#include "support/case_mount.h"

namespace korvu::preview {
namespace {

using Lines = std::vector<std::string>;

// The names a folder holds, exactly as the file system gives them back.
std::vector<std::string> NamesIn(const std::string& posix) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(posix)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class CaseTarget : public PreviewFixture {
 protected:
  // Puts an exFAT volume on the target folder; the test skips without it.
  bool MountStick() {
    stick_ = std::make_unique<testing::ExfatMount>(t.dir.Posix("trg"));
    return stick_->mounted();
  }
  void SetUp() override {
    model::SelectMode(job(), 'm');
    job().QuietMode = 1;
  }
  void TearDown() override { stick_.reset(); }

  std::unique_ptr<testing::ExfatMount> stick_;
};

#define REQUIRE_STICK()                                                  \
  if (!MountStick()) GTEST_SKIP() << "no exFAT volume: " << stick_->why_not()

TEST_F(CaseTarget, MirrorRenamesTheBackupOfANameThatChangedCase) {
  REQUIRE_STICK();
  Make({{"src/Report.txt", 5, kT, 'r'}, {"trg/report.txt", 5, kT, 'r'}});
  EXPECT_EQ(Preview(), Lines({
                           "0 # == HEADER",
                           "1 =[{S}\t >> {T}",
                           "1 ~_report.txt\t >> Report.txt",
                       }));
  execute::Execute(t.session, execute::ExecSender::kBatchRun);
  EXPECT_EQ(NamesIn(t.dir.Posix("trg")), Lines({"Report.txt"}));
  EXPECT_EQ(t.dir.ReadFile("trg/Report.txt"), "rrrrr");
  EXPECT_FALSE(t.session.run.Outcome.HasErrors());
}

TEST_F(CaseTarget, ANewerSourceUnderANewCaseIsRenamedThenCopied) {
  REQUIRE_STICK();
  Make({{"src/Report.txt", 6, kT + 100, 'n'}, {"trg/report.txt", 5, kT, 'o'}});
  EXPECT_EQ(Preview(), Lines({
                           "0 # == HEADER",
                           "1 =[{S}\t >> {T}",
                           "1 ~_report.txt\t >> Report.txt",
                           "1 + Report.txt\t >> Report.txt",
                       }));
  execute::Execute(t.session, execute::ExecSender::kBatchRun);
  EXPECT_EQ(NamesIn(t.dir.Posix("trg")), Lines({"Report.txt"}));
  EXPECT_EQ(t.dir.ReadFile("trg/Report.txt"), "nnnnnn");
}

TEST_F(CaseTarget, OfTwoNamesThatDifferInCaseOnlyTheStickKeepsOne) {
  REQUIRE_STICK();
  struct Case {
    const char* name;
    bool target_holds_lower;  // the stick already holds a.txt
    Lines list;
    const char* kept;
  } cases[] = {
      {"the first listed is copied",
       false,
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-A.txt\t >> ",
        "0 #-ERROR VVV - the target file system ignores case: {S}\\A.txt and {S}\\a.txt cannot both be kept"},
       "A.txt"},
      {"the one the stick holds stays",
       true,
       {"0 # == HEADER", "1 =[{S}\t >> {T}",
        "0 #-ERROR VVV - the target file system ignores case: {S}\\a.txt and {S}\\A.txt cannot both be kept"},
       "a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(t.dir.Posix("src"));
    for (const auto& e : std::filesystem::directory_iterator(t.dir.Posix("trg"))) std::filesystem::remove_all(e);
    t.session.todo.Clear();
    t.session.run.Outcome = {};
    Make({{"src/A.txt", 2, kT, 'U'}, {"src/a.txt", 3, kT, 'l'}});
    if (c.target_holds_lower) Make({{"trg/a.txt", 3, kT, 'l'}});
    EXPECT_EQ(Preview(), c.list);
    EXPECT_EQ(t.session.run.Outcome.FileErrors, 1);
    execute::Execute(t.session, execute::ExecSender::kBatchRun);
    EXPECT_EQ(NamesIn(t.dir.Posix("trg")), Lines({c.kept}));
  }
}

// The same trees on the ordinary temporary folder: a case-only rename is a
// new file and a surplus one, and both names of a pair are copied.
TEST_F(CaseTarget, ACaseSensitiveTargetPlansAsBefore) {
  Make({{"src/Report.txt", 5}, {"trg/report.txt", 5}, {"src/A.txt", 2}, {"src/a.txt", 3}});
  EXPECT_EQ(Preview(), Lines({
                           "0 # == HEADER",
                           "1 =[{S}\t >> {T}",
                           "1 *_## delete target file\t >> report.txt",
                           "1 +-A.txt\t >> ",
                           "1 +-a.txt\t >> ",
                           "1 +-Report.txt\t >> ",
                       }));
  EXPECT_EQ(t.session.run.Outcome.FileErrors, 0);
}

// Files of one size whose times differ: copied where the target keeps
// times, equal where it does not (said once), so that not every run copies
// every file again. Files of another size are copied either way.
TEST_F(CaseTarget, ATargetThatKeepsNoTimesIsComparedBySize) {
  struct Case {
    const char* name;
    bool keeps_times;
    Lines list;
  } cases[] = {
      {"keeps times",
       true,
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 + a.txt\t >> a.txt", "1 + b.txt\t >> b.txt",
        "1 + c.txt\t >> c.txt"}},
      {"keeps no times",
       false,
       {"0 # == HEADER", "1 =[{S}\t >> {T}",
        "0 #-WARNING: {T} does not keep file times - compared by size", "1 + b.txt\t >> b.txt"}},
  };
  Make({{"src/a.txt", 5, kT + 100}, {"trg/a.txt", 5, kT}, {"src/b.txt", 6, kT + 100}, {"trg/b.txt", 5, kT},
        {"src/c.txt", 5, kT + 100}, {"trg/c.txt", 5, kT}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.faults.KeepNoTimes(!c.keeps_times);
    t.session.todo.Clear();
    EXPECT_EQ(Preview(), c.list);
  }
}

}  // namespace
}  // namespace korvu::preview
