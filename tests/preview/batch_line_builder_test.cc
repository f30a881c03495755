/*
 * These tests check BuildBatchLine in its two forms. Without a BatchLineSource it builds a "# =="
 * header from the job's mode, options and filters, adds it to the session's to-do list, and also
 * adds it to the report when MakeReport is set. With a source it returns a bare batch line for the
 * given left and right folders and writes nothing to the to-do list or the report. The source's
 * flags turn on folder shortcuts, path variables and drive labels. Each table-driven test rebuilds
 * a fresh job for every case so that no case inherits another's settings.
 */
#include "preview/batch_line_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/report.h"
#include "support/scoped_env.h"
#include "support/test_session.h"
#include "support/todo_lines.h"
#include "sys/text.h"

namespace korvu::preview {
namespace {

using model::JobSettings;

using testing::ScopedEnv;

using testing::TodoTexts;

class BatchLineBuilderTest : public ::testing::Test {
 protected:
  // HOME and XDG_CONFIG_HOME point into the test folder, so %user% and %mydocs% resolve against
  // sandbox folders. HOME must exist before a test creates Documents under it.
  BatchLineBuilderTest()
      : home_("HOME", t_.dir.Posix("home")), config_("XDG_CONFIG_HOME", t_.dir.Posix("config")) {
    t_.dir.MakeDir("home");
  }

  // A job as the Manual tab starts it: Update with subfolders.
  static JobSettings Job() {
    // Every other field keeps its default. The "update" case shows these defaults give the
    // switches /us.
    JobSettings job;
    job.SourceDir = "C:\\Work";
    job.TargetDir = "D:\\Backup";
    return job;
  }

  // Members are initialised in declaration order, so t_ must stay above home_ and config_, whose
  // initialisers call t_.dir. They are destroyed in reverse, so the environment is restored before
  // the test folder goes.
  testing::TestSession t_;
  app::Session& s_ = t_.session;
  ScopedEnv home_;
  ScopedEnv config_;
};

// One header case: set changes the default job, and header is the exact text expected both back
// from the call and in the to-do list.
struct HeaderCase {
  const char* name;
  std::function<void(JobSettings&)> set;
  const char* header;  // TAB written as \t
};

TEST_F(BatchLineBuilderTest, HeaderFormOverModesOptionsAndFilters) {
  const HeaderCase cases[] = {
      {"update", [](JobSettings&) {}, "# == Update (backup) - C:\\Work\\*.*\t >  D:\\Backup  /us =="},
      {"mirror, new files, existing dirs, system files",
       [](JobSettings& j) {
         // The mode letter leads the switches, so 'm' turns the default /us into /m....
         j.Mode = 'm';
         j.NewFilesOnly = j.ExistingDirsOnly = j.CopySysHidden = true;
       },
       "# == Mirror - C:\\Work\\*.*\t >  D:\\Backup  /mnspj =="},
      {"copy all, move, no subfolders",
       [](JobSettings& j) {
         j.Mode = 'c';
         j.IncludeSubdirs = false;
         // The move case adds x to the switches, and DelSource 2 in the shred case adds h.
         j.DelSource = 1;
         j.ExistingFilesOnly = j.NewDirsOnly = true;
       },
       "# == Copy All files - C:\\Work\\*.*\t >  D:\\Backup  /crxq =="},
      {"synchronize, shred", [](JobSettings& j) { j.Mode = 'U', j.DelSource = 2; },
       "# == Synchronize - C:\\Work\\*.*\t >  D:\\Backup  /Ush =="},
      {"erase writes no target", [](JobSettings& j) { j.Mode = 'e'; },
       "# == Erase source - C:\\Work\\*.*\t >  (nul)  /es =="},
      {"dated, format 0 counts as 1", [](JobSettings& j) { j.Mode = 'd'; },
       "# == Backup [Date] - C:\\Work\\*.*\t >  D:\\Backup  /d1s =="},
      {"dated, format 3", [](JobSettings& j) { j.Mode = 'd', j.DirDateNameFormat = 3; },
       "# == Backup [Date] - C:\\Work\\*.*\t >  D:\\Backup  /d3s =="},
      {"restore", [](JobSettings& j) { j.Mode = 'o'; },
       "# == Restore << - C:\\Work\\*.*\t >  D:\\Backup  /os =="},
      {"keep old version, plain marker", [](JobSettings& j) { j.KeepOldVersion = true; },
       "# == Update (backup) - C:\\Work\\*.*\t >  D:\\Backup  /usv =="},
      {"keep in new dir with marker, ask",
       [](JobSettings& j) {
         j.KeepInNewDir = j.AskBefore = true;
         j.VersionMarker = '2';
       },
       "# == Update (backup) - C:\\Work\\*.*\t >  D:\\Backup  /usi2y =="},
      {"both keep options carry the marker",
       [](JobSettings& j) {
         j.KeepOldVersion = j.KeepInNewDir = true;
         j.VersionMarker = '3';
       },
       "# == Update (backup) - C:\\Work\\*.*\t >  D:\\Backup  /usv3i3 =="},
      {"every filter group, texts trimmed, masks upper-cased",
       [](JobSettings& j) {
         j.IncludeFileMasks = " *.doc,*.pdf ";
         j.DateFilter = j.SizeFilter = true;
         j.DateFrom = " 01.01.2020";
         j.DateTo = "31.12.2020 ";
         j.SizeFromKB = " 100";
         j.SizeToKB = "2000 ";
         j.ExcludeFileMasks = " *.tmp,*.bak ";
         j.IncludeDirMasks = "My Pictures";
         j.ExcludeDirMasks = "temp*";
       },
       "# == Update (backup) - C:\\Work\\*.doc,*.pdf\t >  D:\\Backup  /us t=[01.01.2020_31.12.2020] z=[100-2000]"
       " k=[*.TMP,*.BAK] f=[MY PICTURES] g=[TEMP*] =="},
      {"filters switched off are not written, empty mask is *.*",
       [](JobSettings& j) {
         j.IncludeFileMasks = "  ";
         j.DateFrom = "01.01.2020";
         j.SizeToKB = "5";
       },
       "# == Update (backup) - C:\\Work\\*.*\t >  D:\\Backup  /us =="},
      {"include source path", [](JobSettings& j) { j.IncludeSourcePath = true; },
       "# == Update (backup) - C:\\Work\\*.*\t >  D:\\Backup\\===  /us =="},
      {"drive letters upper-cased",
       [](JobSettings& j) {
         j.SourceDir = "c:\\work";
         j.TargetDir = "d:\\";
       },
       "# == Update (backup) - C:\\work\\*.*\t >  D:\\  /us =="},
      {"network folders, root source",
       [](JobSettings& j) {
         j.SourceDir = "\\\\nas\\docs";
         j.TargetDir = "E:\\";
       },
       "# == Update (backup) - \\\\nas\\docs\\*.*\t >  E:\\  /us =="},
      {"both new and existing files stay in the header",
       [](JobSettings& j) { j.NewFilesOnly = j.ExistingFilesOnly = true; },
       "# == Update (backup) - C:\\Work\\*.*\t >  D:\\Backup  /unrs =="},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    s_.todo.Clear();
    JobSettings job = Job();
    c.set(job);
    // The snapshot is taken after set, so the comparison below sees only what BuildBatchLine
    // itself changed in the job.
    JobSettings before = job;
    EXPECT_EQ(BuildBatchLine(s_, job), c.header);
    EXPECT_EQ(TodoTexts(s_.todo), std::vector<std::string>{c.header});
    // Only the filter texts are tidied.
    before.IncludeFileMasks = job.IncludeFileMasks;
    for (std::string* text : {&before.ExcludeFileMasks, &before.IncludeDirMasks, &before.ExcludeDirMasks,
                              &before.DateFrom, &before.DateTo, &before.SizeFromKB, &before.SizeToKB}) {
      *text = sys::Trim(*text);
    }
    // The remaining filter texts must equal their trimmed originals, and any change to a
    // non-filter field fails here.
    EXPECT_EQ(job, before);
  }
}

// A mask holding [ or ] puts a warning line before the header and counts one warning. The header
// still carries the mask upper-cased.
TEST_F(BatchLineBuilderTest, HeaderGoesToTheReportWithABlankForItsTab) {
  s_.job.MakeReport = true;
  JobSettings job = Job();
  job.ExcludeFileMasks = "a[1].txt";
  BuildBatchLine(s_, job);
  EXPECT_EQ(TodoTexts(s_.todo), (std::vector<std::string>{
                               "#-WARNING: Invalid chars in include/ exclude masks are ] [",
                               "# == Update (backup) - C:\\Work\\*.*\t >  D:\\Backup  /us k=[A[1].TXT] ==",
                           }));
  EXPECT_EQ(s_.run.WarningCount, 1);
  ASSERT_EQ(s_.report.lines.size(), 2u);
  // The stamp comes from the same session clock, so it matches the prefix written for both report
  // lines.
  const std::string stamp = app::FormatReportTimestamp(s_);
  EXPECT_EQ(s_.report.lines[0], stamp + "#-WARNING: Invalid chars in include/ exclude masks are ] [");
  // In the report the header's TAB becomes a blank: "*.*\t >" is written as "*.*  >".
  EXPECT_EQ(s_.report.lines[1], stamp + "# == Update (backup) - C:\\Work\\*.*  >  D:\\Backup  /us k=[A[1].TXT] ==");
}

// subst enables the "=" shortcuts and the path variables. The fourth BatchLineSource field, false
// throughout this table, writes drives by their label.
struct LineCase {
  const char* name;
  const char* left;
  const char* right;
  bool subst;
  std::function<void(JobSettings&)> set;
  const char* line;
};

// Shortcut examples traced: the source C:\Work\Docs against E:\Backup\Work\Docs has the whole
// source path without its drive at the target's end, giving E:\Backup\==. The target
// E:\Backup\DOCS shares only the last folder name, ignoring case, giving E:\Backup\=. The target
// E:\Work\Docs\Old has the path inside it, not at the end, so it stays unchanged.
TEST_F(BatchLineBuilderTest, LineFormShortcutsAndModes) {
  const LineCase cases[] = {
      {"the example of the manual", "C:\\Work", "D:\\Backup", false,
       [](JobSettings& j) {
         j.KeepInNewDir = true;
         j.VersionMarker = '2';
         j.ExcludeFileMasks = "*.tmp";
       },
       "C:\\Work\\*.*  >  D:\\Backup  /usi2 k=[*.TMP]"},
      {"erase ignores the right folder", "C:\\Temp", "D:\\Whatever", false,
       [](JobSettings& j) {
         j.Mode = 'e';
         j.IncludeSubdirs = false;
       },
       "C:\\Temp\\*.*  >  (nul)  /e"},
      {"target ends with the source path", "C:\\Work\\Docs", "E:\\Backup\\Work\\Docs", true, [](JobSettings&) {},
       "C:\\Work\\Docs\\*.*  >  E:\\Backup\\==  /us"},
      {"source path ignoring case, target on a root", "C:\\Work\\Docs", "e:\\work\\docs", true, [](JobSettings&) {},
       "C:\\Work\\Docs\\*.*  >  E:\\==  /us"},
      {"same last folder name", "C:\\Work\\Docs", "E:\\Backup\\DOCS", true, [](JobSettings&) {},
       "C:\\Work\\Docs\\*.*  >  E:\\Backup\\=  /us"},
      {"source path inside, not at the end", "C:\\Work\\Docs", "E:\\Work\\Docs\\Old", true, [](JobSettings&) {},
       "C:\\Work\\Docs\\*.*  >  E:\\Work\\Docs\\Old  /us"},
      {"no shortcut without Substitute Special dirs", "C:\\Work\\Docs", "E:\\Backup\\Work\\Docs", false,
       [](JobSettings&) {}, "C:\\Work\\Docs\\*.*  >  E:\\Backup\\Work\\Docs  /us"},
      {"no shortcut for a root source", "C:\\", "E:\\Backup", true, [](JobSettings&) {},
       "C:\\*.*  >  E:\\Backup  /us"},
      {"include source path wins over the shortcut", "C:\\Work\\Docs", "E:\\Backup\\Docs", true,
       [](JobSettings& j) { j.IncludeSourcePath = true; }, "C:\\Work\\Docs\\*.*  >  E:\\Backup\\Docs\\===  /us"},
      {"dated backup", "C:\\Work", "D:\\Bak", false,
       [](JobSettings& j) { j.Mode = 'd', j.DirDateNameFormat = 4; }, "C:\\Work\\*.*  >  D:\\Bak  /d4s"},
      {"the left and right folders, not SourceDir and TargetDir", "d:\\in", "f:\\out", false,
       [](JobSettings& j) { j.SourceDir = "C:\\Elsewhere"; }, "D:\\in\\*.*  >  F:\\out  /us"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    JobSettings job = Job();
    c.set(job);
    // The line is built from c.left and c.right, so the job's SourceDir and TargetDir do not enter
    // it, as the last case shows.
    BatchLineSource source{c.left, c.right, c.subst, false};
    EXPECT_EQ(BuildBatchLine(s_, job, &source), c.line);
    // The line form writes neither to-do lines nor report lines.
    EXPECT_TRUE(s_.todo.empty());
    EXPECT_TRUE(s_.report.lines.empty());
  }
}

// When both the new-only and the existing-only flags are set, for files and for folders, all four
// are cleared in the job itself. A DirDateNameFormat of 0 is stored as 1, and only j remains
// beside /us.
TEST_F(BatchLineBuilderTest, LineFormSwitchesConflictingOptionsOff) {
  JobSettings job = Job();
  job.NewFilesOnly = job.ExistingFilesOnly = job.NewDirsOnly = job.ExistingDirsOnly = true;
  job.CopySysHidden = true;
  BatchLineSource source{"C:\\Work", "D:\\Backup", false, false};
  EXPECT_EQ(BuildBatchLine(s_, job, &source), "C:\\Work\\*.*  >  D:\\Backup  /usj");
  EXPECT_FALSE(job.NewFilesOnly);
  EXPECT_FALSE(job.ExistingFilesOnly);
  EXPECT_FALSE(job.NewDirsOnly);
  EXPECT_FALSE(job.ExistingDirsOnly);
  EXPECT_EQ(job.DirDateNameFormat, 1);
}

TEST_F(BatchLineBuilderTest, LineFormWritesPathVariables) {
  t_.dir.MakeDir("home/Documents");
  t_.dir.MakeDir("backup");
  const std::string home = t_.dir.Drive("home");
  const std::string docs = t_.dir.Drive("home/Documents");
  const std::string backup = t_.dir.Drive("backup");
  // %backup% stands for this folder, so a right folder under it is written with the variable.
  s_.locations.BackupDir = backup;
  struct Case {
    std::string left, right, line;
  } cases[] = {
      {docs + "\\Letters", home + "\\Keep", "%mydocs%\\Letters\\*.*  >  %user%\\Keep  /us"},
      {docs + "\\A", docs + "\\B", "%mydocs%\\A\\*.*  >  %mydocs%\\B  /us"},
      {home + "\\Mail", backup + "\\Mail2", "%user%\\Mail\\*.*  >  %backup%\\Mail2  /us"},
      {"C:\\opt\\tool", "D:\\Keep", "%progfiles%\\tool\\*.*  >  D:\\Keep  /us"},
      // The shortcut comes first, the variables after it.
      {docs + "\\Letters", backup + "\\Letters", "%mydocs%\\Letters\\*.*  >  %backup%\\=  /us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    JobSettings job = Job();
    BatchLineSource source{c.left, c.right, true, false};
    // The last case shows the order: first the "=" shortcut replaces the repeated Letters, then
    // %backup% replaces the folder before it.
    EXPECT_EQ(BuildBatchLine(s_, job, &source), c.line);
  }
  // Without the option the folders stay as they are.
  JobSettings job = Job();
  BatchLineSource plain{docs + "\\A", "D:\\B", false, false};
  // With subst off, docs is written as a full drive path even though it lies under HOME.
  EXPECT_EQ(BuildBatchLine(s_, job, &plain), docs + "\\A\\*.*  >  D:\\B  /us");
}

TEST_F(BatchLineBuilderTest, LineFormWritesDrivesByLabel) {
  t_.dir.MakeDir("disk");
  // Set maps a drive letter to a folder with a volume label. The label is upper-cased between bars
  // in the line, and the lower-case e: of the right folder is still matched.
  t_.drives.Set('C', "/", "system");
  t_.drives.Set('E', t_.dir.Posix("disk"), "Backup Disk");
  JobSettings job = Job();
  BatchLineSource source{"C:\\Work", "e:\\Daily", false, true};
  EXPECT_EQ(BuildBatchLine(s_, job, &source), "|SYSTEM|\\Work\\*.*  >  |BACKUP DISK|\\Daily  /us");
  // A network folder has no label.
  BatchLineSource network{"\\\\nas\\docs", "E:\\Daily", false, true};
  // A UNC source has no drive letter, so it stays as given while the target on E: still gets its
  // label.
  EXPECT_EQ(BuildBatchLine(s_, job, &network), "\\\\nas\\docs\\*.*  >  |BACKUP DISK|\\Daily  /us");
}

}  // namespace
}  // namespace korvu::preview
