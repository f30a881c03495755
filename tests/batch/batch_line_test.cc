/*
 * Exercises the pure text steps that turn one raw batch line into a job: PrepareLine trims it and
 * widens tabs, ClassifyLine sorts it into a LineKind, and the replace, swap, program-drive,
 * path-variable, drive-name and defined-drive steps rewrite it. Notes and questions meant for the
 * to-do list and message boxes are compared as whole strings. SkipSegment walks a list of lines to
 * find where a skipped segment stops, and the steps that can grow a line return false instead of
 * building one past the length limit. PosixJobLineToDriveForm maps POSIX folders to drive form
 * through a DriveMap.
 */
#include "batch/batch_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace korvu::batch {
namespace {

// Blanks around a line are dropped and each inner tab becomes three spaces; a line of fewer than
// three characters is kEmpty, counted in characters, so two umlauts of four bytes stay short.
TEST(BatchLine, PrepareAndClassify) {
  struct Case {
    const char* raw;
    const char* prepared;
    LineKind kind;
  } cases[] = {
      {"  <=> reverse from here", "<=> reverse from here", LineKind::kReverse},
      {"## stop", "## stop", LineKind::kStop},
      {"#' a note", "#' a note", LineKind::kNote},
      {"#'? Weekly jobs", "#'? Weekly jobs", LineKind::kSegmentStart},
      {"#'?", "#'?", LineKind::kSegmentStart},
      {"#'?. end", "#'?. end", LineKind::kSegmentEnd},
      {"# comment", "# comment", LineKind::kComment},
      {"\t#\tx ", "#   x", LineKind::kComment},
      {"ab", "ab", LineKind::kEmpty},
      {" \t ", "", LineKind::kEmpty},
      {"äö", "äö", LineKind::kEmpty},  // counted in characters
      {"$old=>new", "$old=>new", LineKind::kReplaceDefinition},
      {"$a<>b=>c", "$a<>b=>c", LineKind::kReplaceDefinition},  // replace is tested first
      {"$first<>second", "$first<>second", LineKind::kSwapDefinition},
      {"$?=E", "$?=E", LineKind::kConditionalDriveDefinition},
      {"?=k path=[Backup]", "?=k path=[Backup]", LineKind::kDriveDefinition},
      {"$nothing", "$nothing", LineKind::kJob},
      {"C:\\A\\*.*\t>\tD:\\B /u # x#y", "C:\\A\\*.*   >   D:\\B /u # x#y", LineKind::kJob},
      {"=>$x", "=>$x", LineKind::kJob},
  };
  // A $ line with neither => nor <> falls through to kJob, and so does a line that holds => but
  // does not start with $.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const std::string prepared = PrepareLine(c.raw);
    EXPECT_EQ(prepared, c.prepared);
    EXPECT_EQ(ClassifyLine(prepared), c.kind);
  }
  // The line is all # and would otherwise be a comment, so the length check comes before the
  // comment check: kMaxLineBytes + 1 bytes give kTooLong.
  const std::string huge(kMaxLineBytes + 1, '#');
  EXPECT_EQ(ClassifyLine(huge), LineKind::kTooLong);
  // The note gives the full byte count, 103 for the drive prefix and 100 x's, but shows only the
  // first 80 characters, 3 of prefix and 77 x's, then " ...".
  EXPECT_EQ(TooLongLineNote("C:\\" + std::string(100, 'x')),
            "#-SKIPPED: Batch line too long (103 bytes): C:\\" + std::string(77, 'x') + " ...");
}

TEST(BatchLine, ControlNotes) {
  EXPECT_EQ(ReverseNote("<=>"), "# REVERSE: <=>");
  EXPECT_EQ(StopNote("## end"), "# BATCH ENDED: ## end");
  // The question keeps what follows "#'?", its leading blank included, after two CR LF.
  EXPECT_EQ(SegmentQuestion("#'? Weekly"), "Process SEGMENT ?\r\n\r\n Weekly");
  EXPECT_EQ(NoSegmentClosingNote("#'? Weekly"), "#-WARNING: no segment closing . #'? Weekly");
}

TEST(BatchLine, SkipSegment) {
  const std::vector<std::string> lines = {
      "#'? One",         // 0
      "C:\\a > D:\\b",  // 1
      "  #'?. end one",  // 2
      "#'? Two",         // 3
      "C:\\c > D:\\d",  // 4
      "#'? Three",       // 5: starts before Two was closed
      "#'?.",            // 6
      "C:\\e > D:\\f",  // 7
  };
  struct Case {
    size_t start;
    size_t index;
    bool closed;
  } cases[] = {
      {0, 1, true},   // the end line (2) is read next
      {3, 4, false},  // the next start (5) is read next, with the warning
      {5, 5, true},   // the end line directly follows
      {6, 7, false},  // no end line up to the end of the list
  };
  // index is the last line skipped: the line before an end line, so the end is read next; the line
  // before the next segment start, with closed false; or the list's last line when no end comes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const SegmentSkip skip = SkipSegment(lines, c.start);
    EXPECT_EQ(skip.index, c.index);
    EXPECT_EQ(skip.closed, c.closed);
  }
  // A start on the list's last line skips nothing, and index stays at the start.
  EXPECT_EQ(SkipSegment({"#'? last"}, 0).index, 0u);
}

TEST(BatchLine, ReplaceAndSwapDefinitions) {
  LineDefinitions defs;
  std::string note;
  // A replace definition needs a leading $ and a =>; a <> line, or one without the $, is refused.
  EXPECT_FALSE(TakeReplaceDefinition("$a<>b", &defs, &note));
  EXPECT_FALSE(TakeReplaceDefinition("C:\\a=>b", &defs, &note));

  // The leading blank of the replacement is kept, the comment and the
  // trailing blanks go.
  ASSERT_TRUE(TakeReplaceDefinition("$OLD=> NEW   # comment", &defs, &note));
  // The note numbers each pair and shows both sides around " => "; only two pairs are held, so a
  // third is accepted but gives an empty note and changes neither pair.
  EXPECT_EQ(note, "# REPLACE1: OLD =>  NEW");
  ASSERT_TRUE(TakeReplaceDefinition("$ D:\\Bk =>E:\\Save  ", &defs, &note));
  EXPECT_EQ(note, "# REPLACE2:  D:\\Bk  => E:\\Save");
  ASSERT_TRUE(TakeReplaceDefinition("$x=>y", &defs, &note));  // a third one is ignored
  EXPECT_EQ(note, "");
  EXPECT_EQ(defs.replace1.first, "OLD");
  EXPECT_EQ(defs.replace1.second, " NEW");
  EXPECT_EQ(defs.replace2.first, " D:\\Bk ");

  std::string line = "C:\\old\\*.* > D:\\Bk /s Old";
  // Matching ignores case, so both old and Old become " NEW", and the second pair takes the blanks
  // around D:\Bk with it, giving ">E:\Save/s".
  ASSERT_TRUE(ApplyReplacePairs(&line, defs));
  EXPECT_EQ(line, "C:\\ NEW\\*.* >E:\\Save/s  NEW");

  ASSERT_TRUE(TakeSwapDefinition("$C:<>D: # swap drives", &defs, &note));
  // The note shows both sides of the swap around " <> ", without the comment.
  EXPECT_EQ(note, "# SWAP: C: <> D:");
  ASSERT_TRUE(TakeSwapDefinition("$c:\\A<>d:\\B", &defs, &note));  // a later one replaces it
  EXPECT_EQ(note, "# SWAP: c:\\A <> d:\\B");
  line = "C:\\a\\*.* > D:\\b /m";
  // Each side is exchanged for the other, matched without case and written as defined, so C:\a
  // becomes d:\B and D:\b becomes c:\A.
  ASSERT_TRUE(ApplySwapPair(&line, defs));
  EXPECT_EQ(line, "d:\\B\\*.* > c:\\A /m");

  // DefinitionValue cuts at the first #, then drops trailing blanks but keeps leading ones; a lone
  // # leaves nothing.
  EXPECT_EQ(DefinitionValue("  x # y #z  "), "  x");
  EXPECT_EQ(DefinitionValue("#"), "");
}

TEST(BatchLine, ProgramDriveAndVariables) {
  // A drive letter gives its two-character drive, a UNC path its server and share, or just the
  // server when no share follows, and a relative path gives nothing.
  EXPECT_EQ(ProgramDrive("E:\\Tools\\Korvu"), "E:");
  EXPECT_EQ(ProgramDrive("\\\\nas\\apps\\korvu"), "\\\\nas\\apps");
  EXPECT_EQ(ProgramDrive("\\\\nas"), "\\\\nas");
  EXPECT_EQ(ProgramDrive("relative"), "");

  std::string line = "%:\\Data\\*.* > %:\\Bk";
  // Each %: becomes the program drive, both sides of the arrow alike.
  ASSERT_TRUE(ReplaceProgramDrive(&line, "E:"));
  EXPECT_EQ(line, "E:\\Data\\*.* > E:\\Bk");

  // A value of "?" leaves its variable as written; names match only in lower case, so %MYDOCS%
  // stays, while every %mydocs% is replaced.
  PathVariables vars;
  vars.mydocs = "C:\\home\\ann\\Documents";
  vars.user = "C:\\home\\ann";
  vars.progfiles = "?";  // not found: left as written
  vars.computername = "PC1";
  vars.backup = "E:\\Backup";
  line = "%mydocs%\\*.* > %backup%\\%computername%\\== /s f=[%user%] %progfiles% %MYDOCS% %mydocs%";
  ASSERT_TRUE(ReplacePathVariables(&line, vars));
  EXPECT_EQ(line,
            "C:\\home\\ann\\Documents\\*.* > E:\\Backup\\PC1\\== /s f=[C:\\home\\ann] %progfiles% "
            "%MYDOCS% C:\\home\\ann\\Documents");
}

TEST(BatchLine, ComputerNameVariable) {
  struct Case {
    const char* name;
    const char* after;
  } cases[] = {
      {"PC1", "E:\\Bk\\PC1-x"},
      {"", "E:\\Bk\\-x"},  // no name: the variable becomes nothing
      {"?", "E:\\Bk\\%computername%-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathVariables vars;
    vars.computername = c.name;
    // Every case starts from the same line, so only the computer name differs.
    std::string line = "E:\\Bk\\%computername%-x";
    ASSERT_TRUE(ReplacePathVariables(&line, vars));
    EXPECT_EQ(line, c.after);
  }
}

TEST(BatchLine, DriveNames) {
  // Entries are NAME=letter; a name between bars is matched without case, so |stick| finds STICK,
  // and the entry without a name does not match ||.
  const std::vector<std::string> table = {"SYSTEM=C", "BACKUP DISK=E", "=F", "STICK=G"};
  struct Case {
    const char* line;
    DriveNameResult result;
    const char* after;  // the line, or the note for kNotFound
  } cases[] = {
      {"C:\\a\\*.* > |BACKUP DISK|\\Daily /u", DriveNameResult::kOk, "C:\\a\\*.* > E:\\Daily /u"},
      {"|stick|\\*.* > |Backup Disk|\\x  /u k=[|STICK|]", DriveNameResult::kOk, "G:\\*.* > E:\\x  /u k=[G:]"},
      {"?=|backup disk|", DriveNameResult::kOk, "?=E:"},
      {"C:\\a > |NOPE|\\x", DriveNameResult::kNotFound, "#-SKIPPED: DRIVE NOT FOUND |NOPE|"},
      {"C:\\a > ||\\x", DriveNameResult::kNotFound, "#-SKIPPED: DRIVE NOT FOUND ||"},
      {"C:\\a > |STICK", DriveNameResult::kNotFound, "#-SKIPPED: DRIVE NOT FOUND ||"},
      {"C:\\a > |STICK|\\x | y", DriveNameResult::kNotFound, "#-SKIPPED: DRIVE NOT FOUND ||"},
      {"C:\\a > D:\\x", DriveNameResult::kOk, "C:\\a > D:\\x"},
  };
  // A name missing from the table, an unclosed bar, or a stray bar after a match all give
  // kNotFound; the note names the unknown text, or shows || when no closed name was left to take.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    std::string note;
    EXPECT_EQ(ReplaceDriveNames(&line, table, &note), c.result);
    EXPECT_EQ(c.result == DriveNameResult::kNotFound ? note : line, c.after);
  }
}

TEST(BatchLine, DriveDefinitions) {
  struct Case {
    const char* line;
    bool network;
    const char* root;
    const char* defined;
  } cases[] = {
      {"?=k", false, "k:\\", "k:"},
      {"?=E # backup disk", false, "E:\\", "E:"},
      {"?=k path=[Backup]", false, "k:\\", "k:\\Backup"},
      {"?=k path=[My Backup] # x", false, "k:\\", "k:\\My Backup"},
      {"?=\\\\server\\share", true, "\\\\server\\share\\", "\\\\server\\share"},
      {"?=\\\\server\\share\\ # nas", true, "\\\\server\\share\\", "\\\\server\\share"},
      {"?=\\\\server\\share /x", true, "\\\\server\\share\\", "\\\\server\\share"},
  };
  // A bare letter keeps its case and gets ":\" as its root; path=[...] is added to the defined
  // drive but not to the root; a UNC share keeps one trailing backslash in the root and none in
  // the defined form; comments and options after the value are dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const DriveDefinition def = ParseDriveDefinition(c.line);
    EXPECT_EQ(def.network, c.network);
    EXPECT_EQ(def.root, c.root);
    EXPECT_EQ(DefinedDrive(def), c.defined);
  }
  // The note upper-cases the whole defined path and adds the label after three blanks.
  EXPECT_EQ(DefinedDriveNote("k:\\Backup", "[DATA]"), "#' DEFINED DRIVE ?=K:\\BACKUP   [DATA]");
  EXPECT_EQ(DriveNotReadyNote("k:\\"), "#-SKIPPED: Defined drive not ready: ?=k:\\  ");
  EXPECT_EQ(DriveNotReadyQuestion("k:\\"), "#-SKIPPED: Defined drive not ready: ?=k:\\  \r\n\r\nSkip and continue ?");
  EXPECT_EQ(AlreadyDefinedNote("$?=E"), "# SKIPPED- Drive already defined: $?=E");
  // A $?= line counts as a conditional definition and not as a plain one.
  EXPECT_TRUE(IsConditionalDriveDefinition("$?=E"));
  EXPECT_FALSE(IsDriveDefinition("$?=E"));
}

TEST(BatchLine, DefinedDriveCode) {
  struct Case {
    const char* defined;
    const char* line;
    const char* after;
  } cases[] = {
      {"k", "?:\\Data\\*.* > D:\\Bk", "k:\\Data\\*.* > D:\\Bk"},
      {"k:", "?:\\Data\\*.* > ?:\\Bk", "k:\\Data\\*.* > k:\\Bk"},
      {"k:\\Backup", "C:\\x\\*.* > ?:\\x", "C:\\x\\*.* > k:\\Backup\\x"},
      {"\\\\nas\\docs", "C:\\x\\*.* > ?:\\x", "C:\\x\\*.* > \\\\nas\\docs\\x"},
  };
  // Every ?: becomes the defined drive: a bare letter gets its colon, and a drive with a path or a
  // UNC share puts that path in place, so ?:\x with k:\Backup gives k:\Backup\x.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    EXPECT_TRUE(HasDefinedDriveCode(line));
    ASSERT_TRUE(ReplaceDefinedDrive(&line, c.defined));
    EXPECT_EQ(line, c.after);
  }
}

TEST(BatchLine, ValidJobLine) {
  struct Case {
    const char* line;
    bool valid;
  } cases[] = {
      {"C:\\A\\*.* > D:\\B", true},  {"C:\\A\\*.* < D:\\B", true}, {"\\\\srv\\a\\*.* > D:\\B", true},
      {"?:\\A\\*.* > D:\\B", true},  {"C:\\>D:\\B", false},        {"C:\\A\\*.* D:\\B", false},
      {"CC:\\A > D:\\B", false},      {"C:/A > D:\\B", false},      {"\\srv\\a > D:\\B", false},
  };
  // A source may begin with one letter and ":\", with "?:\" or with a "\\" share; a missing arrow,
  // a doubled letter, a forward slash, a single leading backslash and "C:\>D:\B" are all refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsValidJobLine(c.line), c.valid);
  }
  EXPECT_EQ(InvalidLineQuestion("x"), "Invalid batch line: \r\n\r\nx\r\n\r\nSkip and continue ?");
}

// A text that the steps grow is refused, not built, when it would pass the
// line limit: two replacements could otherwise square a line's length.
TEST(BatchLine, GrowthIsBounded) {
  LineDefinitions defs;
  std::string note;
  ASSERT_TRUE(TakeReplaceDefinition("$a=>" + std::string(200, 'a'), &defs, &note));
  ASSERT_TRUE(TakeReplaceDefinition("$a=>" + std::string(200, 'a'), &defs, &note));
  // The fifty a's would grow to 10,000 bytes under the first pair and to 2,000,000 under the
  // second, so the call returns false and leaves the line as it was.
  std::string line = "C:\\" + std::string(50, 'a') + " > D:\\";
  const std::string before = line;
  EXPECT_FALSE(ApplyReplacePairs(&line, defs));
  EXPECT_EQ(line, before);

  // Swapping a for 400 b's would turn the fifty a's into 20,000 bytes and is refused as well.
  defs.swap = {"a", std::string(400, 'b')};
  EXPECT_FALSE(ApplySwapPair(&line, defs));
  std::string codes;
  // 1000 codes of two bytes: a 100-character drive would make them 101,000 bytes and is refused,
  // while a single letter turns each ?: into k: and keeps all 2000 bytes.
  for (int i = 0; i < 1000; ++i) codes += "?:";
  EXPECT_FALSE(ReplaceDefinedDrive(&codes, std::string(100, 'k')));
  EXPECT_TRUE(ReplaceDefinedDrive(&codes, "k"));
  EXPECT_EQ(codes.size(), 2000u);
}

}  // namespace
}  // namespace korvu::batch

namespace korvu::batch {
namespace {

// Folders written the POSIX way become drive form through the drive map,
// by the longest mapped folder; masks, shortcuts and options stay.
TEST(BatchLine, PosixFoldersInDriveForm) {
  // HOME sets what ~ expands to, and a POSIX folder outside the drive map is written under C: with
  // its folders unchanged, as /home/ann shows.
  testing::ScopedEnv home("HOME", "/home/ann");
  sys::DriveMap drives;
  // F's folder lies inside E's, so a path under /media/ann/USB/inner must take F, the longer
  // match.
  drives.Set('E', "/media/ann/USB");
  drives.Set('F', "/media/ann/USB/inner");
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"/home/ann/Documents/*.* > /media/ann/USB/Backup /us",
       "C:\\home\\ann\\Documents\\*.* > E:\\Backup /us"},
      {"~/Documents/*.doc,*.pdf > ~/Backup", "C:\\home\\ann\\Documents\\*.doc,*.pdf > C:\\home\\ann\\Backup"},
      {"~/Documents >   /media/ann/USB/inner/x  /m t=[01.01.2024_02.01.2024]",
       "C:\\home\\ann\\Documents > F:\\x /m t=[01.01.2024_02.01.2024]"},
      {"/*.* > /media/ann/USB /u", "C:\\*.* > E:\\ /u"},
      {"~/a/../b/*.* > /media/ann/USB/Bk/=== /u", "C:\\home\\ann\\b\\*.* > E:\\Bk\\=== /u"},
      {"~/Work/*.* > E:\\Backup /us", "C:\\home\\ann\\Work\\*.* > E:\\Backup /us"},
      {"C:\\Work\\*.* > ~/Backup /us", "C:\\Work\\*.* > C:\\home\\ann\\Backup /us"},
      {"C:\\Work\\*.doc < /media/ann/USB/Bk", "C:\\Work\\*.doc < E:\\Bk"},
      {"C:\\Work\\*.* > /u", "C:\\Work\\*.* > /u"},
      {"C:\\Work\\*.* > /backup /u", "C:\\Work\\*.* > /backup /u"},
      {"C:\\Work\\*.* > E:\\Backup /us", "C:\\Work\\*.* > E:\\Backup /us"},
      {"~user/x > ~/y", "~user/x > C:\\home\\ann\\y"},
      {"no arrow here /u", "no arrow here /u"},
  };
  // Converted sides resolve .. steps, the mapped root itself becomes "E:\", and the extra blanks
  // in the third line go; lines without an arrow, ~user forms, and the targets "/u" and "/backup"
  // come back unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(PosixJobLineToDriveForm(c.line, drives), c.expected);
  }
}

}  // namespace
}  // namespace korvu::batch
