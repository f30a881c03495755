// Small files summed many at a time give what reading them one by one
// gives, and leave to the usual reads every file they are not sure of.
#include "sys/small_sums.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "sys/crc32.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::sys {
namespace {

using testing::TempDir;

uint32_t CrcOf(const std::string& text) { return Crc32(0, text.data(), text.size()); }

class SmallSumsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where the administrator turned io_uring off, nothing is ever settled.
    std::ifstream disabled("/proc/sys/kernel/io_uring_disabled");
    int value = 0;
    if (disabled >> value && value != 0) GTEST_SKIP() << "io_uring is disabled on this machine";
  }

  // Sums one batch of (name, listed size) and gives the files back.
  std::vector<SmallSum> Sum(const std::vector<std::pair<std::string, uint64_t>>& asked) {
    std::vector<SmallSum> files;
    for (const auto& [name, size] : asked) files.push_back(SmallSum{.path = tmp_.Drive(name), .size = size});
    fs_.SumSmallFiles(files);
    return files;
  }

  TempDir tmp_;
  DriveMap drives_;
  PosixFs fs_{drives_};
};

TEST_F(SmallSumsTest, SettlesOnlyRegularFilesOfTheListedSize) {
  const std::string text = "small file";
  tmp_.WriteFile("plain", text);
  tmp_.WriteFile("at limit", std::string(kSmallSumLimit, 'l'));
  tmp_.WriteFile("above limit", std::string(kSmallSumLimit + 1, 'a'));
  tmp_.WriteFile("folder/x", "x");
  ASSERT_EQ(symlink("plain", tmp_.Posix("link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", tmp_.Posix("device").c_str()), 0);
  ASSERT_EQ(mkfifo(tmp_.Posix("fifo").c_str(), 0600), 0);  // no writer: must not block
  struct Case {
    const char* name;
    uint64_t listed;
    bool settled;
    std::string content;  // when settled
  } cases[] = {
      {"plain", text.size(), true, text},
      {"link", text.size(), true, text},  // a link to a file reads as the file
      {"at limit", kSmallSumLimit, true, std::string(kSmallSumLimit, 'l')},
      {"plain", text.size() - 1, false, ""},  // grew since it was listed
      {"plain", text.size() + 1, false, ""},  // shrank since it was listed
      {"above limit", kSmallSumLimit + 1, false, ""},
      {"missing", 5, false, ""},
      {"folder", 5, false, ""},
      {"fifo", 5, false, ""},
      {"device", 5, false, ""},
  };
  std::vector<std::pair<std::string, uint64_t>> asked;
  for (const Case& c : cases) asked.emplace_back(c.name, c.listed);
  const std::vector<SmallSum> files = Sum(asked);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].name) + " listed " + std::to_string(cases[i].listed));
    EXPECT_EQ(files[i].settled, cases[i].settled);
    if (cases[i].settled) EXPECT_EQ(files[i].crc, CrcOf(cases[i].content));
  }
  // A path the drive map cannot map is left alone.
  std::vector<SmallSum> unmapped{SmallSum{.path = "Q:\\nowhere\\file", .size = 3}};
  fs_.SumSmallFiles(unmapped);
  EXPECT_FALSE(unmapped[0].settled);
}

// Batches larger than one round, again and again on the same thread, and
// on several threads at once.
TEST_F(SmallSumsTest, ManyFilesInRounds) {
  std::vector<std::pair<std::string, uint64_t>> asked;
  std::vector<std::string> contents;
  for (int i = 0; i < 150; ++i) {
    contents.push_back(std::string(static_cast<size_t>(i * 97 % 5000), static_cast<char>('a' + i % 26)));
    tmp_.WriteFile("f" + std::to_string(i), contents.back());
    asked.emplace_back("f" + std::to_string(i), contents.back().size());
  }
  const auto check = [&](const std::vector<SmallSum>& files) {
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_TRUE(files[i].settled) << i;
      EXPECT_EQ(files[i].crc, CrcOf(contents[i])) << i;
    }
  };
  for (int round = 0; round < 3; ++round) check(Sum(asked));
  std::vector<std::thread> threads;
  std::vector<std::vector<SmallSum>> results(4);
  for (auto& result : results) threads.emplace_back([&] { result = Sum(asked); });
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) check(result);
}

}  // namespace
}  // namespace korvu::sys
