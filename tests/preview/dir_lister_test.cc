#include "preview/dir_lister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_session.h"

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

}  // namespace
}  // namespace korvu::preview
