// Files with holes (disk images, databases) keep their holes in the copy,
// whichever way it is made: a backup of 1 MiB of data in a 512 MiB file
// takes 1 MiB, as with cp, not 512 MiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "execute/exec_fixture.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"

namespace korvu::execute {
namespace {

struct SparseCopyTest : ExecFixture, ::testing::Test {
  SparseCopyTest() {
    model::SelectMode(session.job, 'u');
    session.job.SourceDir = D("src");
    session.job.TargetDir = D("trg");
    session.job.QuietMode = 2;
  }
  // A file of `size` bytes holding 4 KiB of data at each of `at`, holes
  // elsewhere.
  void WriteSparse(const std::string& rel, off_t size, std::initializer_list<off_t> at) {
    const int fd = open(dir.Posix(rel).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string data(4096, 'x');
    for (off_t offset : at) ASSERT_EQ(pwrite(fd, data.data(), data.size(), offset), 4096);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  static off_t Allocated(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_blocks * 512 : -1;
  }
};

TEST_F(SparseCopyTest, CopiesKeepTheHolesOfTheirSource) {
  const struct {
    const char* name;
    bool native;
    int workers;
    off_t size;
  } methods[] = {
      {"native copy", true, 1, 8 << 20},
      {"block copy", false, 1, 8 << 20},
      {"copy pool", true, 2, 900 << 10},
  };
  for (const auto& m : methods) {
    SCOPED_TRACE(m.name);
    std::filesystem::remove_all(dir.Posix("trg"));
    dir.MakeDir("trg");
    std::filesystem::remove_all(dir.Posix("src"));
    dir.MakeDir("src");
    WriteSparse("src/disk.img", m.size, {0, m.size / 2});
    // Ends in a hole: the copy must still have the full size.
    WriteSparse("src/tail.img", m.size, {4096});
    if (Allocated(dir.Posix("src/disk.img")) >= m.size / 2) GTEST_SKIP() << "this file system keeps no holes";
    session.job.WinCopyMethod = m.native;
    session.run.CopyWorkers = m.workers;
    session.todo.Clear();
    preview::RunPreview(session, session.job, false, {.background_listing = false});
    execute::Execute(session, ExecSender::kBatchRun);
    for (const char* name : {"disk.img", "tail.img"}) {
      SCOPED_TRACE(name);
      const std::string from = dir.Posix(std::string("src/") + name);
      const std::string to = dir.Posix(std::string("trg/") + name);
      EXPECT_EQ(dir.ReadFile(std::string("trg/") + name), dir.ReadFile(std::string("src/") + name));
      EXPECT_LE(Allocated(to), Allocated(from) + (128 << 10));
    }
  }
}

}  // namespace
}  // namespace korvu::execute
