// The walk's guards: a mirror never plans the deletion of a backup because
// its source could not be read; links never lead the walk in circles or
// deletions out of the tree; special entries and stray copy files are
// never the user's files.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "preview/preview.h"
#include "preview/preview_support.h"
#include "support/faulty_fs.h"

namespace korvu::preview {
namespace {

using Lines = std::vector<std::string>;

// Adds symbolic links to the fixture's table-built trees, so a test can point folders at other
// folders of the same temporary folder.
class PreviewGuards : public PreviewFixture {
 protected:
  void Link(const std::string& rel, const std::string& to) {
    // The link is made at the real POSIX path of rel. Its target is written as given, so the tests
    // pass absolute real paths.
    ASSERT_EQ(symlink(to.c_str(), t.dir.Posix(rel).c_str()), 0);
  }
};

TEST_F(PreviewGuards, MirrorFromAMissingSourceDeletesNothing) {
  Make({{"trg/a.txt", 1}, {"trg/old/x.txt", 1}});
  // The source folder is never created, so every target entry looks surplus. The deletions are
  // still listed, but with state 0 after the warning that target deletions are disabled.
  job().SourceDir = t.dir.Drive("nosrc");
  model::SelectMode(job(), 'm');
  EXPECT_EQ(Preview(), Lines({
                       "0 # == HEADER",
                       "0 #-WARNING: Directory does not exist  {D}\\nosrc",
                       "0 #-WARNING: MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES!",
                       "0 #-WARNING: Source dir. not readable - target deletions disabled: {D}\\nosrc",
                       "1 =[{D}\\nosrc\t >> {T}",
                       "0 *_## delete target file\t >> a.txt",
                       "0 #-VVV WARNING: Delete surplus DIR not empty: {T}\\old",
                       "0 $_## delete target DIRECTORY\t >> {T}\\old",
                   }));
}

TEST_F(PreviewGuards, MirrorFromAnUnreadableSourceFolderDeletesNothing) {
  Make({{"src/a.txt", 1}, {"src/sub/b.txt", 1}, {"trg/a.txt", 1}, {"trg/sub/b.txt", 1}, {"trg/sub/c.txt", 1},
        {"trg/sub/deep/"}});
  // Only the listing of src\\sub fails with EIO. The top level still reads and a.txt matches its
  // target, so only the deletions under sub appear, each with state 0.
  t.faults.FailOn(testing::FsOp::kListDir, EIO, 0, "src\\sub");
  app::Session& s = t.session;
  s.job = job();
  model::SelectMode(s.job, 'm');
  s.job.QuietMode = 1;
  // Listing runs inline on this thread, without the background worker of DirLister.
  RunPreview(s, s.job, false, {.background_listing = false});
  EXPECT_EQ(List(s), Lines({
                         "0 # == HEADER",
                         "0 #-WARNING: Source dir. not readable - target deletions disabled: {S}\\sub",
                         "1 =[{S}\\sub\t >> {T}\\sub",
                         "0 *_## delete target file\t >> c.txt",
                         "0 $_## delete target DIRECTORY\t >> {T}\\sub\\deep",
                     }));
}

TEST_F(PreviewGuards, AccessDeniedSkipsTheSubtree) {
  Make({{"src/a/x.txt", 1}, {"src/b/y.txt", 1}, {"trg/b/"}});
  // The first run fails only on src\\a. Its whole subtree is skipped while b is still walked.
  t.faults.FailOn(testing::FsOp::kListDir, EACCES, 0, "src\\a");
  app::Session& s = t.session;
  s.job = job();
  RunPreview(s, s.job, false, {.background_listing = false});
  // The to-do list is not cleared between the runs, so the expected list holds both runs under
  // their own headers. In the second run src\\a is walked and only trg\\b is skipped, as its
  // expected lines show.
  t.faults.FailOn(testing::FsOp::kListDir, EPERM, 0, "trg\\b");
  RunPreview(s, s.job, false, {.background_listing = false});
  EXPECT_EQ(List(s), Lines({
                         "0 # == HEADER",
                         "0 #-# ERROR: SKIPPED subtree - access denied: {S}\\a",
                         "1 =[{S}\\b\t >> {T}\\b",
                         "1 +-y.txt\t >> ",
                         "0 # == HEADER",
                         "1 =[{S}\\a\t >> {T}\\a",
                         "1 [-{S}\\a\t >> {T}\\a",
                         "1 +-x.txt\t >> ",
                         "0 #-# ERROR: SKIPPED subtree - access denied: {T}\\b",
                     }));
}

TEST_F(PreviewGuards, MirrorFromASourceJustCreatedDeletesNothing) {
  Make({{"trg/a.txt", 1}, {"trg/d/"}});
  model::SelectMode(job(), 'm');
  job().QuietMode = 1;
  // source_was_missing tells the preview that the source did not exist before this run. Its
  // deletions come out with state 0, as for an unreadable source, even though src exists and is
  // simply empty.
  EXPECT_EQ(Preview(false, {.source_was_missing = true}),
            Lines({
                "0 # == HEADER",
                "0 #-WARNING: Source dir. did not exist - target deletions disabled: {S}",
                "1 =[{S}\t >> {T}",
                "0 *_## delete target file\t >> a.txt",
                "0 $_## delete target DIRECTORY\t >> {T}\\d",
            }));
}

TEST_F(PreviewGuards, LinksToFolders) {
  Make({{"src/a.txt", 1}, {"outside/o.txt", 2}});
  Link("src/ext", t.dir.Posix("outside"));
  // ext points outside the tree, and loop points back at src itself. With CopySysHidden set, ext
  // is walked like a folder, while loop is reported as a link loop and not entered.
  Link("src/loop", t.dir.Posix("src"));
  job().CopySysHidden = true;
  EXPECT_EQ(Preview(), Lines({
                       "0 # == HEADER",
                       "0 #-WARNING: System and Hidden files will be processed too!",
                       "1 =[{S}\t >> {T}",
                       "1 +-a.txt\t >> ",
                       "1 =[{S}\\ext\t >> {T}\\ext",
                       "1 [-{S}\\ext\t >> {T}\\ext",
                       "1 +-o.txt\t >> ",
                       "0 #-SKIPPED subtree - Link loop: {S}\\loop",
                   }));
}

TEST_F(PreviewGuards, LinkedFoldersAreNotWalkedWithoutTheOption) {
  Make({{"src/a.txt", 1}, {"outside/o.txt", 2}});
  Link("src/ext", t.dir.Posix("outside"));
  // Without CopySysHidden the linked folder ext gives no line at all, not even a skip note.
  EXPECT_EQ(Preview(), Lines({"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> "}));
}

TEST_F(PreviewGuards, NoDeletionsThroughALink) {
  Make({{"src/a.txt", 1}, {"src/sub/a.txt", 1}, {"elsewhere/a.txt", 1}, {"elsewhere/z.txt", 1},
        {"outside/o.txt", 2}});
  // The target's sub is a link to elsewhere, so the mirror lists deleting z.txt there only with
  // state 0 after the warning. a.txt matches on both sides and gives no line.
  Link("trg/sub", t.dir.Posix("elsewhere"));
  Link("src/ext", t.dir.Posix("outside"));
  job().QuietMode = 1;
  job().CopySysHidden = true;
  model::SelectMode(job(), 'm');
  EXPECT_EQ(Preview(), Lines({
                       "0 # == HEADER",
                       "0 #-WARNING: System and Hidden files will be processed too!",
                       "1 =[{S}\t >> {T}",
                       "1 +-a.txt\t >> ",
                       "1 =[{S}\\ext\t >> {T}\\ext",
                       "1 [-{S}\\ext\t >> {T}\\ext",
                       "1 +-o.txt\t >> ",
                       "0 #-WARNING: Target dir. is a link - deletions disabled: {T}\\sub",
                       "1 =[{S}\\sub\t >> {T}\\sub",
                       "0 *_## delete target file\t >> z.txt",
                   }));
  // Erasing never deletes through a source link either.
  t.session.todo.Clear();
  model::SelectMode(job(), 'e');
  // The include mask narrows the erase to o.txt, which lies only behind the source link ext. Its
  // erase line comes out with state 0 after the link warning.
  job().IncludeFileMasks = "o.txt";
  EXPECT_EQ(Preview(), Lines({
                       "0 # == HEADER",
                       "0 #-WARNING: System and Hidden files will be processed too!",
                       "0 #-WARNING: Source dir. is a link - deletions disabled: {S}\\ext",
                       "1 =[{S}\\ext\t >> {T}\\ext",
                       "0 *!##-erase SOURCE file\t >> {S}\\ext\\o.txt",
                   }));
}

TEST_F(PreviewGuards, SpecialEntriesAndCopyLeftovers) {
  Make({{"src/a.txt", 1},
        {"src/.korvu-tmp-0123abcd-a.txt", 1},
        {"trg/.korvu-tmp-89abcdef-b.txt", 1},
        {"trg/.korvu-tmp-sure"}});
  // Besides the two copy leftovers and a name of the same form without the mark, the tree holds a
  // broken link and a FIFO. Neither of these last two is copied; each gets a warning.
  Link("src/broken", t.dir.Posix("nothing-here"));
  ASSERT_EQ(mkfifo(t.dir.Posix("src/fifo").c_str(), 0600), 0);
  // Unfinished copies carry their mark; ".korvu-tmp-sure" is the user's.
  for (const char* leftover : {"src/.korvu-tmp-0123abcd-a.txt", "trg/.korvu-tmp-89abcdef-b.txt"}) {
    // Where the file system keeps no extended attributes the mark cannot be set, so the test is
    // skipped. Without the mark the leftovers could not be told from the user's own files.
    if (setxattr(t.dir.Posix(leftover).c_str(), sys::kPendingCopyMark, "1", 1, 0) != 0) GTEST_SKIP() << "no xattrs";
  }
  model::SelectMode(job(), 'm');
  job().QuietMode = 1;
  job().CopySysHidden = true;
  // The marked leftovers give no line on either side. The unmarked .korvu-tmp-sure is deleted like
  // any surplus target file, after a hidden-file warning.
  EXPECT_EQ(Preview(), Lines({
                       "0 # == HEADER",
                       "0 #-WARNING: System and Hidden files will be processed too!",
                       "1 =[{S}\t >> {T}",
                       "0 #-VVV WARNING: Delete R.ONLY/SYS/HIDDEN: {T}\\.korvu-tmp-sure",
                       "1 *_## delete target file\t >> .korvu-tmp-sure",
                       "1 +-a.txt\t >> ",
                       "0 #-VVV WARNING: Broken link not copied: {S}\\broken",
                       "0 #-VVV WARNING: Special file not copied: {S}\\fifo",
                   }));
}

TEST_F(PreviewGuards, NamesThatDifferInCaseOnly) {
  // Only the case of the names differs. The expected list deletes readme.txt and copies Readme.TXT
  // as a new file.
  Make({{"src/Readme.TXT", 1}, {"trg/readme.txt", 1}});
  model::SelectMode(job(), 'm');
  job().QuietMode = 1;
  // The file system tells the two names apart, so the mirror does too.
  EXPECT_EQ(Preview(), Lines({
                       "0 # == HEADER",
                       "1 =[{S}\t >> {T}",
                       "1 *_## delete target file\t >> readme.txt",
                       "1 +-Readme.TXT\t >> ",
                   }));
}

// IsSameFolder ignores case and a trailing backslash. A drive path never equals a UNC path with
// the same folder name.
TEST(IsSameFolderTest, Texts) {
  testing::TestSession t;
  struct Row {
    const char* left;
    const char* right;
    bool same;
  } rows[] = {
      {"C:\\korvu-none\\a", "c:\\KORVU-NONE\\A\\", true},
      {"C:\\korvu-none\\a", "C:\\korvu-none\\b", false},
      {"\\\\nas\\x", "\\\\NAS\\X", true},
      {"C:\\korvu-none", "\\\\nas\\korvu-none", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.left) + " | " + r.right);
    // The folders named here need not exist; the session is needed only as the first argument.
    EXPECT_EQ(IsSameFolder(t.session, r.left, r.right), r.same);
  }
}

// A job that deletes at its target is not run when its source lies inside
// that target: the target lacks the source's own folder, so the preview
// would plan the deletion of the source itself. A two-way sync deletes on
// both sides. Jobs that never delete at the target copy as usual.
TEST_F(PreviewGuards, JobThatWouldDeleteItsOwnSourceIsRefused) {
  const struct {
    const char* source;
    const char* target;
    char mode;
    // refused: the preview must end with the single error line and count one skipped job.
    bool refused;
  } cases[] = {
      {"src/photos/2024", "src/photos", 'm', true},   // a mirror into the source's parent
      {"src/photos/2024", "src", 'm', true},          // further up
      {"src/photos/2024", "src/photos", 'U', true},
      {"src/photos", "src/photos/2024", 'U', true},   // a sync whose other side is inside
      {"src/photos/2024", "src/photos", 'u', false},  // an update deletes nothing
      {"src/photos/2024", "trg", 'm', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " > " + c.target + " /" + c.mode);
    // Both trees are rebuilt and the list and outcome cleared for each case. A refused or a run
    // case would otherwise leave its lines and counts for the next.
    std::filesystem::remove_all(t.dir.Posix("src"));
    std::filesystem::remove_all(t.dir.Posix("trg"));
    Make({{"src/photos/2024/p1.jpg", 1}, {"src/photos/top.jpg", 1}, {"trg/"}});
    t.session.todo.Clear();
    t.session.run.Outcome = {};
    model::SelectMode(job(), c.mode);
    job().IncludeSubdirs = true;
    // DelNonEmptyDirsMir lets a mirror plan deleting non-empty folders. A case that runs would
    // therefore show a planned deletion of 2024 if the refusal let one through.
    job().DelNonEmptyDirsMir = true;
    job().QuietMode = 1;
    job().SourceDir = t.dir.Drive(c.source);
    job().TargetDir = t.dir.Drive(c.target);
    const Lines list = Preview();
    if (c.refused) {
      EXPECT_EQ(list, Lines({"0 # == HEADER", "0 #-ERROR: the source folder lies inside the target of a mirror: " +
                                                   Placeholders(job().SourceDir) + " > " +
                                                   Placeholders(job().TargetDir)}));
      EXPECT_EQ(t.session.run.Outcome.JobsSkipped, 1);
    } else {
      EXPECT_EQ(t.session.run.Outcome.JobsSkipped, 0);
      for (const std::string& line : list) {
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        // A line starting "1 $" is a planned folder deletion. In the cases that run, none may name
        // 2024, the folder holding the source.
        EXPECT_FALSE(line.rfind("1 $", 0) == 0 && line.find("2024") != std::string::npos) << line;
      }
    }
    // In every case the source file is still on disk after the preview.
    EXPECT_TRUE(t.dir.Exists("src/photos/2024/p1.jpg"));
  }
}

// A target inside its own source is never walked as part of the source:
// the backup would otherwise be copied into itself, one level deeper on
// every run. A dated backup leaves out the folder of its dated folders.
TEST_F(PreviewGuards, TargetInsideTheSourceIsNotWalked) {
  // Update, mirror and dated modes are each checked with the target set to src\\bak, inside the
  // source.
  for (const char mode : {'u', 'm', 'd'}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove_all(t.dir.Posix("src"));
    Make({{"src/a.txt", 1}, {"src/bak/a.txt", 1}, {"src/bak/old/x.txt", 1}, {"src/sub/b.txt", 1}});
    t.session.todo.Clear();
    model::SelectMode(job(), mode);
    job().IncludeSubdirs = true;
    job().QuietMode = 1;
    job().SourceDir = t.dir.Drive("src");
    job().TargetDir = t.dir.Drive("src/bak");
    const Lines list = Preview();
    // The walk must report bak as the target folder, skipped as a subtree.
    EXPECT_NE(std::find(list.begin(), list.end(), "0 # SKIPPED subtree - Target Dir: {S}\\bak"), list.end());
    for (const std::string& line : list) {
      EXPECT_EQ(line.find("{S}\\bak\\bak"), std::string::npos) << line;
      // No line may walk bak as a source folder or name a nested bak\\bak. bak's own files, a.txt
      // and old\\x.txt, are thus never planned.
      EXPECT_EQ(line.find("=[{S}\\bak"), std::string::npos) << line;
    }
    // The rest of the source is still planned: sub\\b.txt is copied.
    EXPECT_NE(std::find(list.begin(), list.end(), "1 +-b.txt\t >> "), list.end());
  }
}

}  // namespace
}  // namespace korvu::preview
