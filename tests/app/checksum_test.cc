/*
 * Tests the CRC-32 file sum in its two forms. FileChecksum reports through the session's
 * ChecksumError and pumps the host between 10 MiB chunks. SumFile takes a file-system interface
 * and an atomic stop flag, and returns its status. Files are written into a per-test folder and
 * read through a file layer that can fail chosen operations at a chosen offset or path.
 */
#include "app/checksum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "support/faulty_fs.h"
#include "support/test_session.h"
#include "sys/crc32.h"

namespace korvu::app {
namespace {

using testing::FsOp;

constexpr size_t kMiB = size_t{1} << 20;

// Deterministic bytes from a linear congruential step, taking the top byte of each state. Large
// files are therefore not uniform, and a misplaced chunk changes the sum.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  uint32_t x = 12345;
  for (char& c : data) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

class Checksum : public ::testing::Test {
 protected:
  testing::TestSession t;
  Session& s = t.session;
};

TEST_F(Checksum, KnownValuesAndErrors) {
  // 0xCBF43926 is the standard CRC-32 check value of "123456789". It pins the algorithm before any
  // file is involved.
  EXPECT_EQ(sys::Crc32(0, "123456789", 9), 0xCBF43926u);
  t.dir.WriteFile("check.txt", "123456789");
  t.dir.WriteFile("empty", "");
  struct Case {
    std::string path;
    uint32_t crc;
    int error;
  } cases[] = {
      {t.dir.Drive("check.txt"), 0xCBF43926u, 0},
      {t.dir.Drive("empty"), 0, 0},
      {t.dir.Drive("missing"), 0, ENOENT},
      {t.dir.Drive(), 0, EISDIR},
      // 260 characters or more: refused without a look at the disk.
      {t.dir.Drive(std::string(260, 'x')), 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Set to 77 before each case to prove ChecksumError is always overwritten, with 0 on success
    // and the errno-style code or 255 otherwise.
    s.run.ChecksumError = 77;
    EXPECT_EQ(FileChecksum(s, c.path), c.crc);
    EXPECT_EQ(s.run.ChecksumError, c.error);
  }
  // None of these small or failing files causes a pump.
  EXPECT_EQ(t.host.pump_count, 0);
}

TEST_F(Checksum, LargeFilePumpsEvery10MiB) {
  const std::string data = Pattern(25 * kMiB + 5);
  t.dir.WriteFile("big", data);
  EXPECT_EQ(FileChecksum(s, t.dir.Drive("big")), sys::Crc32(0, data.data(), data.size()));
  EXPECT_EQ(s.run.ChecksumError, 0);
  // 25 MiB + 5 bytes passes the 10 MiB and 20 MiB marks, which gives two pumps.
  EXPECT_EQ(t.host.pump_count, 2);
}

TEST_F(Checksum, BreakFromOutsideStopsIt) {
  t.dir.WriteFile("big", Pattern(40 * kMiB));
  t.host.on_pump = [&] { s.run.ChecksumError = 1; };  // what Break does
  EXPECT_EQ(FileChecksum(s, t.dir.Drive("big")), 0u);
  EXPECT_EQ(s.run.ChecksumError, 1);
  // The first pump, after 10 MiB, sees the stop and no further pump follows. The result is 0, and
  // ChecksumError keeps the 1.
  EXPECT_EQ(t.host.pump_count, 1);
  EXPECT_LT(t.faults.calls(FsOp::kRead), 20);  // stopped after about 10 of 40 MiB
}

TEST_F(Checksum, ReadErrorGivesItsCode) {
  t.dir.WriteFile("big", Pattern(3 * kMiB));
  // The third argument is a byte offset: a read past 2 MiB + 100 fails. The sum is then 0 and
  // ChecksumError is EIO.
  t.faults.FailOn(FsOp::kRead, EIO, 2 * kMiB + 100);
  EXPECT_EQ(FileChecksum(s, t.dir.Drive("big")), 0u);
  EXPECT_EQ(s.run.ChecksumError, EIO);
}

// The sum without a session gives what FileChecksum gives, and its status
// where FileChecksum sets ChecksumError.
TEST_F(Checksum, SumFileAgreesWithFileChecksum) {
  const std::string data = Pattern(3 * kMiB + 7);
  t.dir.WriteFile("big", data);
  t.dir.WriteFile("check.txt", "123456789");
  t.dir.WriteFile("bad", data);
  t.faults.FailOn(FsOp::kRead, EIO, kMiB + 3, "bad");
  const std::atomic<bool> go{false};
  for (const std::string& path : {t.dir.Drive("big"), t.dir.Drive("check.txt"), t.dir.Drive("missing"),
                                  t.dir.Drive("bad"), t.dir.Drive(), t.dir.Drive(std::string(260, 'x'))}) {
    SCOPED_TRACE(path);
    const uint32_t expected = FileChecksum(s, path);
    uint32_t crc = 77;
    // SumFile's return must equal the ChecksumError that FileChecksum just set for the same path.
    // The crc it writes must equal FileChecksum's result, which is 0 on every failing path.
    EXPECT_EQ(SumFile(t.faults, path, go, &crc), s.run.ChecksumError);
    EXPECT_EQ(crc, expected);
  }
}

TEST_F(Checksum, SumFileStopsWhenAsked) {
  t.dir.WriteFile("big", Pattern(3 * kMiB));
  // The flag is already set, so SumFile returns ECANCELED before any read and writes 0 over the
  // 77.
  const std::atomic<bool> stop{true};
  uint32_t crc = 77;
  EXPECT_EQ(SumFile(t.faults, t.dir.Drive("big"), stop, &crc), ECANCELED);
  EXPECT_EQ(crc, 0u);
  EXPECT_EQ(t.faults.calls(FsOp::kRead), 0);
}

}  // namespace
}  // namespace korvu::app
