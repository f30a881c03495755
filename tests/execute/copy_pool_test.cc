// The copy pool: a run whose small copies are made by worker threads ends
// exactly as a run on one thread (the same to-do list, the same report
// apart from time stamps, the same tree), with faults too; and a break
// stops the workers without leaving a partial file. The lines are written
// by the real preview over real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "model/todo_paths.h"
#include "preview/preview.h"

namespace korvu::execute {
namespace {

using testing::FsOp;

constexpr int64_t kOld = 1'600'000'000;
constexpr int64_t kNew = 1'600'100'000;

// What a run left: each file below the folder with its content, time and
// permission bits; each folder by name.
std::map<std::string, std::string> TreeOf(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[rel] = "(folder)";
      continue;
    }
    struct stat st {};
    stat(entry.path().c_str(), &st);
    std::ifstream in(entry.path(), std::ios::binary);
    tree[rel] = std::string(std::istreambuf_iterator<char>(in), {}) + "|" + std::to_string(st.st_mtime) + "|" +
                std::to_string(st.st_mode & 07777);
  }
  return tree;
}

// What a run gave: the list, the report without time stamps, both trees,
// and how far the copies ran ahead of the line being carried out.
struct RunResult {
  std::vector<std::string> todo;
  std::vector<std::string> report;
  std::map<std::string, std::string> source;
  std::map<std::string, std::string> target;
  int most_copies_ahead = 0;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CopyPoolTest : ExecFixture, ::testing::Test {
  // A pair with a line of every kind a mirror writes: new folders with
  // files, new files into existing folders, newer and older sources over
  // existing targets, a read-only target, surplus files and folders, a file
  // larger than the pool takes, and disabled lines between.
  void MakePair() {
    std::filesystem::remove_all(dir.Posix("src"));
    std::filesystem::remove_all(dir.Posix("trg"));
    for (int d = 0; d < 3; ++d) {
      const std::string sub = "d" + std::to_string(d);
      dir.MakeDir("trg/" + sub);
      for (int f = 0; f < 30; ++f) {
        const std::string name = sub + "/f" + std::to_string(f) + ".txt";
        const std::string content(static_cast<size_t>(f * 37 % 500), static_cast<char>('a' + f % 26));
        dir.WriteFile("src/" + name, content + name, kNew + f);
        if (f % 5 == 1) dir.WriteFile("trg/" + name, "older " + name, kOld);
        if (f % 5 == 2) dir.WriteFile("trg/" + name, content + name, kNew + f);  // the same: no line
      }
      dir.WriteFile("trg/" + sub + "/surplus.txt", "surplus", kOld);
    }
    for (int f = 0; f < 12; ++f) dir.WriteFile("src/newdir/g" + std::to_string(f) + ".txt", "g" + std::to_string(f), kNew);
    dir.WriteFile("src/big.bin", std::string(3 << 20, 'b'), kNew);
    dir.WriteFile("src/ro.txt", "newer read-only", kNew);
    dir.WriteFile("trg/ro.txt", "older read-only", kOld);
    chmod(dir.Posix("trg/ro.txt").c_str(), 0444);
    dir.WriteFile("trg/olddir/x.txt", "surplus folder", kOld);
  }

  RunResult RunOnce(int workers) {
    MakePair();
    session.todo.Clear();
    session.report.lines.clear();
    host.boxes.clear();
    model::SelectMode(session.job, 'm');
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg");
    session.job.IncludeSubdirs = true;
    session.job.DelNonEmptyDirsMir = true;
    preview::RunPreview(session, session.job, false, {.background_listing = false});
    session.run.CopyWorkers = workers;
    RunResult result;
    // Runs on the driver's thread only: how many copies were made beyond
    // those carried out, whenever the driver reads the clock.
    const int copies_before = fs.calls(FsOp::kCopyData);
    session.tick_ms = [this, &result, copies_before] {
      const int ahead = fs.calls(FsOp::kCopyData) - copies_before - static_cast<int>(session.run.CopiedFiles);
      result.most_copies_ahead = std::max(result.most_copies_ahead, ahead);
      return app::Session::DefaultTickMs();
    };
    Execute(session, ExecSender::kExecuteButton);
    session.tick_ms = app::Session::DefaultTickMs;
    result.todo = Todo();
    result.report = Actions();
    result.source = TreeOf(dir.Posix("src"));
    result.target = TreeOf(dir.Posix("trg"));
    chmod(dir.Posix("trg/ro.txt").c_str(), 0644);
    return result;
  }

  void ExpectSameRuns(const RunResult& serial, const RunResult& parallel) {
    EXPECT_EQ(serial.todo, parallel.todo);
    EXPECT_EQ(serial.report, parallel.report);
    EXPECT_EQ(serial.source, parallel.source);
    EXPECT_EQ(serial.target, parallel.target);
    EXPECT_GT(parallel.most_copies_ahead, serial.most_copies_ahead + 1) << "the pool made no copy ahead";
    EXPECT_EQ(TempFilesLeft(), 0);
  }
};

TEST_F(CopyPoolTest, ParallelRunEndsAsSerialRun) {
  const struct {
    const char* name;
    int quiet;
    std::vector<app::Answer> answers;  // for the read-only target
  } cases[] = {
      {"quiet: no question", 2, {}},
      {"the read-only target asked about: Yes", 0, {app::Answer::kYes}},
      {"the read-only target asked about: No", 0, {app::Answer::kNo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.job.QuietMode = c.quiet;
    host.answers.assign(c.answers.begin(), c.answers.end());
    const RunResult serial = RunOnce(1);
    const std::vector<testing::ScriptedHost::Box> serial_boxes = host.boxes;
    host.answers.assign(c.answers.begin(), c.answers.end());
    const RunResult parallel = RunOnce(4);
    ExpectSameRuns(serial, parallel);
    EXPECT_EQ(serial_boxes.size(), host.boxes.size());
    EXPECT_EQ(host.unexpected_questions, 0);
  }
}

// A fault mid-run strikes the same lines, with the same error lines, in
// both runs: a copy that breaks off mid-file, a source that cannot be
// opened, a new file that cannot be made, a commit that fails.
TEST_F(CopyPoolTest, ParallelRunWithFaultsEndsAsSerialRun) {
  const struct {
    const char* name;
    FsOp op;
    sys::Error err;
    uint64_t after_bytes;
    const char* path;
  } faults_table[] = {
      {"disk full mid-copy", FsOp::kCopyData, ENOSPC, 100, "d1\\f18.txt"},
      {"source unreadable", FsOp::kOpenRead, EACCES, 0, "d0\\f8.txt"},
      {"new file not made", FsOp::kOpenWrite, EIO, 0, "f23.txt"},
      {"commit fails", FsOp::kRename, EIO, 0, "d2\\f4.txt"},
  };
  session.job.QuietMode = 2;
  for (const auto& f : faults_table) {
    SCOPED_TRACE(f.name);
    fs.Clear();
    fs.FailOn(f.op, f.err, f.after_bytes, f.path);
    const RunResult serial = RunOnce(1);
    const RunResult parallel = RunOnce(4);
    fs.Clear();
    ExpectSameRuns(serial, parallel);
    EXPECT_TRUE(std::any_of(parallel.report.begin(), parallel.report.end(),
                            [](const std::string& line) { return line.rfind("ERROR", 0) == 0; }))
        << "the fault struck nothing";
  }
}

// A break while the workers have copies under way and ready: every copy
// that was carried out is whole and marked, nothing else is at the target,
// and no temporary file is left.
TEST_F(CopyPoolTest, BreakStopsWorkersWithoutPartialFile) {
  session.job.QuietMode = 2;
  for (int pumps : {4, 7, 12}) {
    SCOPED_TRACE("break at pump " + std::to_string(pumps));
    // A clock that moves 200 ms per reading: the driver lets messages
    // through every few lines.
    int64_t now = 0;
    MakePair();
    session.todo.Clear();
    session.run.BreakFlag = false;
    model::SelectMode(session.job, 'm');
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg");
    session.job.IncludeSubdirs = true;
    preview::RunPreview(session, session.job, false, {.background_listing = false});
    int count = 0;
    host.on_pump = [&] {
      if (++count == pumps) session.run.BreakFlag = true;
    };
    session.tick_ms = [&now] { return now += 200; };
    session.run.CopyWorkers = 4;
    Execute(session, ExecSender::kExecuteButton);
    session.tick_ms = app::Session::DefaultTickMs;
    host.on_pump = nullptr;

    EXPECT_TRUE(session.run.BreakFlag);
    EXPECT_EQ(TempFilesLeft(), 0);
    int carried_out = 0;
    int left = 0;
    for (size_t i = 0; i < session.todo.size(); ++i) {
      const std::string& text = session.todo[i].Text;
      if (model::Kind(text) != '+') continue;
      const int at = static_cast<int>(i);
      const std::string source = posix.RealPath(model::GetLeftPath(session.todo, at, at));
      const std::string target = posix.RealPath(model::GetRightPath(session.todo, at, at));
      SCOPED_TRACE(text);
      if (model::Code(text) == '>') {
        ++carried_out;
        EXPECT_EQ(ReadAll(target), ReadAll(source));
      } else {
        ++left;
        // Not carried out: a new file is not there, an old one is as it was.
        if (model::Code(text) == '-') {
          EXPECT_FALSE(std::filesystem::exists(target));
        } else {
          EXPECT_NE(ReadAll(target), ReadAll(source));
        }
      }
    }
    EXPECT_GT(left, 0) << "the break came after the last line";
    EXPECT_GT(carried_out, 0);
  }
}

}  // namespace
}  // namespace korvu::execute
