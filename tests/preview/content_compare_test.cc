// The content comparison with its sums read on worker threads, or small
// files read in batches, gives the same to-do list, report and counts as
// the sums read one after the other on the walk's thread, whatever the
// files hold and whatever fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/pair_sums.h"
#include "preview_support.h"
#include "support/faulty_fs.h"
#include "sys/fs_wrapper.h"

namespace korvu::preview {
namespace {

using testing::FsOp;

// A file system whose files named "gone..." vanish right after the listing
// of their folder has named them.
class VanishingFs : public sys::FsWrapper {
 public:
  explicit VanishingFs(sys::Fs& base) : FsWrapper(base) {}
  void SumSmallFiles(std::vector<sys::SmallSum>& files) override { ForwardSumSmallFiles(files); }
  sys::Error ListDir(std::string_view dir, std::vector<sys::DirEntry>* out) override {
    const sys::Error err = FsWrapper::ListDir(dir, out);
    for (const sys::DirEntry& e : *out) {
      if (e.name.rfind("gone", 0) == 0) (void)FsWrapper::DeleteFile(std::string(dir) + "\\" + e.name);
    }
    return err;
  }
};

// What one run gives: the list, the report and the file error count.
struct RunResult {
  std::vector<std::string> list;
  std::vector<std::string> report;
  int64_t file_errors = 0;
};

class ContentCompareTest : public ::testing::Test, public Sandbox {
 protected:
  // Source and target with every kind of pair in two folders, and enough
  // of them that the sums run well ahead of the lines.
  void MakeTrees() {
    for (const char* folder : {"", "sub/"}) {
      const std::string f(folder);
      for (int i = 0; i < 40; ++i) {
        const std::string name = "n" + std::to_string(100 + i) + (i % 3 == 0 ? ".dat" : ".txt");
        const int size = 1 + (i * 37) % 3000;
        t.dir.WriteFile("src/" + f + name, std::string(static_cast<size_t>(size), 'a'), kT);
        const char fill = i % 4 == 1 ? 'b' : 'a';  // every fourth differs in content
        const int64_t time = i % 5 == 2 ? kT - 10 : kT;  // every fifth is older: no content compare
        const int target_size = i % 7 == 3 ? size + 1 : size;  // every seventh differs in size
        t.dir.WriteFile("trg/" + f + name, std::string(static_cast<size_t>(target_size), fill), time);
      }
      t.dir.WriteFile("src/" + f + "unreadable.txt", std::string(500, 'u'), kT);
      t.dir.WriteFile("trg/" + f + "unreadable.txt", std::string(500, 'u'), kT);
      t.dir.WriteFile("src/" + f + "badread.txt", std::string(3 << 20, 'r'), kT);
      t.dir.WriteFile("trg/" + f + "badread.txt", std::string(3 << 20, 'r'), kT);
      t.dir.WriteFile("src/" + f + "gone source.txt", std::string(700, 'g'), kT);
      t.dir.WriteFile("trg/" + f + "gone source.txt", std::string(700, 'g'), kT);
      t.dir.WriteFile("src/" + f + "target gone.txt", std::string(700, 'g'), kT);
      t.dir.WriteFile("trg/" + f + "gone target.txt", std::string(700, 'g'), kT);  // only the target's
      t.dir.WriteFile("src/" + f + "empty.txt", "", kT);
      t.dir.WriteFile("trg/" + f + "empty.txt", "", kT);
    }
    // A vanishing target of a source that stays.
    t.dir.WriteFile("src/gone both.txt", std::string(900, 'z'), kT);
    t.dir.WriteFile("trg/gone both.txt", std::string(900, 'z'), kT);
  }

  // One preview of a fresh copy of the trees, with worker threads when
  // `background`, small files read in batches when `batched`.
  RunResult Run(char mode, const std::string& masks, bool background, bool batched, bool vanishing) {
    std::filesystem::remove_all(t.dir.Posix("src"));
    std::filesystem::remove_all(t.dir.Posix("trg"));
    t.dir.MakeDir("src");
    t.dir.MakeDir("trg");
    MakeTrees();
    t.faults.Clear();
    t.faults.FailOn(FsOp::kOpenRead, EACCES, 0, "unreadable");
    t.faults.FailOn(FsOp::kRead, EIO, 1 << 20, "badread");
    sys::FsWrapper file_by_file(static_cast<sys::Fs&>(t.faults));  // passes no batch on
    sys::Fs& reads = batched ? static_cast<sys::Fs&>(t.faults) : file_by_file;
    VanishingFs gone(reads);
    sys::Fs& fs = vanishing ? static_cast<sys::Fs&>(gone) : reads;
    app::Session s(t.host, fs, t.drives);
    s.now = t.session.now;
    s.locations = t.session.locations;
    s.job = t.session.job;
    model::SelectMode(s.job, mode);
    s.job.IncludeSubdirs = true;
    s.job.CompareFileContent = true;
    s.job.IncludeFileMasks = masks;
    PreviewOptions options;
    options.background_listing = background;
    RunPreview(s, s.job, /*manual=*/false, options);
    RunResult r;
    r.list = List(s);
    for (const std::string& line : s.report.lines) r.report.push_back(line.size() >= 20 ? line.substr(20) : line);
    r.file_errors = s.run.Outcome.FileErrors;
    return r;
  }
};

TEST_F(ContentCompareTest, WorkersAndBatchesGiveTheSerialList) {
  struct Case {
    const char* name;
    char mode;
    const char* masks;
    bool vanishing;
  } cases[] = {
      {"mirror", 'm', "*.*", false},
      {"update", 'u', "*.*", false},
      {"copy", 'c', "*.*", false},
      {"two masks", 'm', "*.txt,*.dat", false},
      {"files vanish after listing", 'm', "*.*", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult serial = Run(c.mode, c.masks, /*background=*/false, /*batched=*/false, c.vanishing);
    for (const auto& [background, batched] : {std::pair{true, false}, {false, true}, {true, true}}) {
      SCOPED_TRACE(std::string(background ? "workers" : "serial") + (batched ? ", batches" : ""));
      const RunResult other = Run(c.mode, c.masks, background, batched, c.vanishing);
      EXPECT_EQ(other.list, serial.list);
      EXPECT_EQ(other.report, serial.report);
      EXPECT_EQ(other.file_errors, serial.file_errors);
    }
    // The runs met what they were meant to meet.
    const auto has = [&serial](const std::string& text) {
      for (const std::string& line : serial.list) {
        if (line.find(text) != std::string::npos) return true;
      }
      return false;
    };
    EXPECT_TRUE(has("#-ERROR VVV compare content: {T}\\unreadable.txt"));
    EXPECT_TRUE(has("#-ERROR VVV compare content: {T}\\sub\\badread.txt"));
    if (c.mode != 'c') {
      EXPECT_TRUE(has("+\"n101.txt\t >> n101.txt"));
    }
    if (c.vanishing) {
      EXPECT_TRUE(has("#-ERROR VVV compare content: {T}\\gone both.txt"));
    }
    EXPECT_GE(serial.file_errors, 4);
  }
}

// Taken, dropped and left behind in any order, every pair gives its own
// result; a pair whose source cannot be read gives the source's status.
// Pairs of small files, whose size is given, are read in batches.
TEST_F(ContentCompareTest, PairSumsInAnyOrder) {
  for (int i = 0; i < 30; ++i) {
    t.dir.WriteFile("a" + std::to_string(i), std::string(100 + i, 'x'));
    t.dir.WriteFile("b" + std::to_string(i), std::string(100 + i, i % 2 == 0 ? 'x' : 'y'));
  }
  for (const auto& [background, sized] : {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
    SCOPED_TRACE(std::string(background ? "workers" : "serial") + (sized ? ", batches" : ""));
    PairSums sums(t.faults, background);
    const auto size = [sized](int i) { return sized ? uint64_t(100 + i) : PairSums::kUnknownSize; };
    std::vector<PairSums::Ticket> tickets;
    for (int i = 0; i < 30; ++i) {
      tickets.push_back(sums.Ask(t.dir.Drive("a" + std::to_string(i)), t.dir.Drive("b" + std::to_string(i)), size(i)));
    }
    const PairSums::Ticket missing = sums.Ask(t.dir.Drive("none"), t.dir.Drive("b0"), size(0));
    for (int i = 29; i >= 0; --i) {
      if (i % 3 == 1) {
        sums.Drop(tickets[i]);
        continue;
      }
      const PairSums::Result r = sums.Take(t.session, tickets[i]);
      EXPECT_EQ(r.error, 0);
      EXPECT_EQ(r.differ, i % 2 == 1) << i;
      EXPECT_EQ(t.session.run.ChecksumError, 0);
    }
    const PairSums::Result r = sums.Take(t.session, missing);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_EQ(t.session.run.ChecksumError, ENOENT);
    sums.Ask(t.dir.Drive("a0"), t.dir.Drive("b0"));  // left behind
  }
}

// A break while the walk waits for a large pair stops the sums; no error
// line is written for it.
TEST_F(ContentCompareTest, BreakWhileWaitingStopsTheSums) {
  const std::string data(24 << 20, 'q');
  t.dir.WriteFile("a", data);
  t.dir.WriteFile("b", data);
  PairSums sums(t.faults, /*background=*/true);
  const PairSums::Ticket ticket = sums.Ask(t.dir.Drive("a"), t.dir.Drive("b"));
  t.host.on_pump = [this] {
    t.session.run.BreakFlag = true;
    t.session.run.ChecksumError = 1;
  };
  const PairSums::Result r = sums.Take(t.session, ticket);
  // Either the sums were done before the first pump, or the break stopped them.
  if (t.host.pump_count > 0) {
    EXPECT_EQ(r.error, 1);
  } else {
    EXPECT_EQ(r.error, 0);
  }
}

}  // namespace
}  // namespace korvu::preview
