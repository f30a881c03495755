#include "sys/posix_fs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <vector>

#include "support/case_mount.h"
#include "support/faulty_fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "sys/drive_map.h"

namespace korvu::sys {
namespace {

using testing::FaultyFs;
using testing::FsOp;
using testing::TempDir;

// The fields of a listed entry that a test compares in one go.
struct Row {
  std::string name;
  EntryKind kind;
  bool is_link;
  uint32_t attributes;
  uint64_t size;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.name << " kind=" << static_cast<int>(r.kind) << " link=" << r.is_link << " attr=0x"
      << std::hex << r.attributes << std::dec << " size=" << r.size << "}";
}

Row ToRow(const DirEntry& e) { return {e.name, e.kind, e.is_link, e.attributes, e.size}; }

std::vector<Row> Rows(const std::vector<DirEntry>& entries) {
  std::vector<Row> rows;
  for (const DirEntry& e : entries) rows.push_back(ToRow(e));
  return rows;
}

// The drive form of a child of a drive-form folder.
std::string Child(const std::string& dir, std::string_view name) { return dir + "\\" + std::string(name); }

class PosixFsTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  DriveMap drives_;
  PosixFs fs_{drives_};
};

TEST_F(PosixFsTest, ListsSortedWithAttributes) {
  tmp_.WriteFile("b.txt", "12345", 1700000000);
  tmp_.WriteFile("A.txt", "abc");
  ASSERT_EQ(chmod(tmp_.Posix("A.txt").c_str(), 0444), 0);
  tmp_.WriteFile(".hidden", "");
  tmp_.MakeDir("sub");
  ASSERT_EQ(mkfifo(tmp_.Posix("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("b.txt", tmp_.Posix("link_file").c_str()), 0);
  ASSERT_EQ(symlink("sub", tmp_.Posix("link_dir").c_str()), 0);
  ASSERT_EQ(symlink("missing", tmp_.Posix("broken").c_str()), 0);

  std::vector<DirEntry> list;
  ASSERT_EQ(fs_.ListDir(tmp_.Drive(), &list), 0);
  const std::vector<Row> want = {
      {".hidden", EntryKind::kFile, false, kAttrArchive | kAttrHidden, 0},
      {"A.txt", EntryKind::kFile, false, kAttrArchive | kAttrReadOnly, 3},
      {"b.txt", EntryKind::kFile, false, kAttrArchive, 5},
      {"broken", EntryKind::kBrokenLink, true, kAttrSystem | kAttrReparse, 0},
      {"fifo", EntryKind::kSpecial, false, kAttrSystem, 0},
      {"link_dir", EntryKind::kDirectory, true, kAttrDirectory | kAttrSystem | kAttrReparse, 0},
      {"link_file", EntryKind::kFile, true, kAttrArchive | kAttrReparse, 5},
      {"sub", EntryKind::kDirectory, false, kAttrDirectory, 0},
  };
  EXPECT_EQ(Rows(list), want);

  // Links resolve to what they point to; Stat says what the listing says.
  const auto find = [&](std::string_view name) {
    return *std::find_if(list.begin(), list.end(), [&](const DirEntry& e) { return e.name == name; });
  };
  EXPECT_EQ(find("b.txt").mtime_ns, int64_t{1700000000} * 1000000000);
  EXPECT_EQ(find("link_file").ino, find("b.txt").ino);
  EXPECT_EQ(find("link_file").mtime_ns, find("b.txt").mtime_ns);
  EXPECT_EQ(find("link_dir").ino, find("sub").ino);
  for (const DirEntry& e : list) {
    SCOPED_TRACE(e.name);
    DirEntry st;
    ASSERT_EQ(fs_.Stat(Child(tmp_.Drive(), e.name), &st), 0);
    EXPECT_EQ(ToRow(st), ToRow(e));
    EXPECT_EQ(st.mtime_ns, e.mtime_ns);
    EXPECT_EQ(st.ino, e.ino);
  }
}

TEST_F(PosixFsTest, SortsWithoutRegardToCase) {
  for (const char* name : {"b", "C", "a", "\xC3\xA9t\xC3\xA9", "\xC3\x89Z", "B1", "_x", "10", "9"}) {
    tmp_.WriteFile(name, "");
  }
  std::vector<DirEntry> list;
  ASSERT_EQ(fs_.ListDir(tmp_.Drive(), &list), 0);
  std::vector<std::string> names;
  for (const DirEntry& e : list) names.push_back(e.name);
  const std::vector<std::string> want = {"10", "9", "a", "b", "B1", "C", "_x", "\xC3\xA9t\xC3\xA9", "\xC3\x89Z"};
  EXPECT_EQ(names, want);
}

TEST_F(PosixFsTest, NamesThePathLanguageCannotCarrySurvive) {
  const std::string names[] = {"back\\slash.txt", std::string("latin1-\xE9t\xE9.txt"), "b", "b ", "note.", "tab\there",
                               "line\nend"};
  for (const std::string& posix_name : names) {
    SCOPED_TRACE(posix_name);
    tmp_.WriteFile(posix_name, "content of " + posix_name);
  }
  std::vector<DirEntry> list;
  ASSERT_EQ(fs_.ListDir(tmp_.Drive(), &list), 0);
  ASSERT_EQ(list.size(), std::size(names));
  for (const DirEntry& e : list) {
    SCOPED_TRACE(e.name);
    const std::string posix_name = DriveMap::NameToPosix(e.name);
    EXPECT_EQ(e.name.find('\\'), std::string::npos);
    // Open by the listed drive-form name reads the right file.
    std::unique_ptr<File> in;
    ASSERT_EQ(fs_.OpenRead(Child(tmp_.Drive(), e.name), &in), 0);
    std::string data(100, '\0');
    size_t got = 0;
    ASSERT_EQ(in->Read(data.data(), data.size(), &got), 0);
    data.resize(got);
    EXPECT_EQ(data, "content of " + posix_name);
    // A copy under a drive-form name lands under the same raw bytes.
    ASSERT_EQ(fs_.CopyData(Child(tmp_.Drive(), e.name), Child(tmp_.Drive(), "copy-" + e.name), {}), 0);
    EXPECT_EQ(tmp_.ReadFile("copy-" + posix_name), "content of " + posix_name);
  }
}

TEST_F(PosixFsTest, CreatesFolderChainsAndRemovesEmptyFolders) {
  const std::string deep = tmp_.Drive("a\\b\\c");
  ASSERT_EQ(fs_.CreateDirs(deep), 0);
  EXPECT_TRUE(tmp_.Exists("a/b/c"));
  for (const char* made : {"a", "a/b", "a/b/c"}) {  // closed until their owner opens them
    SCOPED_TRACE(made);
    struct stat st;
    ASSERT_EQ(stat(tmp_.Posix(made).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  EXPECT_EQ(fs_.CreateDirs(deep + "\\"), 0);  // already there: success
  tmp_.WriteFile("a/b/c/f.txt", "x");
  EXPECT_EQ(fs_.RemoveDir(deep), ENOTEMPTY);
  EXPECT_EQ(fs_.DeleteFile(deep), EISDIR);
  ASSERT_EQ(fs_.DeleteFile(Child(deep, "f.txt")), 0);
  EXPECT_EQ(fs_.RemoveDir(deep), 0);
  EXPECT_FALSE(tmp_.Exists("a/b/c"));
  // Long-path form is accepted.
  ASSERT_EQ(fs_.CreateDirs("\\\\?\\" + tmp_.Drive("long\\x")), 0);
  EXPECT_TRUE(tmp_.Exists("long/x"));
}

TEST_F(PosixFsTest, DeletingALinkKeepsItsTarget) {
  tmp_.WriteFile("target.txt", "keep");
  ASSERT_EQ(symlink("target.txt", tmp_.Posix("link").c_str()), 0);
  ASSERT_EQ(fs_.DeleteFile(tmp_.Drive("link")), 0);
  EXPECT_FALSE(tmp_.Exists("link"));
  EXPECT_EQ(tmp_.ReadFile("target.txt"), "keep");
}

TEST_F(PosixFsTest, ErrorsHaveTheirCodes) {
  tmp_.WriteFile("file", "x");
  tmp_.WriteFile("existing", "old");
  tmp_.MakeDir("full/sub");
  ASSERT_EQ(mkfifo(tmp_.Posix("fifo").c_str(), 0644), 0);
  std::vector<DirEntry> list;
  DirEntry entry;
  std::unique_ptr<File> file;
  const std::string d = tmp_.Drive();
  struct Case {
    const char* what;
    std::function<Error()> call;
    Error want;
  } cases[] = {
      {"list missing", [&] { return fs_.ListDir(Child(d, "missing"), &list); }, ENOENT},
      {"list a file", [&] { return fs_.ListDir(Child(d, "file"), &list); }, ENOTDIR},
      {"unmapped letter", [&] { return fs_.ListDir("Q:\\x", &list); }, ENOENT},
      {"not a full path", [&] { return fs_.Stat("relative\\x", &entry); }, ENOENT},
      {"unmapped share", [&] { return fs_.Stat("\\\\nas\\docs\\x", &entry); }, ENOENT},
      {"stat missing", [&] { return fs_.Stat(Child(d, "missing"), &entry); }, ENOENT},
      {"file in the way", [&] { return fs_.CreateDirs(Child(d, "file\\sub")); }, ENOTDIR},
      {"file is the folder", [&] { return fs_.CreateDirs(Child(d, "file")); }, ENOTDIR},
      {"remove full folder", [&] { return fs_.RemoveDir(Child(d, "full")); }, ENOTEMPTY},
      {"delete missing", [&] { return fs_.DeleteFile(Child(d, "missing")); }, ENOENT},
      {"open a fifo", [&] { return fs_.OpenRead(Child(d, "fifo"), &file); }, EINVAL},
      {"write a fifo", [&] { return fs_.OpenWrite(Child(d, "fifo"), OpenMode::kExisting, &file); }, EINVAL},
      {"open a folder", [&] { return fs_.OpenRead(Child(d, "full"), &file); }, EISDIR},
      {"create existing", [&] { return fs_.OpenWrite(Child(d, "file"), OpenMode::kCreateNew, &file); }, EEXIST},
      {"copy a fifo", [&] { return fs_.CopyData(Child(d, "fifo"), Child(d, "new1"), {}); }, EINVAL},
      {"copy a folder", [&] { return fs_.CopyData(Child(d, "full"), Child(d, "new2"), {}); }, EISDIR},
      {"copy onto existing", [&] { return fs_.CopyData(Child(d, "file"), Child(d, "existing"), {}); }, EEXIST},
      {"rename missing", [&] { return fs_.Rename(Child(d, "missing"), Child(d, "new3"), false); }, ENOENT},
      {"times of missing", [&] { return fs_.SetTimes(Child(d, "missing"), 0, 0); }, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.want);
  }
  // Nothing was created or changed by the failures.
  EXPECT_FALSE(tmp_.Exists("new1"));
  EXPECT_FALSE(tmp_.Exists("new2"));
  EXPECT_FALSE(tmp_.Exists("new3"));
  EXPECT_EQ(tmp_.ReadFile("existing"), "old");
  EXPECT_EQ(fs_.RealPath("Q:\\x"), "");
  EXPECT_EQ(fs_.RealPath(tmp_.Drive("a")), tmp_.Posix("a"));
}

TEST_F(PosixFsTest, RenamesWithAndWithoutReplace) {
  tmp_.WriteFile("a.txt", "A");
  tmp_.WriteFile("b.txt", "B");
  tmp_.MakeDir("dir1");
  tmp_.MakeDir("dir2");
  const std::string d = tmp_.Drive();
  EXPECT_EQ(fs_.Rename(Child(d, "a.txt"), Child(d, "b.txt"), false), EEXIST);
  EXPECT_EQ(tmp_.ReadFile("a.txt"), "A");
  EXPECT_EQ(tmp_.ReadFile("b.txt"), "B");
  ASSERT_EQ(fs_.Rename(Child(d, "a.txt"), Child(d, "b.txt"), true), 0);
  EXPECT_FALSE(tmp_.Exists("a.txt"));
  EXPECT_EQ(tmp_.ReadFile("b.txt"), "A");
  ASSERT_EQ(fs_.Rename(Child(d, "b.txt"), Child(d, "dir1\\moved.txt"), false), 0);
  EXPECT_EQ(tmp_.ReadFile("dir1/moved.txt"), "A");
  // A folder is never replaced, not even an empty one.
  EXPECT_EQ(fs_.Rename(Child(d, "dir1"), Child(d, "dir2"), true), EEXIST);
  EXPECT_EQ(fs_.Rename(Child(d, "dir1"), Child(d, "dir2"), false), EEXIST);
  ASSERT_EQ(fs_.Rename(Child(d, "dir1"), Child(d, "dir3"), false), 0);
  EXPECT_EQ(tmp_.ReadFile("dir3/moved.txt"), "A");
}

// Whether a folder's file system ignores case: the ordinary temporary
// folder does not, an exFAT stick does (told by a probe, which leaves
// nothing behind), and a folder that cannot be asked is taken as one that
// does not.
TEST_F(PosixFsTest, TellsWhetherAFolderIgnoresCase) {
  bool ignores = true;
  ASSERT_EQ(fs_.IgnoresCase(tmp_.Drive(), &ignores), 0);
  EXPECT_FALSE(ignores);
  EXPECT_NE(fs_.IgnoresCase(tmp_.Drive("missing"), &ignores), 0);
  EXPECT_FALSE(ignores);

  tmp_.MakeDir("stick");
  testing::ExfatMount stick(tmp_.Posix("stick"));
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT volume: " << stick.why_not();
  tmp_.MakeDir("stick/sub");
  for (const char* dir : {"stick", "stick\\sub"}) {
    SCOPED_TRACE(dir);
    ignores = false;
    ASSERT_EQ(fs_.IgnoresCase(Child(tmp_.Drive(), dir), &ignores), 0);
    EXPECT_TRUE(ignores);
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.Posix("stick/sub")));
}

// The probe of whether a folder keeps file times leaves nothing behind;
// the temporary folder and an exFAT stick both keep them.
TEST_F(PosixFsTest, TellsWhetherAFolderKeepsFileTimes) {
  tmp_.MakeDir("stick");
  bool keeps = false;
  ASSERT_EQ(fs_.KeepsTimes(tmp_.Drive(), &keeps), 0);
  EXPECT_TRUE(keeps);
  testing::ExfatMount stick(tmp_.Posix("stick"));
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT volume: " << stick.why_not();
  keeps = false;
  ASSERT_EQ(fs_.KeepsTimes(tmp_.Drive("stick"), &keeps), 0);
  EXPECT_TRUE(keeps);
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.Posix("stick")));
}

// A temporary folder on another file system (tmpfs), mapped as drive T:.
class CrossFsTest : public PosixFsTest {
 protected:
  void SetUp() override {
    char base[] = "/dev/shm/korvu-test-XXXXXX";
    struct stat a;
    struct stat b;
    if (mkdtemp(base) == nullptr || stat(base, &a) != 0 || stat(tmp_.path().c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
      GTEST_SKIP() << "no second file system at /dev/shm";
    }
    other_ = base;
    drives_.Set('T', other_);
  }
  void TearDown() override {
    if (!other_.empty()) std::system(("rm -rf '" + other_ + "'").c_str());
  }
  std::string other_;
};

TEST_F(CrossFsTest, MovesFilesWithModeAndTimesButNotFolders) {
  tmp_.WriteFile("data.bin", std::string(3 << 20, 'x') + "end", 1600000000);
  ASSERT_EQ(chmod(tmp_.Posix("data.bin").c_str(), 0640), 0);
  ASSERT_EQ(symlink("data.bin", tmp_.Posix("link").c_str()), 0);
  tmp_.MakeDir("folder");
  ASSERT_EQ(fs_.Rename(tmp_.Drive("data.bin"), "T:\\data.bin", false), 0);
  EXPECT_FALSE(tmp_.Exists("data.bin"));
  struct stat st;
  ASSERT_EQ(stat((other_ + "/data.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(st.st_size, (3 << 20) + 3);
  // The link moves as a link.
  ASSERT_EQ(fs_.Rename(tmp_.Drive("link"), "T:\\link", false), 0);
  char target[64] = {};
  ASSERT_GT(readlink((other_ + "/link").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "data.bin");
  // Without replace an existing target stays; a folder cannot move across.
  tmp_.WriteFile("data.bin", "new");
  EXPECT_EQ(fs_.Rename(tmp_.Drive("data.bin"), "T:\\data.bin", false), EEXIST);
  EXPECT_EQ(tmp_.ReadFile("data.bin"), "new");
  ASSERT_EQ(fs_.Rename(tmp_.Drive("data.bin"), "T:\\data.bin", true), 0);
  EXPECT_EQ(fs_.Rename(tmp_.Drive("folder"), "T:\\folder", false), EXDEV);
  EXPECT_TRUE(tmp_.Exists("folder"));
  // Nothing but the moved entries is left beside the targets.
  std::vector<DirEntry> list;
  ASSERT_EQ(fs_.ListDir("T:", &list), 0);
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(CrossFsTest, CopiesAcrossFileSystems) {
  std::string data(5 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  tmp_.WriteFile("src.bin", data);
  std::vector<uint64_t> seen;
  ASSERT_EQ(fs_.CopyData(tmp_.Drive("src.bin"), "T:\\dst.bin",
                         [&](uint64_t done, uint64_t total) {
                           EXPECT_EQ(total, data.size());
                           seen.push_back(done);
                           return true;
                         }),
            0);
  ASSERT_GE(seen.size(), 3u);  // start, 1 MiB blocks, end
  EXPECT_EQ(seen.front(), 0u);
  EXPECT_EQ(seen.back(), data.size());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  std::unique_ptr<File> in;
  ASSERT_EQ(fs_.OpenRead("T:\\dst.bin", &in), 0);
  std::string back(data.size() + 10, '\0');
  size_t got = 0;
  ASSERT_EQ(in->Read(back.data(), back.size(), &got), 0);
  back.resize(got);
  EXPECT_TRUE(back == data);
}

TEST_F(PosixFsTest, CopiesDataWithProgressAndCancel) {
  std::string data(9 << 20, '\0');  // more than one copy chunk
  for (size_t i = 0; i < data.size(); i += 512) data[i] = static_cast<char>(i / 512);
  tmp_.WriteFile("src.bin", data);
  ASSERT_EQ(chmod(tmp_.Posix("src.bin").c_str(), 0600), 0);
  std::vector<uint64_t> seen;
  ASSERT_EQ(fs_.CopyData(tmp_.Drive("src.bin"), tmp_.Drive("dst.bin"),
                         [&](uint64_t done, uint64_t total) {
                           EXPECT_EQ(total, data.size());
                           seen.push_back(done);
                           return true;
                         }),
            0);
  EXPECT_TRUE(tmp_.ReadFile("dst.bin") == data);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), 0u);
  EXPECT_EQ(seen.back(), data.size());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  struct stat st;
  ASSERT_EQ(stat(tmp_.Posix("dst.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // never wider than the source

  // Cancelled at the start or after a chunk: no partial file is left.
  for (int cancel_at : {1, 2}) {
    SCOPED_TRACE(cancel_at);
    int calls = 0;
    EXPECT_EQ(fs_.CopyData(tmp_.Drive("src.bin"), tmp_.Drive("cancelled.bin"),
                           [&](uint64_t, uint64_t) { return ++calls < cancel_at; }),
              ECANCELED);
    EXPECT_EQ(calls, cancel_at);
    EXPECT_FALSE(tmp_.Exists("cancelled.bin"));
  }

  // An empty source gives an empty copy.
  tmp_.WriteFile("empty", "");
  ASSERT_EQ(fs_.CopyData(tmp_.Drive("empty"), tmp_.Drive("empty.copy"), {}), 0);
  EXPECT_TRUE(tmp_.Exists("empty.copy"));
  EXPECT_EQ(tmp_.ReadFile("empty.copy"), "");
}

TEST_F(PosixFsTest, NewFilesTakeTheTargetNameOnlyWhenCommitted) {
  const std::string data = "new data of the copy";
  using Method = PosixFs::NewFileMethod;
  const struct {
    const char* what;
    Method method;
    bool named;  // the pending file shows under its temporary name
  } methods[] = {
      {"auto", Method::kAuto, false},
      {"unnamed, linked through /proc", Method::kUnnamedByProc, false},
      {"named", Method::kNamed, true},
  };
  for (const auto& m : methods) {
    SCOPED_TRACE(m.what);
    fs_.set_new_file_method(m.method);
    const std::string base = std::to_string(static_cast<int>(m.method));
    const std::string d = tmp_.Drive(base);
    tmp_.WriteFile(base + "/src.bin", data, 1600000000);
    ASSERT_EQ(chmod(tmp_.Posix(base + "/src.bin").c_str(), 0640), 0);
    tmp_.WriteFile(base + "/old.txt", "old");
    tmp_.MakeDir(base + "/folder");
    const auto temps_left = [&] {
      int n = 0;
      for (const auto& e : std::filesystem::directory_iterator(tmp_.Posix(base))) {
        n += e.path().filename().string().rfind(".korvu-tmp-", 0) == 0;
      }
      return n;
    };

    // A new target: nothing under its name until the commit; the times
    // and bits set on the pending file are what the target gets.
    std::unique_ptr<NewFile> file;
    CopyFacts facts;
    int progress_calls = 0;
    ASSERT_EQ(fs_.CopyToNewFile(Child(d, "src.bin"), Child(d, "new.txt"), Child(d, ".korvu-tmp-00000001-new.txt"),
                                [&](uint64_t, uint64_t total) {
                                  EXPECT_EQ(total, data.size());
                                  ++progress_calls;
                                  return true;
                                },
                                &facts, &file),
              0);
    EXPECT_EQ(facts.source.write_ns, int64_t{1600000000} * 1000000000);
    EXPECT_EQ(facts.source.mode, 0640u);
    EXPECT_EQ(facts.source_size, data.size());
    EXPECT_FALSE(facts.source_changed);
    EXPECT_GE(progress_calls, 2);
    EXPECT_FALSE(tmp_.Exists(base + "/new.txt"));
    EXPECT_EQ(temps_left(), m.named ? 1 : 0);
    std::string back(data.size() + 10, '\0');
    size_t got = 0;
    uint64_t size = 0;
    ASSERT_EQ(file->Seek(0), 0);
    ASSERT_EQ(file->Read(back.data(), back.size(), &got), 0);
    EXPECT_EQ(back.substr(0, got), data);
    ASSERT_EQ(file->Size(&size), 0);
    EXPECT_EQ(size, data.size());
    ASSERT_EQ(file->SetTimes(kTimeOmit, int64_t{1500000000} * 1000000000), 0);
    ASSERT_EQ(file->SetMode(0604), 0);
    ASSERT_EQ(file->Commit(false), 0);
    EXPECT_EQ(tmp_.ReadFile(base + "/new.txt"), data);
    struct stat st;
    ASSERT_EQ(stat(tmp_.Posix(base + "/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

    // An existing target: kept without `replace`, replaced in one step with
    // it.
    ASSERT_EQ(fs_.CreateNewFile(Child(d, "old.txt"), Child(d, ".korvu-tmp-00000002-old.txt"), 0666, &file), 0);
    ASSERT_EQ(file->Write("new", 3), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(file->Commit(false), EEXIST);
    EXPECT_EQ(tmp_.ReadFile(base + "/old.txt"), "old");
    ASSERT_EQ(file->Commit(true), 0);
    EXPECT_EQ(tmp_.ReadFile(base + "/old.txt"), "new");

    // A folder is never replaced; dropping the file leaves nothing.
    ASSERT_EQ(fs_.CreateNewFile(Child(d, "folder"), Child(d, ".korvu-tmp-00000003-folder"), 0666, &file), 0);
    EXPECT_EQ(file->Commit(true), EEXIST);
    EXPECT_EQ(file->Commit(false), EEXIST);
    file->Discard();
    EXPECT_TRUE(std::filesystem::is_directory(tmp_.Posix(base + "/folder")));

    // A file destroyed uncommitted, a cancelled copy and failed copies
    // leave nothing either.
    ASSERT_EQ(fs_.CreateNewFile(Child(d, "gone.txt"), Child(d, ".korvu-tmp-00000004-gone.txt"), 0666, &file), 0);
    ASSERT_EQ(file->Write("x", 1), 0);
    file.reset();
    EXPECT_EQ(fs_.CopyToNewFile(Child(d, "src.bin"), Child(d, "gone.txt"), Child(d, ".korvu-tmp-00000005-gone.txt"),
                                [](uint64_t, uint64_t) { return false; }, &facts, &file),
              ECANCELED);
    EXPECT_FALSE(file);
    EXPECT_EQ(fs_.CopyToNewFile(Child(d, "missing"), Child(d, "gone.txt"), Child(d, ".korvu-tmp-00000006-gone.txt"),
                                {}, &facts, &file),
              ENOENT);
    EXPECT_EQ(facts.failed_at, CopyStage::kOpenSource);
    EXPECT_EQ(fs_.CopyToNewFile(Child(d, "src.bin"), Child(d, "no\\gone.txt"),
                                Child(d, "no\\.korvu-tmp-00000007-gone.txt"), {}, &facts, &file),
              ENOENT);
    EXPECT_EQ(facts.failed_at, CopyStage::kCreateTarget);
    EXPECT_FALSE(tmp_.Exists(base + "/gone.txt"));
    EXPECT_EQ(temps_left(), 0);
  }
}

// The raw value of an access ACL (the kernel's xattr form): the owner
// rw-, user `uid` r--, the group r--, mask r--, others ---.
std::string AccessAclValue(uint32_t uid) {
  std::string value;
  const auto put = [&value](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) value += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // version
  const struct {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
  } entries[] = {{0x01, 6, 0xFFFFFFFF}, {0x02, 4, uid}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF},
                 {0x20, 0, 0xFFFFFFFF}};
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return value;
}

std::string Xattr(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? std::string("<none>") : value.substr(0, static_cast<size_t>(n));
}

TEST_F(PosixFsTest, NewFilesCarryTheSourcesExtendedAttributesAndAcl) {
  tmp_.WriteFile("src.txt", "data");
  const std::string src = tmp_.Posix("src.txt");
  if (setxattr(src.c_str(), "user.origin", "camera", 6, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes in " << tmp_.path() << ": " << strerror(errno);
  }
  const std::string acl = AccessAclValue(getuid() + 1);
  const bool acls = setxattr(src.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  if (!acls) std::fprintf(stderr, "note: no POSIX ACLs in %s (%s): ACL part skipped\n", tmp_.path().c_str(), strerror(errno));
  std::vector<ExtendedAttribute> listed;
  ASSERT_EQ(fs_.GetExtendedAttributes(tmp_.Drive("src.txt"), &listed), 0);
  std::vector<ExtendedAttribute> expected = {{"user.origin", "camera"}};
  if (acls) expected.insert(expected.begin(), {"system.posix_acl_access", Xattr(src, "system.posix_acl_access")});
  std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(listed, expected);

  // Through the whole-file copy, and set on a file made empty; both without
  // a name and under the temporary name; from a source its owner may not
  // write too.
  using Method = PosixFs::NewFileMethod;
  int n = 0;
  for (auto method : {Method::kAuto, Method::kNamed}) {
    fs_.set_new_file_method(method);
    for (uint32_t mode : {0640u, 0440u}) {
      for (bool whole_copy : {true, false}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(method)) + " " + std::to_string(mode) +
                     (whole_copy ? " copied" : " set"));
        ASSERT_EQ(chmod(src.c_str(), mode), 0);
        const std::string name = "copy" + std::to_string(++n);
        std::unique_ptr<NewFile> file;
        if (whole_copy) {
          CopyFacts facts;
          ASSERT_EQ(fs_.CopyToNewFile(tmp_.Drive("src.txt"), tmp_.Drive(name), tmp_.Drive(".korvu-tmp-0000000" +
                                                                                          std::to_string(n) + "-c"),
                                      {}, &facts, &file),
                    0);
          EXPECT_FALSE(facts.attributes_dropped);
        } else {
          ASSERT_EQ(fs_.CreateNewFile(tmp_.Drive(name), tmp_.Drive(".korvu-tmp-0000000" + std::to_string(n) + "-c"),
                                      0666, &file),
                    0);
          ASSERT_EQ(file->SetExtendedAttributes(listed), 0);
          ASSERT_EQ(file->SetMode(mode), 0);
        }
        ASSERT_EQ(file->Commit(false), 0);
        const std::string copy = tmp_.Posix(name);
        EXPECT_EQ(Xattr(copy, "user.origin"), "camera");
        if (acls) {
          EXPECT_EQ(Xattr(copy, "system.posix_acl_access"), Xattr(src, "system.posix_acl_access"));
        }
        struct stat st;
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0200, mode & 0200);  // the owner's write permission only lent
      }
    }
  }
  ASSERT_EQ(chmod(src.c_str(), 0640), 0);
}

TEST_F(PosixFsTest, CopyToNewFileNoticesASourceThatChangesWhileCopied) {
  tmp_.WriteFile("log", std::string(100'000, 'l'));
  for (bool grow : {false, true}) {
    SCOPED_TRACE(grow ? "grows" : "stays");
    std::unique_ptr<NewFile> file;
    CopyFacts facts;
    bool first = true;
    ASSERT_EQ(fs_.CopyToNewFile(tmp_.Drive("log"), tmp_.Drive(grow ? "a" : "b"), tmp_.Drive(".korvu-tmp-00000001-x"),
                                [&](uint64_t, uint64_t) {
                                  if (grow && first) std::ofstream(tmp_.Posix("log"), std::ios::app) << "more";
                                  first = false;
                                  return true;
                                },
                                &facts, &file),
              0);
    EXPECT_EQ(facts.source_size, 100'000u);  // as it was when the copy began
    EXPECT_EQ(facts.source_changed, grow);
    file->Discard();
  }
}

// Runs `body` in a child process whose files may grow to `limit` bytes at
// most (RLIMIT_FSIZE; a write beyond fails with EFBIG, the signal being
// ignored) and returns what `body` returned there.
std::string InChildWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit rl = {limit, limit};
    const std::string out = setrlimit(RLIMIT_FSIZE, &rl) == 0 ? body() : "setrlimit failed";
    const bool sent = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

std::string StageName(CopyStage stage) {
  switch (stage) {
    case CopyStage::kUnknown: return "unknown";
    case CopyStage::kOpenSource: return "open source";
    case CopyStage::kReadSource: return "read source";
    case CopyStage::kCreateTarget: return "create target";
    case CopyStage::kWriteTarget: return "write target";
  }
  return "?";
}

// The real copy loops (copy_file_range within a file system, read and
// write across two) meet a target that cannot grow: the copy fails as a
// write to the target, and nothing of it is left.
TEST_F(CrossFsTest, CopiesThatCannotGrowFailAndLeaveNothing) {
  const std::string data(3 << 20, 'x');
  tmp_.WriteFile("src.bin", data);
  tmp_.MakeDir("out");
  const rlim_t limit = 1 << 20;
  using Method = PosixFs::NewFileMethod;
  const struct {
    const char* name;
    std::string out_dir;  // drive form
    std::string out_posix;
    bool new_file;        // CopyToNewFile, else CopyData
    Method method;
  } cases[] = {
      {"CopyData, same file system", tmp_.Drive("out"), tmp_.Posix("out"), false, Method::kAuto},
      {"CopyData, across file systems", "T:", other_, false, Method::kAuto},
      {"new file, same file system", tmp_.Drive("out"), tmp_.Posix("out"), true, Method::kAuto},
      {"named new file, same file system", tmp_.Drive("out"), tmp_.Posix("out"), true, Method::kNamed},
      {"new file, across file systems", "T:", other_, true, Method::kAuto},
      {"named new file, across file systems", "T:", other_, true, Method::kNamed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.set_new_file_method(c.method);
    const std::string got = InChildWithFileSizeLimit(limit, [&] {
      if (!c.new_file) return std::to_string(fs_.CopyData(tmp_.Drive("src.bin"), c.out_dir + "\\copy", {}));
      CopyFacts facts;
      std::unique_ptr<NewFile> file;
      const Error err = fs_.CopyToNewFile(tmp_.Drive("src.bin"), c.out_dir + "\\copy",
                                          c.out_dir + "\\.korvu-tmp-00000001-copy", {}, &facts, &file);
      return std::to_string(err) + " " + StageName(facts.failed_at) + (file ? " file" : " no file");
    });
    EXPECT_EQ(got, c.new_file ? std::to_string(EFBIG) + " write target no file" : std::to_string(EFBIG));
    EXPECT_TRUE(std::filesystem::is_empty(c.out_posix));
    // What a failed case left does not fail the next ones.
    for (const auto& entry : std::filesystem::directory_iterator(c.out_posix)) std::filesystem::remove_all(entry);
  }
}

TEST_F(PosixFsTest, TheEnvironmentCanChooseNamedNewFiles) {
  testing::ScopedEnv named("KORVU_NEW_FILES", "named");
  PosixFs fs(drives_);
  std::unique_ptr<NewFile> file;
  ASSERT_EQ(fs.CreateNewFile(tmp_.Drive("t"), tmp_.Drive(".korvu-tmp-00000001-t"), 0666, &file), 0);
  EXPECT_TRUE(tmp_.Exists(".korvu-tmp-00000001-t"));
  file->Discard();
  EXPECT_FALSE(tmp_.Exists(".korvu-tmp-00000001-t"));
}

// A new file is never made through a link planted under its name, even a
// link to nothing.
TEST_F(PosixFsTest, NewFilesNeverGoThroughALink) {
  tmp_.WriteFile("victim", "keep");
  ASSERT_EQ(symlink(tmp_.Posix("victim").c_str(), tmp_.Posix("to-victim").c_str()), 0);
  ASSERT_EQ(symlink(tmp_.Posix("nothing").c_str(), tmp_.Posix("to-nothing").c_str()), 0);
  for (const char* name : {"to-victim", "to-nothing"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<File> out;
    EXPECT_EQ(fs_.OpenWrite(tmp_.Drive(name), OpenMode::kCreateNew, &out), EEXIST);
  }
  EXPECT_EQ(tmp_.ReadFile("victim"), "keep");
  EXPECT_FALSE(tmp_.Exists("nothing"));
}

TEST_F(PosixFsTest, FilesWriteReadSeekAndSize) {
  std::unique_ptr<File> out;
  ASSERT_EQ(fs_.OpenWrite(tmp_.Drive("f.txt"), OpenMode::kCreateNew, &out), 0);
  ASSERT_EQ(out->Write("hello world", 11), 0);
  EXPECT_EQ(out->Sync(), 0);
  EXPECT_EQ(out->Close(), 0);
  ASSERT_EQ(fs_.OpenWrite(tmp_.Drive("f.txt"), OpenMode::kExisting, &out), 0);
  ASSERT_EQ(out->Write("J", 1), 0);
  EXPECT_EQ(out->Close(), 0);
  EXPECT_EQ(out->Write("x", 1), EBADF);  // closed
  std::unique_ptr<File> in;
  ASSERT_EQ(fs_.OpenRead(tmp_.Drive("f.txt"), &in), 0);
  uint64_t size = 0;
  ASSERT_EQ(in->Size(&size), 0);
  EXPECT_EQ(size, 11u);
  ASSERT_EQ(in->Seek(6), 0);
  char buf[16];
  size_t got = 0;
  ASSERT_EQ(in->Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "world");
  ASSERT_EQ(in->Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(tmp_.ReadFile("f.txt"), "Jello world");
  ASSERT_EQ(fs_.OpenWrite(tmp_.Drive("f.txt"), OpenMode::kTruncate, &out), 0);
  EXPECT_EQ(out->Close(), 0);
  EXPECT_EQ(tmp_.ReadFile("f.txt"), "");
}

// Files of many folders read in turn, as the content comparison and the
// copies read them: each read gives its own file, a file that grows after
// it was opened is read to its new end, and a folder renamed, replaced or
// removed is seen as its path shows it.
TEST_F(PosixFsTest, ReadsFilesOfFoldersInTurn) {
  const auto read_all = [this](const std::string& rel, std::string* text) {
    std::unique_ptr<File> in;
    if (const Error err = fs_.OpenRead(tmp_.Drive(rel), &in); err != 0) return err;
    char buf[4];  // smaller than most files: several reads each
    size_t got = 0;
    text->clear();
    do {
      if (const Error err = in->Read(buf, sizeof buf, &got); err != 0) return err;
      text->append(buf, got);
    } while (got == sizeof buf);
    return in->Close();
  };
  for (int d = 0; d < 6; ++d) tmp_.WriteFile("d" + std::to_string(d) + "/f", "folder " + std::to_string(d));
  std::string text;
  for (int round = 0; round < 3; ++round) {
    for (int d = 0; d < 6; ++d) {
      ASSERT_EQ(read_all("d" + std::to_string(d) + "/f", &text), 0);
      EXPECT_EQ(text, "folder " + std::to_string(d));
    }
  }

  std::unique_ptr<File> in;
  ASSERT_EQ(fs_.OpenRead(tmp_.Drive("d0/f"), &in), 0);
  std::ofstream(tmp_.Posix("d0/f"), std::ios::app) << " and more";
  char buf[64];
  size_t got = 0;
  ASSERT_EQ(in->Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "folder 0 and more");

  ASSERT_EQ(read_all("d2/f", &text), 0);
  std::filesystem::remove_all(tmp_.Posix("d2"));
  EXPECT_EQ(read_all("d2/f", &text), ENOENT);
  ASSERT_EQ(read_all("d1/f", &text), 0);
  std::filesystem::rename(tmp_.Posix("d1"), tmp_.Posix("old"));
  tmp_.WriteFile("d1/f", "replaced");
  ASSERT_EQ(read_all("d1/f", &text), 0);
  EXPECT_EQ(text, "replaced");
}

TEST_F(PosixFsTest, TimesRoundTripInNanoseconds) {
  tmp_.WriteFile("f", "x");
  ASSERT_EQ(symlink("f", tmp_.Posix("link").c_str()), 0);
  tmp_.MakeDir("folder");
  struct Case {
    const char* path;
    int64_t access_ns;
    int64_t write_ns;
  } cases[] = {
      {"f", 1700000000123456789, 1600000000987654321},
      {"f", -1234567891, 1},  // before 1970
      {"link", 1500000000000000001, 1500000000000000002},
      {"folder", 1400000000000000003, 1400000000000000004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(fs_.SetTimes(tmp_.Drive(c.path), c.access_ns, c.write_ns), 0);
    FileTimes t;
    ASSERT_EQ(fs_.GetTimes(tmp_.Drive(c.path), &t), 0);
    EXPECT_EQ(t.access_ns, c.access_ns);
    EXPECT_EQ(t.write_ns, c.write_ns);
  }
  // The link's times are its target's.
  FileTimes t;
  ASSERT_EQ(fs_.GetTimes(tmp_.Drive("f"), &t), 0);
  EXPECT_EQ(t.write_ns, 1500000000000000002);
  // kTimeOmit leaves one time alone.
  ASSERT_EQ(fs_.SetTimes(tmp_.Drive("f"), kTimeOmit, 42), 0);
  ASSERT_EQ(fs_.GetTimes(tmp_.Drive("f"), &t), 0);
  EXPECT_EQ(t.access_ns, 1500000000000000001);
  EXPECT_EQ(t.write_ns, 42);
}

TEST_F(PosixFsTest, ModesAndReadOnly) {
  tmp_.WriteFile("f", "x");
  ASSERT_EQ(fs_.SetMode(tmp_.Drive("f"), 0664), 0);
  uint32_t mode = 0;
  ASSERT_EQ(fs_.GetMode(tmp_.Drive("f"), &mode), 0);
  EXPECT_EQ(mode, 0664u);
  ASSERT_EQ(fs_.SetReadOnly(tmp_.Drive("f"), true), 0);
  ASSERT_EQ(fs_.GetMode(tmp_.Drive("f"), &mode), 0);
  EXPECT_EQ(mode, 0444u);
  DirEntry e;
  ASSERT_EQ(fs_.Stat(tmp_.Drive("f"), &e), 0);
  EXPECT_EQ(e.attributes, kAttrArchive | kAttrReadOnly);
  ASSERT_EQ(fs_.SetReadOnly(tmp_.Drive("f"), false), 0);
  ASSERT_EQ(fs_.GetMode(tmp_.Drive("f"), &mode), 0);
  EXPECT_EQ(mode, 0644u);
}

TEST_F(PosixFsTest, VolumeSpaceIsSane) {
  uint64_t total = 0;
  uint64_t available = 0;
  ASSERT_EQ(fs_.VolumeSpace(tmp_.Drive(), &total, &available), 0);
  EXPECT_GT(total, 0u);
  EXPECT_LE(available, total);
  EXPECT_EQ(fs_.VolumeSpace("Q:\\", &total, &available), ENOENT);
}

// The trash's URL encoding of a path: every byte but unreserved characters
// and "/" as %XX.
std::string UrlEncoded(std::string_view path) {
  std::string out;
  for (const unsigned char c : path) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The test main points XDG_DATA_HOME at a temporary folder of the process
// before GLib first reads it; the home trash is there.
TEST_F(PosixFsTest, TrashMovesEntriesIntoTheTrashOfXdgDataHome) {
  const std::string data_home = std::getenv("XDG_DATA_HOME");
  auto in_trash = [&](const std::string& rel) { return data_home + "/Trash/" + rel; };
  auto read = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string name = std::string("a b\xE9%.txt");
  tmp_.WriteFile("docs/" + name, "trash me");
  tmp_.WriteFile("docs/target.txt", "stays");
  ASSERT_EQ(symlink("target.txt", tmp_.Posix("docs/link").c_str()), 0);
  tmp_.WriteFile("docs/folder/inner.txt", "in");

  const time_t before = time(nullptr);
  ASSERT_EQ(fs_.Trash(tmp_.Drive("docs\\" + DriveMap::NameToDrive(name))), 0);
  EXPECT_FALSE(tmp_.Exists("docs/" + name));
  EXPECT_EQ(read(in_trash("files/" + name)), "trash me");
  const std::string info = read(in_trash("info/" + name + ".trashinfo"));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(info, m,
                               std::regex("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n")))
      << info;
  EXPECT_EQ(m[1].str(), UrlEncoded(tmp_.Posix("docs/" + name)));
  struct tm local;
  localtime_r(&before, &local);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%dT", &local);
  EXPECT_EQ(m[2].str().substr(0, 11), date);

  // A link goes to the trash as a link; its target stays.
  ASSERT_EQ(fs_.Trash(tmp_.Drive("docs\\link")), 0);
  struct stat st;
  ASSERT_EQ(lstat(in_trash("files/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(tmp_.ReadFile("docs/target.txt"), "stays");

  // A folder goes whole.
  ASSERT_EQ(fs_.Trash(tmp_.Drive("docs\\folder")), 0);
  EXPECT_EQ(read(in_trash("files/folder/inner.txt")), "in");
  EXPECT_EQ(access(in_trash("info/folder.trashinfo").c_str(), F_OK), 0);

  EXPECT_EQ(fs_.Trash(tmp_.Drive("docs\\missing")), ENOENT);
  EXPECT_EQ(fs_.Trash("Q:\\x"), ENOENT);
}

// Every name Linux allows can go to the trash: one too long for its info
// file ("NAME.trashinfo" passes 255 bytes) is trashed under a shortened
// name, and its info file keeps the original path for the restore.
TEST_F(PosixFsTest, TrashTakesTheLongestNames) {
  const std::string data_home = std::getenv("XDG_DATA_HOME");
  const std::string info_dir = data_home + "/Trash/info";
  std::string accented;
  while (accented.size() + 2 <= 255) accented += "\xC3\xA9";  // 127 times "é": 254 bytes
  for (const std::string& name : {std::string(251, 'n') + ".txt", accented}) {
    SCOPED_TRACE(name.size());
    for (int round = 0; round < 2; ++round) {  // the second meets a clash
      tmp_.WriteFile("docs/" + name, "long " + std::to_string(round));
      ASSERT_EQ(fs_.Trash(tmp_.Drive("docs\\" + DriveMap::NameToDrive(name))), 0);
      EXPECT_FALSE(tmp_.Exists("docs/" + name));
    }
    int infos = 0;
    for (const auto& entry : std::filesystem::directory_iterator(info_dir)) {
      std::ifstream f(entry.path(), std::ios::binary);
      const std::string info(std::istreambuf_iterator<char>(f), {});
      if (info.find("Path=" + UrlEncoded(tmp_.Posix("docs/" + name)) + "\n") != std::string::npos) ++infos;
    }
    EXPECT_EQ(infos, 2);
  }
}

TEST_F(PosixFsTest, FaultyFsFailsChosenOperations) {
  tmp_.WriteFile("keep.txt", "k");
  tmp_.WriteFile("other.txt", "o");
  FaultyFs faulty(fs_);
  faulty.FailOn(FsOp::kDeleteFile, EACCES, 0, "keep");
  EXPECT_EQ(faulty.DeleteFile(tmp_.Drive("keep.txt")), EACCES);
  EXPECT_EQ(faulty.DeleteFile(tmp_.Drive("other.txt")), 0);
  EXPECT_TRUE(tmp_.Exists("keep.txt"));
  EXPECT_FALSE(tmp_.Exists("other.txt"));
  EXPECT_EQ(faulty.calls(FsOp::kDeleteFile), 2);
  faulty.Clear();
  EXPECT_EQ(faulty.DeleteFile(tmp_.Drive("keep.txt")), 0);
  EXPECT_EQ(faulty.calls(FsOp::kDeleteFile), 3);
}

TEST_F(PosixFsTest, FaultyFsFailsReadsWritesAndCopiesAfterBytes) {
  const std::string data(200000, 'd');
  tmp_.WriteFile("src.bin", data);
  FaultyFs faulty(fs_);

  // A full disk after 100000 bytes of the copy's writes: the partial
  // target is removed.
  faulty.FailOn(FsOp::kWrite, ENOSPC, 100000, "dst");
  uint64_t last = 0;
  EXPECT_EQ(faulty.CopyData(tmp_.Drive("src.bin"), tmp_.Drive("dst.bin"),
                            [&](uint64_t done, uint64_t) {
                              last = done;
                              return true;
                            }),
            ENOSPC);
  EXPECT_FALSE(tmp_.Exists("dst.bin"));
  EXPECT_GT(faulty.calls(FsOp::kWrite), 1);
  EXPECT_LE(last, 100000u);

  // The copy itself failing after 70000 bytes.
  faulty.Clear();
  faulty.FailOn(FsOp::kCopyData, EIO, 70000);
  EXPECT_EQ(faulty.CopyData(tmp_.Drive("src.bin"), tmp_.Drive("dst.bin"), {}), EIO);
  EXPECT_FALSE(tmp_.Exists("dst.bin"));

  // A read error at byte 1000: the bytes before it arrive, then the error.
  faulty.Clear();
  faulty.FailOn(FsOp::kRead, EIO, 1000);
  std::unique_ptr<File> in;
  ASSERT_EQ(faulty.OpenRead(tmp_.Drive("src.bin"), &in), 0);
  std::string buf(600, '\0');
  size_t got = 0;
  ASSERT_EQ(in->Read(buf.data(), buf.size(), &got), 0);
  EXPECT_EQ(got, 600u);
  EXPECT_EQ(in->Read(buf.data(), buf.size(), &got), EIO);
  EXPECT_EQ(got, 400u);
  EXPECT_EQ(in->Read(buf.data(), buf.size(), &got), EIO);
  EXPECT_EQ(in->Close(), 0);

  // A delayed write error reported by Close; without faults the base copy
  // runs.
  faulty.Clear();
  faulty.FailOn(FsOp::kClose, EIO, 0, "late");
  std::unique_ptr<File> out;
  ASSERT_EQ(faulty.OpenWrite(tmp_.Drive("late.txt"), OpenMode::kCreateNew, &out), 0);
  ASSERT_EQ(out->Write("x", 1), 0);
  EXPECT_EQ(out->Close(), EIO);
  faulty.Clear();
  ASSERT_EQ(faulty.CopyData(tmp_.Drive("src.bin"), tmp_.Drive("dst.bin"), {}), 0);
  EXPECT_TRUE(tmp_.ReadFile("dst.bin") == data);
}

}  // namespace
}  // namespace korvu::sys
