/*
 * Tests the reading of batch job lines. This covers the option letters and bracket groups after
 * the slash, splitting the paths from the options, target shortcuts, arrow direction, whole-line
 * decoding with its error texts, and a round trip through the preview line builder. Each test is
 * table-driven and decodes into a fresh job from FreshJob. Summary flattens the decoded settings
 * into one string, so a single comparison covers every switch and value. The round-trip tests
 * build a line with preview::BuildBatchLine on a TestSession, pass it through PrepareLine and
 * DecodeJobLine, and compare the folders and settings with what went in.
 */
#include "batch/job_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_line.h"
#include "preview/batch_line_builder.h"
#include "support/scoped_env.h"
#include "support/test_session.h"
#include "sys/paths.h"

namespace korvu::batch {
namespace {

// Passed to the decoders as today's date; a date group with an open end, such as
// "t=[01.01.2020_]", takes this as its end date, as the expected summaries show.
constexpr const char* kToday = "13.05.2024";

// The settings a decoded options part leaves, as one line: the mode, then
// every switch that is on, then the values.
std::string Summary(const model::JobSettings& job) {
  // Values at the state FreshJob leaves (marker '@', del 0, dfmt 1, switches off, empty masks) are
  // omitted, so a fresh job summarises as just "mode=u" and only what the options changed appears.
  std::string s = std::string("mode=") + job.Mode;
  // The order of this table fixes the order of the switch names in the summary; the expected
  // strings in every case follow it.
  const std::pair<bool, const char*> flags[] = {
      {job.Bidirectional, "bidir"}, {job.IncludeSubdirs, "sub"},     {job.NewFilesOnly, "newfiles"},
      {job.ExistingFilesOnly, "existfiles"}, {job.ExistingDirsOnly, "existdirs"}, {job.NewDirsOnly, "newdirs"},
      {job.CopySysHidden, "syshid"}, {job.KeepOldVersion, "keepold"}, {job.KeepInNewDir, "keepnewdir"},
  };
  for (const auto& [on, name] : flags) {
    if (on) s += std::string(" ") + name;
  }
  if (job.VersionMarker != '@') s += std::string(" marker=") + job.VersionMarker;
  if (job.DelSource != 0) s += " del=" + std::to_string(job.DelSource);
  if (job.DirDateNameFormat != 1) s += " dfmt=" + std::to_string(job.DirDateNameFormat);
  // The date and size values are kept as text and are shown only while their switch is on, joined
  // with "..".
  if (job.DateFilter) s += " date=" + job.DateFrom + ".." + job.DateTo;
  if (job.SizeFilter) s += " size=" + job.SizeFromKB + ".." + job.SizeToKB;
  if (!job.ExcludeFileMasks.empty()) s += " k=" + job.ExcludeFileMasks;
  if (!job.IncludeDirMasks.empty()) s += " f=" + job.IncludeDirMasks;
  if (!job.ExcludeDirMasks.empty()) s += " g=" + job.ExcludeDirMasks;
  return s;
}

// Every case starts from these settings, and Summary's "dfmt" check compares against the 1 set
// here.
model::JobSettings FreshJob() {
  model::JobSettings job;
  ResetFilters(job);
  job.DirDateNameFormat = 1;
  return job;
}

// Each case gives an options text (the part after the slash), the expected summary, the filter
// description and the notes the decoder leaves in OptionsInfo.
TEST(JobLine, DecodeOptions) {
  struct Case {
    const char* options;
    const char* summary;
    const char* description;
    std::vector<std::string> notes;
  } cases[] = {
      {"", "mode=u", "", {}},
      {"us k=[*.tmp,*.bak] g=[Temp*]", "mode=u sub k=*.tmp,*.bak g=Temp*", " #excl.files=*.tmp,*.bak #excl.dirs=Temp*", {}},
      // "b" makes "Um"; without a "u" the table order finds "m" first.
      {"mb", "mode=m", "", {}},
      {"ub", "mode=U bidir", "", {}},
      {"sb", "mode=U bidir sub", "", {}},
      {"R", "mode=U bidir existfiles", "", {}},
      {"ud3", "mode=u", "", {}},
      {"d3", "mode=d dfmt=3", "", {}},
      {"d9", "mode=d", "", {}},
      {"d", "mode=d", "", {}},
      {"cd6", "mode=c", "", {}},
      {"vi2", "mode=u keepnewdir marker=2", "", {"#-WARNING: Keep old version - not needed with 'Keep in new dir'!"}},
      {"v3", "mode=u keepold marker=3", "", {}},
      {"v7", "mode=u keepold", "", {}},
      {"si", "mode=u sub keepnewdir", "", {}},
      {"s t=[01.01.2020_]", "mode=u sub date=01.01.2020..13.05.2024", " #f.date=01.01.2020 - 13.05.2024", {}},
      {"s t=[01.01.2020_31.12.2020]", "mode=u sub date=01.01.2020..31.12.2020",
       " #f.date=01.01.2020 - 31.12.2020", {}},
      // Letters after a date or size group are not read.
      {"t=[01.01.2020] s", "mode=u date=01.01.2020..13.05.2024", " #f.date=01.01.2020 - 13.05.2024", {}},
      {"z=[0-100]", "mode=u size=0..100", " #f.size=0 - 100", {}},
      {"ms z=[10-20] t=[1.1.20_2.2.20]", "mode=m sub date=1.1.20..2.2.20 size=10..20",
       " #f.date=1.1.20 - 2.2.20 #f.size=10 - 20", {}},
      // Mask groups may stand anywhere; a value may hold blanks.
      {"f=[My Pictures] ms", "mode=m sub f=My Pictures", " #incl.dirs=My Pictures", {}},
      {"s k=[*.tmp] f=[A,B] g=[C]", "mode=u sub k=*.tmp f=A,B g=C", " #excl.files=*.tmp #incl.dirs=A,B #excl.dirs=C", {}},
      // Two groups without a blank between them: the first runs to the "] ".
      {"k=[a]f=[b] s", "mode=u sub k=a]f=[b", " #excl.files=a]f=[b", {}},
      // An unclosed group stays and cuts the letters before it.
      {"s k=[*.tmp u", "mode=u sub", "", {}},
      {"nrpqjx", "mode=u newfiles existfiles existdirs newdirs syshid del=1", "", {}},
      {"hx", "mode=u del=1", "", {}},
      {"eh", "mode=e del=2", "", {}},
      {"o", "mode=o", "", {}},
      {"S M", "mode=u", "", {}},  // letters are case-sensitive; unknown ones ignored
      {"uy", "mode=u", "", {}},   // "y" asks, and sets nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    model::JobSettings job = FreshJob();
    OptionsInfo info;
    std::string error;
    // ASSERT stops this case if decoding fails, so the checks below never compare a half-decoded
    // job; the decoder's error text is printed with the failure.
    ASSERT_EQ(DecodeOptions(c.options, kToday, &job, &info, &error), JobLineError::kNone) << error;
    EXPECT_EQ(Summary(job), c.summary);
    EXPECT_EQ(info.filter_description, c.description);
    EXPECT_EQ(info.notes, c.notes);
  }
}

// A date group with no start date and a size group without both bounds are rejected, each with its
// own error code.
TEST(JobLine, DecodeOptionsFailures) {
  struct Case {
    const char* options;
    JobLineError error;
  } cases[] = {
      {"s t=[]", JobLineError::kNoDate},
      {"s t=[_01.01.2020]", JobLineError::kNoDate},
      {"t=[", JobLineError::kNoDate},
      {"z=[100]", JobLineError::kInvalidSize},
      {"z=[100-]", JobLineError::kInvalidSize},
      {"z=[-100]", JobLineError::kInvalidSize},
      {"z=[", JobLineError::kInvalidSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    model::JobSettings job = FreshJob();
    // Both filter switches are turned on first, so the check below can see that the failing group
    // turned its own switch off.
    job.DateFilter = job.SizeFilter = true;
    OptionsInfo info;
    std::string error;
    EXPECT_EQ(DecodeOptions(c.options, kToday, &job, &info, &error), c.error);
    // The error text is a fixed prefix, ending in two blanks, followed by the whole options text
    // as given.
    const char* prefix = c.error == JobLineError::kNoDate ? "Skipped - No date given:  " : "Skipped - Invalid size on:  ";
    EXPECT_EQ(error, prefix + std::string(c.options));
    // The switch of the failing group is off; the mode was not reached.
    EXPECT_FALSE(c.error == JobLineError::kNoDate ? job.DateFilter : job.SizeFilter);
  }
}

// The "j" letter (see the "nrpqjx" case) only turns this switch on; options without it leave a
// switch that is already on as it was.
TEST(JobLine, CopySysHiddenIsOnlyTurnedOn) {
  model::JobSettings job = FreshJob();
  job.CopySysHidden = true;
  OptionsInfo info;
  std::string error;
  DecodeOptions("us", kToday, &job, &info, &error);
  EXPECT_TRUE(job.CopySysHidden);
}

// Options start at a "/" at the fourth character or later: in "ab/c" the slash is the third and is
// not read. Blanks around the options are trimmed. A "#" after the options starts a comment that
// is dropped, but only when there are options; "/#x" keeps "#x" as the options. A "y" asks before
// processing only among the letters before the first bracket group, not inside a group or after
// one.
TEST(JobLine, SplitOptions) {
  struct Case {
    const char* line;
    bool has_options;
    const char* paths;
    const char* options;
    bool ask;
  } cases[] = {
      {"C:\\A\\*.* > D:\\B /us", true, "C:\\A\\*.* > D:\\B", "us", false},
      {"C:\\A\\*.* > D:\\B   /  us  # nightly run ", true, "C:\\A\\*.* > D:\\B", "us", false},
      {"C:\\A\\*.* > D:\\B # no options, so no comment", false, "C:\\A\\*.* > D:\\B # no options, so no comment", "", false},
      {"C:\\A\\*.* > D:\\B /usy k=[x]", true, "C:\\A\\*.* > D:\\B", "usy k=[x]", true},
      {"C:\\A\\*.* > D:\\B /us k=[my]", true, "C:\\A\\*.* > D:\\B", "us k=[my]", false},
      {"C:\\A\\*.* > D:\\B /us t=[1.1.20] y", true, "C:\\A\\*.* > D:\\B", "us t=[1.1.20] y", false},
      {"ab/c > x", false, "ab/c > x", "", false},  // "/" at position 3
      {"abc/ y", true, "abc", "y", true},          // "/" at position 4
      {"C:\\A > D:\\B /#x", true, "C:\\A > D:\\B", "#x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string paths;
    std::string options;
    EXPECT_EQ(SplitOptions(c.line, &paths, &options), c.has_options);
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(AsksBeforeProcessing(options), c.ask);
  }
  // The question joins the paths, three blanks, the slash with the options, and three trailing
  // blanks.
  EXPECT_EQ(ProcessLineQuestion("C:\\A > D:\\B", "usy"), "Process line ?\r\n\r\nC:\\A > D:\\B   /usy   ");
}

// F is the source folder: the left side without its mask. At the end of the target, "===" appends
// F with its drive letter or server name followed by "(#)"; "==" appends F without the drive or
// server; "=" appends only F's last folder name.
TEST(JobLine, ExpandTargetShortcut) {
  struct Case {
    const char* paths;
    const char* expanded;
  } cases[] = {
      {"C:\\Work\\Docs\\*.* > D:\\Bk\\===", "C:\\Work\\Docs\\*.* > D:\\Bk\\C(#)\\Work\\Docs"},
      {"C:\\Work\\Docs\\*.* > D:\\Bk\\==", "C:\\Work\\Docs\\*.* > D:\\Bk\\Work\\Docs"},
      {"C:\\Work\\Docs\\*.* > D:\\Bk\\=", "C:\\Work\\Docs\\*.* > D:\\Bk\\Docs"},
      {"C:\\Work\\*.* > D:\\Bk\\===", "C:\\Work\\*.* > D:\\Bk\\C(#)\\Work"},
      {"c:\\Work\\*.*   >   D:\\Bk\\===", "c:\\Work\\*.*   >   D:\\Bk\\c(#)\\Work"},
      {"\\\\srv\\data\\docs\\*.* > D:\\Bk\\===", "\\\\srv\\data\\docs\\*.* > D:\\Bk\\srv(#)\\data\\docs"},
      {"\\\\srv\\data\\docs\\*.* > D:\\Bk\\==", "\\\\srv\\data\\docs\\*.* > D:\\Bk\\srv\\data\\docs"},
      {"\\\\srv\\data\\docs\\*.* > D:\\Bk\\=", "\\\\srv\\data\\docs\\*.* > D:\\Bk\\docs"},
      // A drive root as F leaves no trailing backslash.
      {"C:\\*.* > D:\\Bk\\===", "C:\\*.* > D:\\Bk\\C(#)"},
      {"C:\\*.* > D:\\Bk\\==", "C:\\*.* > D:\\Bk"},
      {"C:\\*.* > D:\\Bk\\=", "C:\\*.* > D:\\Bk"},
      // The backward form: F is the left-hand side there too.
      {"C:\\Work\\*.doc < D:\\Bk\\==", "C:\\Work\\*.doc < D:\\Bk\\Work"},
      // Only at the end; no arrow, no expansion.
      {"C:\\Work\\*.* > D:\\Bk\\==\\x", "C:\\Work\\*.* > D:\\Bk\\==\\x"},
      {"C:\\Work\\*.* D:\\Bk\\==", "C:\\Work\\*.* D:\\Bk\\=="},
      {"C:\\Work\\*.* > D:\\Bk===", "C:\\Work\\*.* > D:\\Bk==="},
  };
  // Expansion needs an arrow and a shortcut standing as the last folder after a backslash;
  // "\==\x", "Bk===" and a line without an arrow are returned unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths);
    EXPECT_EQ(ExpandTargetShortcut(c.paths), c.expanded);
  }
}

TEST(JobLine, DirectionOfPaths) {
  // The backward form moves the mask to the right-hand folder and swaps the sides. In
  // "C:\*.*<D:\", "\*.*" is appended to "D:\", giving the doubled backslash, and the left side
  // keeps only "C:".
  EXPECT_EQ(TurnBackwardForm("C:\\Work\\*.* < D:\\Backup"), "D:\\Backup\\*.* > C:\\Work");
  EXPECT_EQ(TurnBackwardForm("C:\\*.*<D:\\"), "D:\\\\*.* > C:");
  EXPECT_EQ(TurnBackwardForm("C:\\Work\\*.* > D:\\Backup"), "C:\\Work\\*.* > D:\\Backup");
  // A "<" standing before the fifth character is not taken as the backward arrow, so the line is
  // returned as it is.
  EXPECT_EQ(TurnBackwardForm("C:<D:\\x"), "C:<D:\\x");  // "<" before position 5
  EXPECT_EQ(ReverseDirection("C:\\A\\*.* > D:\\B"), "C:\\A\\*.* < D:\\B");
  // Only arrows from the fourth character on are swapped; "<=>" at the start stays as it is.
  EXPECT_EQ(ReverseDirection("<=>\\x<y>"), "<=>\\x>y<");  // from the fourth character on
  EXPECT_TRUE(HasForwardArrow("C:\\A > D:\\B"));
  // Here ">" is the third character, too early to count as the arrow.
  EXPECT_FALSE(HasForwardArrow("C:>\\A"));
  // A bare drive gains its root backslash; a longer path is returned unchanged.
  EXPECT_EQ(CompleteDriveRoot("E:"), "E:\\");
  EXPECT_EQ(CompleteDriveRoot("E:\\x"), "E:\\x");
}

// Whole job lines, through every step that needs no disk.
TEST(JobLine, DecodeJobLine) {
  // When the case expects success, source holds the three decoded fields joined by "|"; when it
  // expects a failure, it holds the exact error text.
  struct Case {
    const char* line;
    bool reverse;
    JobLineError error;
    const char* source;  // SourceDir | IncludeFileMasks | TargetDir, or the error text
    const char* summary;
    std::vector<std::string> notes;
  } cases[] = {
      {"C:\\Work\\*.* > D:\\Bk /us k=[*.tmp]", false, JobLineError::kNone, "C:\\Work|*.*|D:\\Bk",
       "mode=u sub k=*.tmp", {"# FILTERS: #excl.files=*.tmp"}},
      {"C:\\Work\\*.* < D:\\Backup /s", false, JobLineError::kNone, "D:\\Backup|*.*|C:\\Work", "mode=u sub", {}},
      {"C:\\Work > D:\\Bk /s # nightly", false, JobLineError::kNone, "C:\\|Work|D:\\Bk", "mode=u sub",
       {"#-WARNING: check mask(*.*): Work"}},
      {"D:\\Docs\\*.doc,*.pdf > E:\\", false, JobLineError::kNone, "D:\\Docs|*.doc,*.pdf|E:\\", "mode=u", {}},
      {"C:\\*.* > E: /c", false, JobLineError::kNone, "C:\\|*.*|E:\\", "mode=c", {}},
      {"C:\\Work\\*.* > D:\\Bk\\=== /m", false, JobLineError::kNone, "C:\\Work|*.*|D:\\Bk\\C(#)\\Work", "mode=m", {}},
      {"\\\\srv\\data\\docs\\*.* > D:\\Bk\\=== /u", false, JobLineError::kNone,
       "\\\\srv\\data\\docs|*.*|D:\\Bk\\srv(#)\\data\\docs", "mode=u", {}},
      // Reverse: every line but Erase runs the other way.
      {"C:\\A\\*.* > D:\\B /s", true, JobLineError::kNone, "D:\\B|*.*|C:\\A", "mode=u sub", {}},
      {"C:\\A\\*.* < D:\\B /s", true, JobLineError::kNone, "C:\\A|*.*|D:\\B", "mode=u sub", {}},
      {"C:\\Temp\\*.* > (nul) /e", true, JobLineError::kNone, "C:\\Temp|*.*|(nul)", "mode=e", {}},
      // Failures.
      {"C:\\>D:\\B", false, JobLineError::kInvalidLine, "Invalid batch line: \r\n\r\nC:\\>D:\\B\r\n\r\nSkip and continue ?",
       "mode=u sub", {}},
      {"Work\\*.* > D:\\B", false, JobLineError::kInvalidLine,
       "Invalid batch line: \r\n\r\nWork\\*.* > D:\\B\r\n\r\nSkip and continue ?", "mode=u sub", {}},
      {"C:\\A\\*.* > D:\\B /s z=[100]", false, JobLineError::kInvalidSize, "Skipped - Invalid size on:  s z=[100]",
       "mode=u sub", {}},
      {"C:\\A\\*.* > D:\\B /t=[_1.1.20] m", false, JobLineError::kNoDate, "Skipped - No date given:  t=[_1.1.20] m",
       "mode=u sub", {}},
      {"C:\\A\\*.* ? D:\\B /s > x", false, JobLineError::kNoArrow,
       "Skipped - Invalid batch line: \r\n\r\nC:\\A\\*.* ? D:\\B", "mode=u sub del=1", {}},
      {"C:\\A\\*.* > Backup /s", false, JobLineError::kInvalidPaths, "Invalid batch line paths  C:\\A\\*.* > Backup",
       "mode=u sub", {}},
      {"C:\\A\\*.* > (NUL) /e", false, JobLineError::kInvalidPaths, "Invalid batch line paths  C:\\A\\*.* > (NUL)",
       "mode=e", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    model::JobSettings job = FreshJob();
    JobLine out;
    std::string error;
    // A wrong code stops the case at once; the decoder's error text is printed with the failure.
    ASSERT_EQ(DecodeJobLine(c.line, c.reverse, kToday, &job, &out, &error), c.error) << error;
    if (c.error == JobLineError::kNone) {
      EXPECT_EQ(job.SourceDir + "|" + job.IncludeFileMasks + "|" + job.TargetDir, c.source);
      // A target shortcut is expanded into TargetDir itself, so this switch stays off after
      // decoding.
      EXPECT_FALSE(job.IncludeSourcePath);
    } else {
      EXPECT_EQ(error, c.source);
    }
    // The summary is compared in failure cases too, fixing what the job holds after the failing
    // step. In the kNoArrow case, the "x" in "s > x" was decoded as "del=1".
    EXPECT_EQ(Summary(job), c.summary);
    EXPECT_EQ(out.notes, c.notes);
  }
}

// The line the builder writes for a job decodes back into the same job.
TEST(JobLine, ReadsBackWhatTheBuilderWrites) {
  // One session serves every case: the builder needs it, and none of these jobs is expected to add
  // to-do entries.
  testing::TestSession t;
  const std::string left = "C:\\Work\\Docs";
  const std::string right = "E:\\Backup";
  struct Case {
    const char* name;
    void (*set)(model::JobSettings&);
  } cases[] = {
      {"update", [](model::JobSettings& j) { j.Mode = 'u'; }},
      {"mirror, new files, moves", [](model::JobSettings& j) { j.Mode = 'm'; j.NewFilesOnly = true; j.DelSource = 1; }},
      {"copy all, shred, folders", [](model::JobSettings& j) { j.Mode = 'c'; j.DelSource = 2; j.ExistingDirsOnly = true; }},
      {"sync", [](model::JobSettings& j) { j.Mode = 'U'; j.Bidirectional = true; j.ExistingFilesOnly = true; }},
      {"dated", [](model::JobSettings& j) { j.Mode = 'd'; j.DirDateNameFormat = 4; j.NewDirsOnly = true; }},
      {"restore, hidden", [](model::JobSettings& j) { j.Mode = 'o'; j.CopySysHidden = true; }},
      {"versions beside", [](model::JobSettings& j) { j.KeepOldVersion = true; j.VersionMarker = '3'; }},
      {"versions apart", [](model::JobSettings& j) { j.KeepInNewDir = true; }},
      {"no subfolders", [](model::JobSettings& j) { j.IncludeSubdirs = false; }},
      {"filters",
       [](model::JobSettings& j) {
         j.DateFilter = true;
         j.DateFrom = "01.02.2023";
         j.DateTo = "31.12.2023";
         j.SizeFilter = true;
         j.SizeFromKB = "5";
         j.SizeToKB = "900";
         j.ExcludeFileMasks = "*.TMP,~*";
         j.IncludeDirMasks = "MY PICTURES";
         j.ExcludeDirMasks = "CACHE*";
       }},
      {"masks", [](model::JobSettings& j) { j.IncludeFileMasks = "*.doc,*.pdf"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::JobSettings job = FreshJob();
    c.set(job);
    // Subst is false here, so the builder writes the folders as they are rather than as target
    // shortcuts.
    preview::BatchLineSource source{left, right, false, false};
    const std::string line = preview::BuildBatchLine(t.session, job, &source);

    model::JobSettings read = FreshJob();
    JobLine out;
    std::string error;
    // PrepareLine is applied first, as it would be to a line read from a batch file; the built
    // line is printed if decoding fails.
    ASSERT_EQ(DecodeJobLine(PrepareLine(line), false, kToday, &read, &out, &error), JobLineError::kNone) << line;
    // Comparing summaries checks every switch, mode, marker, deletion value, date format and
    // filter group in one step.
    EXPECT_EQ(Summary(read), Summary(job)) << line;
    EXPECT_EQ(read.SourceDir, left);
    // Erase jobs carry "(nul)" as their target, so for mode 'e' that value, not the right folder,
    // is expected.
    EXPECT_EQ(read.TargetDir, job.Mode == 'e' ? "(nul)" : right);
    EXPECT_EQ(read.IncludeFileMasks, job.IncludeFileMasks);
  }

  // Erase writes "(nul)" as its target; the source path layout becomes "\===".
  model::JobSettings erase = FreshJob();
  erase.Mode = 'e';
  preview::BatchLineSource source{left, right, false, false};
  model::JobSettings read = FreshJob();
  JobLine out;
  std::string error;
  ASSERT_EQ(DecodeJobLine(preview::BuildBatchLine(t.session, erase, &source), false, kToday, &read, &out, &error),
            JobLineError::kNone);
  EXPECT_EQ(read.Mode, 'e');
  EXPECT_EQ(read.TargetDir, "(nul)");

  model::JobSettings with_path = FreshJob();
  // With this switch on, the builder writes a "\===" shortcut after the target. Decoding expands
  // it into the target path the sys helper forms, and leaves the switch off.
  with_path.IncludeSourcePath = true;
  ASSERT_EQ(DecodeJobLine(preview::BuildBatchLine(t.session, with_path, &source), false, kToday, &read, &out, &error),
            JobLineError::kNone);
  EXPECT_EQ(read.TargetDir, sys::TargetWithSourcePath(left, right));
  EXPECT_FALSE(read.IncludeSourcePath);
}

// A folder whose name the job line would read as another folder (it holds an
// arrow mark, a bar or a replaced code, ends in a blank, or ends like a
// target shortcut) never becomes a job line: the builder writes the line as
// a comment and warns. Every other name reads back exactly.
TEST(JobLine, BuilderNeverWritesALineThatReadsAnotherFolder) {
  // Each case is one pair of folders. Unfit is null when the line should read back exactly;
  // otherwise it names the folder the warning must cite.
  struct Case {
    const char* left;
    const char* right;
    bool subst;         // Substitute Special dirs: target shortcuts
    bool with_path;     // Include Source Path: "\===" after the target
    const char* unfit;  // the folder warned about; null when the line fits
  } cases[] = {
      {"C:\\dot.", "D:\\-dash", false, false, nullptr},
      {"C:\\ lead", "D:\\two  blanks", false, false, nullptr},
      {"C:\\Work\\Docs.", "E:\\Bak\\Docs.", true, false, nullptr},  // written with "\="
      {"C:\\Work\\Docs", "E:\\Bak", false, true, nullptr},
      {"C:\\a > b", "D:\\Bak", false, false, "C:\\a > b"},
      {"C:\\a >> b", "D:\\Bak", false, false, "C:\\a >> b"},
      {"C:\\Work", "D:\\a < b", false, false, "D:\\a < b"},
      {"C:\\Work", "D:\\Bak ", false, false, "D:\\Bak "},
      {"C:\\Docs ", "E:\\Bak\\Docs ", true, false, "C:\\Docs "},
      {"C:\\Work\\Docs ", "E:\\Bak", false, true, "C:\\Work\\Docs "},
      {"C:\\Work", "E:\\Bak\\=", false, false, "E:\\Bak\\="},
      {"C:\\x|y|", "D:\\Bak", false, false, "C:\\x|y|"},
      {"C:\\Work", "D:\\50%:off", false, false, "D:\\50%:off"},
      {"C:\\%user%", "D:\\Bak", false, false, "C:\\%user%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " | " + c.right);
    // A new session for each case, so the to-do list is empty at its start and one warning can be
    // counted exactly.
    testing::TestSession t;
    // The special folders the shortcuts look at lie in the test's own folder.
    const testing::ScopedEnv home("HOME", t.dir.Posix("home"));
    const testing::ScopedEnv config("XDG_CONFIG_HOME", t.dir.Posix("config"));
    model::JobSettings job = FreshJob();
    job.IncludeSourcePath = c.with_path;
    preview::BatchLineSource source{c.left, c.right, c.subst, false};
    const std::string line = preview::BuildBatchLine(t.session, job, &source);
    if (c.subst && c.unfit == nullptr) {
      // With subst on, the builder has replaced the target by its "\=" shortcut, written with two
      // blanks on each side of the target.
      EXPECT_NE(line.find(" >  E:\\Bak\\=  /"), std::string::npos) << line;
    }
    // An unfit line is written commented out with "# ", and the to-do list holds exactly one
    // entry: the warning text followed by the folder.
    if (c.unfit != nullptr) {
      EXPECT_EQ(line.substr(0, 2), "# ");
      ASSERT_EQ(t.session.todo.size(), 1u);
      EXPECT_EQ(t.session.todo[0].Text, std::string(preview::kUnfitFolderWarning) + c.unfit);
      continue;
    }
    EXPECT_TRUE(t.session.todo.empty());
    model::JobSettings read = FreshJob();
    JobLine out;
    std::string error;
    // A fitting line must decode without error and give back the exact folders, including leading,
    // doubled or trailing dots, dashes and blanks.
    ASSERT_EQ(DecodeJobLine(PrepareLine(line), false, kToday, &read, &out, &error), JobLineError::kNone) << line;
    EXPECT_EQ(read.SourceDir, c.left) << line;
    EXPECT_EQ(read.TargetDir, c.with_path ? sys::TargetWithSourcePath(c.left, c.right) : c.right) << line;
  }
}

}  // namespace
}  // namespace korvu::batch
