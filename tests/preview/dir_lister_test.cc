#include "preview/dir_lister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "preview_support.h"
#include "support/test_session.h"
#include "sys/fs_wrapper.h"

namespace korvu::preview {
namespace {

std::vector<std::string> Names(const std::vector<sys::DirEntry>& entries) {
  std::vector<std::string> out;
  for (const sys::DirEntry& e : entries) out.push_back(e.name);
  return out;
}

// Every listing comes back as Fs::ListDir gives it, whatever the order in
// which listings are taken or dropped and however far the worker runs ahead.
TEST(DirListerTest, TakesAndDropsInAnyOrder) {
  testing::TestSession t;
  constexpr int kFolders = 40;
  for (int i = 0; i < kFolders; ++i) {
    t.dir.WriteFile("d" + std::to_string(i) + "/f" + std::to_string(i), "x");
    t.dir.WriteFile("d" + std::to_string(i) + "/g", "y");
  }
  for (bool background : {true, false}) {
    SCOPED_TRACE(background ? "background" : "inline");
    DirLister lister(t.fs, background, /*max_ahead=*/4);
    std::vector<DirLister::Ticket> tickets;
    for (int i = 0; i < kFolders; ++i) tickets.push_back(lister.Request(t.dir.Drive("d" + std::to_string(i))));
    const DirLister::Ticket missing = lister.Request(t.dir.Drive("none"));
    for (int i = 0; i < kFolders; ++i) {
      if (i % 3 == 1) {
        lister.Drop(tickets[i]);
        continue;
      }
      std::vector<sys::DirEntry> entries;
      ASSERT_EQ(lister.Take(tickets[i], &entries), 0);
      EXPECT_EQ(Names(entries), std::vector<std::string>({"f" + std::to_string(i), "g"}));
    }
    std::vector<sys::DirEntry> entries;
    EXPECT_EQ(lister.Take(missing, &entries), ENOENT);
    EXPECT_TRUE(entries.empty());
    // Requests left behind are dropped with the lister.
    lister.Request(t.dir.Drive("d0"));
  }
}

// A file system on which every listing takes a while, as on a network
// share; it counts how many listings run at once. Folders named "denied..."
// refuse to be listed, and subfolders named "vanish..." disappear right
// after their parent's listing has named them.
class SlowListingFs : public sys::FsWrapper {
 public:
  explicit SlowListingFs(sys::Fs& base) : FsWrapper(base) {}
  sys::Error ListDir(std::string_view dir, std::vector<sys::DirEntry>* out) override {
    const int now = ++running_;
    int seen = most_;
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    sys::Error err = 0;
    const std::string name(dir.substr(dir.rfind('\\') + 1));
    if (name.rfind("denied", 0) == 0) {
      out->clear();
      err = EACCES;
    } else {
      err = FsWrapper::ListDir(dir, out);
      for (const sys::DirEntry& e : *out) {
        if (e.name.rfind("vanish", 0) == 0) std::filesystem::remove_all(RealPath(std::string(dir) + "\\" + e.name));
      }
    }
    --running_;
    return err;
  }
  int most() const { return most_; }

 private:
  std::atomic<int> running_{0};
  std::atomic<int> most_{0};
};

// Listings that take long are read several at a time, each still coming
// back as Fs::ListDir gives it.
TEST(DirListerTest, SlowListingsAreReadSideBySide) {
  testing::TestSession t;
  constexpr int kFolders = 48;
  for (int i = 0; i < kFolders; ++i) t.dir.WriteFile("d" + std::to_string(i) + "/f" + std::to_string(i), "x");
  SlowListingFs slow(t.fs);
  DirLister lister(slow, /*background=*/true);
  std::vector<DirLister::Ticket> tickets;
  for (int i = kFolders - 1; i >= 0; --i) tickets.push_back(lister.Request(t.dir.Drive("d" + std::to_string(i))));
  std::reverse(tickets.begin(), tickets.end());
  lister.Start();
  for (int i = 0; i < kFolders; ++i) {
    std::vector<sys::DirEntry> entries;
    ASSERT_EQ(lister.Take(tickets[i], &entries), 0);
    EXPECT_EQ(Names(entries), std::vector<std::string>({"f" + std::to_string(i)}));
  }
  EXPECT_GT(slow.most(), 2);
}

// The preview of a tree on a slow file system gives the same list whether
// its listings are read ahead by several workers or one after the other,
// with folders that refuse to be listed or vanish during the walk.
TEST(DirListerTest, ReadAheadGivesTheSerialList) {
  struct Case {
    const char* name;
    char mode;
  } cases[] = {{"mirror", 'm'}, {"update", 'u'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lists[2];
    for (bool background : {false, true}) {
      Sandbox f;
      for (int i = 0; i < 6; ++i) {
        const std::string top = "top" + std::to_string(i) + "/";
        for (int j = 0; j < 4; ++j) {
          const std::string sub = top + (j == 1 ? "vanish" : j == 2 ? "denied" : "sub") + std::to_string(j) + "/";
          f.Make({{"src/" + sub + "a.txt", 10 + j, kT}, {"src/" + sub + "b.txt", 20, kT}});
          if (i % 2 == 0) f.Make({{"trg/" + sub + "a.txt", 10 + j, kT - 60}, {"trg/" + sub + "old.txt", 5, kT}});
        }
        f.Make({{"src/" + top + "deniedfile.txt", 3, kT}});
      }
      f.Make({{"trg/top1/vanish9/x.txt", 3, kT}});
      SlowListingFs slow(f.t.faults);
      app::Session s(f.t.host, slow, f.t.drives);
      s.now = f.t.session.now;
      s.locations = f.t.session.locations;
      s.job = f.job();
      model::SelectMode(s.job, c.mode);
      s.job.IncludeSubdirs = true;
      PreviewOptions options;
      options.background_listing = background;
      RunPreview(s, s.job, /*manual=*/false, options);
      lists[background ? 1 : 0] = f.List(s);
    }
    EXPECT_EQ(lists[1], lists[0]);
    const auto has = [&lists](const std::string& text) {
      return std::any_of(lists[0].begin(), lists[0].end(),
                         [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("access denied"));
    EXPECT_FALSE(has("vanish1\\a.txt"));
  }
}

}  // namespace
}  // namespace korvu::preview
