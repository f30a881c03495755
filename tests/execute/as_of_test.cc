// Restoring a folder as it was at a moment: backups are built by real runs
// (mirror keeping versions in a new dir, then in place; dated backups) at
// controlled times, then restored as of moments between the runs; the
// restored tree must be the source tree of that moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/as_of.h"
#include "preview/preview.h"
#include "sys/locale_format.h"

namespace korvu::execute {
namespace {

using Tree = std::map<std::string, std::string>;  // relative path -> content

constexpr int64_t kDay = 86'400;
constexpr int64_t kM1 = 1'700'000'000;      // first versions written
constexpr int64_t kS1 = kM1 + kDay;         // first run
constexpr int64_t kM2 = kS1 + kDay;         // a.txt edited, gone.txt deleted, old.txt renamed
constexpr int64_t kS2 = kM2 + kDay;         // second run
constexpr int64_t kM3 = kS2 + kDay;         // a.txt edited again
constexpr int64_t kS3 = kM3 + kDay;         // third run

struct AsOfTest : ExecFixture, ::testing::Test {
  testing::ScopedTimeZone utc{"UTC"};

  Tree ReadTree(std::string_view rel) const {
    Tree tree;
    const std::filesystem::path root = dir.path() + "/" + std::string(rel);
    if (!std::filesystem::exists(root)) return tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      tree[std::filesystem::relative(e.path(), root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return tree;
  }

  // One run of a job from src to bak at `start`.
  void Run(char mode, int64_t start, bool in_place) {
    if (mode == 'm' && in_place) mode = 'u';  // mirror keeps versions only in a new dir
    session.todo.Clear();
    model::SelectMode(session.job, mode);
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("bak");
    session.job.IncludeSubdirs = true;
    session.job.QuietMode = 1;
    session.job.KeepOldVersion = in_place;
    session.job.KeepInNewDir = !in_place;
    session.run.JobStartTime = start;
    session.run.DateFolderName = sys::FormatDateTime("yyyy-mm-dd_hh-nn-ss", sys::LocalTime(start));
    session.now = [start] { return static_cast<std::time_t>(start); };
    preview::RunPreview(session, session.job, false, {.background_listing = false});
    execute::Execute(session, ExecSender::kExecuteButton);
  }

  // Restores bak as of `at` into `into` and returns the restored tree.
  Tree Restore(int64_t at, std::string_view into) {
    session.todo.Clear();
    session.run = {};
    preview::PreviewRestoreAsOf(session, D("bak"), D(into), static_cast<std::time_t>(at));
    execute::Execute(session, ExecSender::kExecuteButton);
    return ReadTree(into);
  }

  // The source's history: three states, with runs after each.
  void BuildHistory(char mode) {
    dir.WriteFile("src/a.txt", "A1", kM1);
    dir.WriteFile("src/gone.txt", "G", kM1);
    dir.WriteFile("src/old.txt", "R", kM1);
    dir.WriteFile("src/sub/b.txt", "B1", kM1);
    Run(mode, kS1, /*in_place=*/false);
    dir.WriteFile("src/a.txt", "A22", kM2);
    std::filesystem::remove(dir.path() + "/src/gone.txt");
    std::filesystem::rename(dir.path() + "/src/old.txt", dir.path() + "/src/new.txt");
    Run(mode, kS2, /*in_place=*/false);
    dir.WriteFile("src/a.txt", "A333", kM3);
    Run(mode, kS3, /*in_place=*/true);
  }
};

const Tree kFirst = {{"a.txt", "A1"}, {"gone.txt", "G"}, {"old.txt", "R"}, {"sub/b.txt", "B1"}};
const Tree kSecond = {{"a.txt", "A22"}, {"new.txt", "R"}, {"sub/b.txt", "B1"}};
const Tree kThird = {{"a.txt", "A333"}, {"new.txt", "R"}, {"sub/b.txt", "B1"}};

TEST_F(AsOfTest, RestoresTheTreeOfEachMoment) {
  const struct {
    char mode;
    const char* what;
  } backups[] = {{'m', "mirror keeping versions"}, {'d', "dated backups"}};
  const struct {
    int64_t at;
    const Tree* expected;
  } moments[] = {
      {kM1 - 1, nullptr}, {kS1 + 10, &kFirst}, {kS2 + 10, &kSecond}, {kS3 + 10, &kThird},
  };
  for (const auto& backup : backups) {
    SCOPED_TRACE(backup.what);
    std::filesystem::remove_all(dir.path() + "/src");
    std::filesystem::remove_all(dir.path() + "/bak");
    BuildHistory(backup.mode);
    int n = 0;
    for (const auto& m : moments) {
      SCOPED_TRACE(m.at);
      const std::string into = std::string("restored") + backup.mode + std::to_string(n++);
      EXPECT_EQ(Restore(m.at, into), m.expected ? *m.expected : Tree{});
      EXPECT_FALSE(session.run.Outcome.HasErrors());
    }
  }
}

// The plan names the version each file takes and the files that did not
// exist at that moment.
TEST_F(AsOfTest, PreviewNamesVersionsAndMissingFiles) {
  BuildHistory('m');
  session.todo.Clear();
  preview::PreviewRestoreAsOf(session, D("bak"), D("out"), kS2 + 10);
  std::string text;
  for (const model::TodoLine& line : session.todo.lines()) text += line.Text + "\n";
  EXPECT_NE(text.find("# version of 2023-11-16 22:13:20: " + D("bak\\a.txt") + " <- " +
                      D("bak\\a@bak@2023-11-16_22-13-20.txt")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("+=a@bak@2023-11-16_22-13-20.txt\t >> a.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("# not restored, did not exist then: gone.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("# not restored, did not exist then: old.txt"), std::string::npos) << text;
}

// Never over live data without a question: declining leaves the folder
// as it was and the run counts the job as skipped.
TEST_F(AsOfTest, NonEmptyTargetNeedsConsent) {
  BuildHistory('m');
  dir.WriteFile("live/a.txt", "LIVE");
  for (const app::Answer answer : {app::Answer::kNo, app::Answer::kYes}) {
    SCOPED_TRACE(answer == app::Answer::kYes ? "yes" : "no");
    host.answers.push_back(answer);
    const Tree restored = Restore(kS1 + 10, "live");
    if (answer == app::Answer::kNo) {
      EXPECT_EQ(restored, (Tree{{"a.txt", "LIVE"}}));
      EXPECT_EQ(session.run.Outcome.JobsSkipped, 1);
    } else {
      EXPECT_EQ(restored, kFirst);
    }
  }
}

TEST(AsOfParse, Stamps) {
  testing::ScopedTimeZone utc{"UTC"};
  const struct {
    const char* text;
    bool ok;
    std::time_t at;
  } cases[] = {
      {"2023-11-14_22-13-20", true, 1'700'000'000},
      {"2023-11-14_22-13", true, 1'700'000'000 - 20},
      {"2023-11-14", true, 1'699'920'000},
      {"2023", true, 1'672'531'200},
      {"2023-13-01", false, 0},
      {"2023-02-30", false, 0},
      {"2023-11-14-22", false, 0},
      {"20231114", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::time_t at = 0;
    EXPECT_EQ(preview::ParseVersionStamp(c.text, &at), c.ok);
    if (c.ok) {
      EXPECT_EQ(at, c.at);
    }
  }
  std::time_t at = 0;
  EXPECT_TRUE(preview::ParseAsOfTime("2023-11-14 22:13", &at));
  EXPECT_EQ(at, 1'700'000'000 - 20);
  EXPECT_TRUE(preview::ParseAsOfTime("2023-11-14 22:13:20", &at));
  EXPECT_EQ(at, 1'700'000'000);
  EXPECT_FALSE(preview::ParseAsOfTime("14.11.2023", &at));
}

}  // namespace
}  // namespace korvu::execute

namespace korvu::execute {
namespace {

// From the window: the list and the report start empty, the folder
// proposed lies beside the original, and the run ends not busy.
TEST_F(AsOfTest, WindowPreviewStartsAFreshList) {
  BuildHistory('m');
  session.todo.Add("# an old line");
  const std::string into = preview::DefaultAsOfFolder(D("src") + "\\", kS1 + 10);
  EXPECT_EQ(into, D("src") + " as of 2023-11-15 22-13");
  preview::RunRestoreAsOfPreview(session, D("bak"), into, kS1 + 10);
  ASSERT_FALSE(session.todo.empty());
  EXPECT_EQ(session.todo[0].Text.rfind("# == Restore as of 2023-11-15 22:13:30", 0), 0u) << session.todo[0].Text;
  EXPECT_FALSE(session.run.Busy);
  EXPECT_EQ(session.run.PlannedFiles, 4);
}

}  // namespace
}  // namespace korvu::execute
