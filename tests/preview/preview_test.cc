// Previews of small trees, compared line by line (text and state) with the
// whole expected to-do list.
#include "preview/preview.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "preview/preview_support.h"
#include "support/faulty_fs.h"
#include "app/busy.h"
#include "sys/locale_format.h"
#include "sys/utf.h"

namespace korvu::preview {
namespace {

using Lines = std::vector<std::string>;
using JobSetup = std::function<void(model::JobSettings&)>;

// One named job variant of a table. setup changes the job (null keeps the Sandbox defaults), and
// expected is the whole list as Sandbox::List gives it. answers are queued for the host's question
// boxes in order.
struct Case {
  const char* name;
  JobSetup setup;
  Lines expected;
  std::vector<app::Answer> answers = {};
};

// Runs each case on a fresh session over the same tree.
template <typename MakeTree>
void RunCases(const std::vector<Case>& cases, MakeTree make_tree) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Sandbox per case, so no file, list line, answer or setting carries over from the
    // case before.
    Sandbox f;
    make_tree(f);
    // Answers are queued before setup and the preview, so they are in place when the first box
    // asks.
    for (app::Answer a : c.answers) f.t.host.answers.push_back(a);
    if (c.setup) c.setup(f.job());
    EXPECT_EQ(f.Preview(), c.expected);
    // A case whose preview asks, such as an erase, has to bring its answers in the answers list.
    EXPECT_EQ(f.t.host.unexpected_questions, 0);
  }
}

// --- Modes ------------------------------------------------------------------

void ModeTree(Sandbox& f) {
  // Each file checks one comparison. new.txt has no target; the target of newer.txt is 6 s older,
  // that of same.txt 4 s older and that of older.txt 10 s newer. sized.txt differs only in size,
  // and extra.txt, old and gone exist only at the target.
  f.Make({
      {"src/new.txt", 1},
      {"src/newer.txt", 2},
      {"src/same.txt", 3},
      {"src/older.txt", 4},
      {"src/sized.txt", 5},
      {"src/sub/f.txt", 7},
      {"src/empty/"},
      {"trg/newer.txt", 2, kT - 6},
      {"trg/same.txt", 3, kT - 4},
      {"trg/older.txt", 4, kT + 10},
      {"trg/sized.txt", 6},
      {"trg/extra.txt", 8},
      {"trg/old/x.txt", 9},
      {"trg/gone/"},
  });
}

TEST(PreviewModes, EveryModeOnOneTree) {
  // In update, newer.txt (target 6 s older) is refreshed, while same.txt (4 s) and older.txt
  // (target newer) are left alone. sized.txt gets a warning and state 0, and target-only entries
  // give no line.
  const Lines update_forward = {
      "0 # == HEADER",
      "1 =[{S}\t >> {T}",
      "1 +-new.txt\t >> ",
      "1 + newer.txt\t >> newer.txt",
      "0 #-VVV WARNING: size difference, same date: sized.txt",
      "0 +^sized.txt\t >> sized.txt",
      "1 =[{S}\\empty\t >> {T}\\empty",
      "0 [-{S}\\empty\t >> {T}\\empty",
      "1 =[{S}\\sub\t >> {T}\\sub",
      "1 [-{S}\\sub\t >> {T}\\sub",
      "1 +-f.txt\t >> ",
  };
  // The two-way sync gives the update's lines, then a reverse header and a walk back from target
  // to source. That walk brings extra.txt, the newer target older.txt and the target-only folders.
  Lines sync = update_forward;
  for (const char* line : {
           "0 # == <<<<<<<<<<< - {T}\t >  {S}",
           "1 =|{T}\t >> {S}",
           "1 +-extra.txt\t >>>",
           "1 + older.txt\t >>>older.txt",
           "1 =|{T}\\gone\t >> {S}\\gone",
           "0 [-{T}\\gone\t >>>{S}\\gone",
           "1 =|{T}\\old\t >> {S}\\old",
           "1 [-{T}\\old\t >>>{S}\\old",
           "1 +-x.txt\t >>>",
       }) {
    sync.push_back(line);
  }
  // The dated folder is the name the batch run sets below, in brackets under the target folder.
  const std::string d = "{T}\\[2023-11-14]";
  const std::vector<Case> cases = {
      {"u", nullptr, update_forward},
      {"U", [](model::JobSettings& j) { model::SelectMode(j, 'U'); }, sync},
      {"m",
       [](model::JobSettings& j) { model::SelectMode(j, 'm'); },
       {
           "0 # == HEADER",
           "0 #-WARNING: MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES!",
           "1 =[{S}\t >> {T}",
           "1 *_## delete target file\t >> extra.txt",
           "1 $_## delete target DIRECTORY\t >> {T}\\gone",
           "0 #-VVV WARNING: Delete surplus DIR not empty: {T}\\old",
           "1 $_## delete target DIRECTORY\t >> {T}\\old",
           "1 +-new.txt\t >> ",
           "1 + newer.txt\t >> newer.txt",
           "1 +*older.txt\t >> older.txt",
           "1 +^sized.txt\t >> sized.txt",
           "1 =[{S}\\empty\t >> {T}\\empty",
           "1 [-{S}\\empty\t >> {T}\\empty",
           "1 =[{S}\\sub\t >> {T}\\sub",
           "1 [-{S}\\sub\t >> {T}\\sub",
           "1 +-f.txt\t >> ",
       }},
      {"c",
       [](model::JobSettings& j) { model::SelectMode(j, 'c'); },
       {
           "0 # == HEADER",
           "1 =[{S}\t >> {T}",
           "1 +-new.txt\t >> ",
           "1 + newer.txt\t >> newer.txt",
           "1 +*older.txt\t >> older.txt",
           "1 +=same.txt\t >> same.txt",
           "1 +=sized.txt\t >> sized.txt",
           "1 =[{S}\\empty\t >> {T}\\empty",
           "0 [-{S}\\empty\t >> {T}\\empty",
           "1 =[{S}\\sub\t >> {T}\\sub",
           "1 [-{S}\\sub\t >> {T}\\sub",
           "1 +-f.txt\t >> ",
       }},
      {"e",
       [](model::JobSettings& j) { model::SelectMode(j, 'e'); },
       {
           "0 # == HEADER",
           "1 =[{S}\t >> {T}",
           "1 *!##-erase SOURCE file\t >> {S}\\new.txt",
           "1 *!##-erase SOURCE file\t >> {S}\\newer.txt",
           "1 *!##-erase SOURCE file\t >> {S}\\older.txt",
           "1 *!##-erase SOURCE file\t >> {S}\\same.txt",
           "1 *!##-erase SOURCE file\t >> {S}\\sized.txt",
           "1 =[{S}\\sub\t >> {T}\\sub",
           "1 *!##-erase SOURCE file\t >> {S}\\sub\\f.txt",
       },
       {app::Answer::kOk}},
      {"e shred",
       [](model::JobSettings& j) {
         model::SelectMode(j, 'e');
         // DelSource 2 shreds instead of erasing; the line reads SHRED. One level and the mask
         // new.txt leave a single line.
         j.DelSource = 2;
         j.IncludeSubdirs = false;
         j.IncludeFileMasks = "new.txt";
       },
       {
           "0 # == HEADER",
           "1 =[{S}\t >> {T}",
           "1 *!##-SHRED SOURCE file\t >> {S}\\new.txt",
       },
       {app::Answer::kOk}},
      {"o",
       [](model::JobSettings& j) { model::SelectMode(j, 'o'); },
       {
           "0 # == HEADER",
           "1 =[{T}\t >> {S}",
           "1 +-extra.txt\t >> ",
           "1 +*newer.txt\t >> newer.txt",
           "1 + older.txt\t >> older.txt",
           "1 +^sized.txt\t >> sized.txt",
           "1 =[{T}\\gone\t >> {S}\\gone",
           "0 [-{T}\\gone\t >> {S}\\gone",
           "1 =[{T}\\old\t >> {S}\\old",
           "1 [-{T}\\old\t >> {S}\\old",
           "1 +-x.txt\t >> ",
       }},
      {"d",
       [](model::JobSettings& j) { model::SelectMode(j, 'd'); },
       {
           "0 # == HEADER",
           "1 =[{S}\t >> " + d,
           "1 [-{S}\t >> " + d,
           "1 +-new.txt\t >> ",
           "1 +-newer.txt\t >> ",
           "1 +-older.txt\t >> ",
           "1 +-same.txt\t >> ",
           "1 +-sized.txt\t >> ",
           "1 =[{S}\\empty\t >> " + d + "\\empty",
           "0 [-{S}\\empty\t >> " + d + "\\empty",
           "1 =[{S}\\sub\t >> " + d + "\\sub",
           "1 [-{S}\\sub\t >> " + d + "\\sub",
           "1 +-f.txt\t >> ",
       }},
  };
  // The date folder name is set inside the tree builder because RunCases gives every case a new
  // Sandbox.
  RunCases(cases, [](Sandbox& f) {
    ModeTree(f);
    // A batch run names the dated folder before it previews.
    f.t.session.run.DateFolderName = "2023-11-14";
  });
}

// --- Filters ----------------------------------------------------------------

// The note of a job that left `n` hidden entries out, as the list shows it.
std::string HiddenNote(int n) {
  // The singular is used for a count of 1 only; any other count, 0 included, reads "entries".
  return "0 #-NOTE: " + std::to_string(n) + (n == 1 ? " hidden entry" : " hidden entries") +
         " (names beginning with \".\") not listed - to include them use option /j (\"List system+hidden too\")";
}

// Ten days of 86400 s before kT, outside a date range of kT's own day.
constexpr int64_t kTenDaysBefore = kT - 10 * 86400;

void FilterTree(Sandbox& f) {
  // The tree holds hidden entries (.h.txt, .git) and an old-versions folder @bak@. It also has a
  // 2000-byte ab.txt among 10-byte files and b.doc, whose target is 100 s older. a.txt equals its
  // target and never gives a line.
  f.Make({
      {"src/.h.txt", 10},
      {"src/.git/g.txt", 10},
      {"src/@bak@/k.txt", 10},
      {"src/a.txt", 10},
      {"src/ab.txt", 2000},
      {"src/b.doc", 10, kTenDaysBefore},
      {"src/other/y.txt", 10},
      {"src/other/work/x.txt", 10},
      {"src/Temp/t.txt", 10},
      {"src/work/w.txt", 10},
      {"trg/a.txt", 10},
      {"trg/b.doc", 10, kTenDaysBefore - 100},
      {"trg/work/"},
  });
}

TEST(PreviewFilters, FileAndFolderFilters) {
  const Lines other = {
      "1 =[{S}\\other\t >> {T}\\other",
      "1 [-{S}\\other\t >> {T}\\other",
      "1 +-y.txt\t >> ",
  };
  const Lines other_work = {
      "1 =[{S}\\other\\work\t >> {T}\\other\\work",
      "1 [-{S}\\other\\work\t >> {T}\\other\\work",
      "1 +-x.txt\t >> ",
  };
  const Lines temp = {
      "1 =[{S}\\Temp\t >> {T}\\Temp",
      "1 [-{S}\\Temp\t >> {T}\\Temp",
      "1 +-t.txt\t >> ",
  };
  // work exists at the target, so its part has no folder-creation line.
  const Lines work = {"1 =[{S}\\work\t >> {T}\\work", "1 +-w.txt\t >> "};
  // The folder of old versions is named and not walked; quiet level 2 drops this line.
  const std::string bak_line = "0 # SKIPPED subtree - Old versions Dir: {S}\\@bak@";
  const auto join = [](std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The top folder in the default job: ab.txt is new, b.doc is refreshed because its target is 100
  // s older, and a.txt gives nothing.
  const Lines top = {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-ab.txt\t >> ", "1 + b.doc\t >> b.doc"};
  const auto no_subdirs = [](model::JobSettings& j) { j.IncludeSubdirs = false; };
  // The date of kT in the short date format of sys::FormatShortDate, as a user would type it.
  const std::string day = sys::FormatShortDate(2023, 11, 14);
  // The hidden file and folder the jobs without option j leave out.
  const auto hidden = [](int n) { return Lines{HiddenNote(n)}; };

  const std::vector<Case> cases = {
      {"none", nullptr, join({top, {bak_line}, other, other_work, temp, work, hidden(2)})},
      {"include masks, a '?' that needs a character",
       [&](model::JobSettings& j) {
         no_subdirs(j);
         // a?.txt needs exactly one character after the a, so it takes ab.txt and not a.txt. Each
         // mask item gives its own pass over the folder, in the order written, each with its own
         // folder line.
         j.IncludeFileMasks = "*.doc, a?.txt";
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 + b.doc\t >> b.doc", "1 =[{S}\t >> {T}", "1 +-ab.txt\t >> "}},
      {"empty include mask item",
       [&](model::JobSettings& j) {
         no_subdirs(j);
         // The blank item between the commas is skipped. The other two each give their own pass.
         j.IncludeFileMasks = "ab.txt, ,b.doc";
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-ab.txt\t >> ", "1 =[{S}\t >> {T}", "1 + b.doc\t >> b.doc"}},
      {"exclude masks",
       [&](model::JobSettings& j) {
         no_subdirs(j);
         // *.DOC drops b.doc, as exclude masks ignore case. With subfolders off, .git is not
         // counted, so the hidden note counts only .h.txt.
         j.ExcludeFileMasks = "x.*, *.DOC";
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-ab.txt\t >> ", hidden(1)[0]}},
      {"size 0 to 1 KB",
       [&](model::JobSettings& j) {
         no_subdirs(j);
         j.SizeFilter = true;
         j.SizeFromKB = "0";
         // 0 to 1 kB takes the 10-byte b.doc and leaves out ab.txt, with its 2000 bytes.
         j.SizeToKB = "1";
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 + b.doc\t >> b.doc", hidden(1)[0]}},
      {"size from 1 KB",
       [&](model::JobSettings& j) {
         no_subdirs(j);
         j.SizeFilter = true;
         // The spaces around the 1 are accepted, and ab.txt is the only file from 1 kB up.
         j.SizeFromKB = " 1 ";
         j.SizeToKB = "$10";
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-ab.txt\t >> ", hidden(1)[0]}},
      {"date range of one day",
       [&](model::JobSettings& j) {
         no_subdirs(j);
         j.DateFilter = true;
         j.DateFrom = day;
         // A range of kT's day alone: b.doc, written ten days earlier, is left out, while ab.txt,
         // written at kT, is copied.
         j.DateTo = day;
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-ab.txt\t >> ", hidden(1)[0]}},
      {"include folders",
       [](model::JobSettings& j) { j.IncludeDirMasks = "WORK"; },
       join({{"0 # == HEADER", bak_line}, other_work, work, hidden(1)})},
      {"exclude folders by name and by relative path",
       [](model::JobSettings& j) { j.ExcludeDirMasks = "Temp*,\\other\\work"; },
       join({top,
             {bak_line},
             other,
             {"0 # SKIPPED subtree - Exclude Dir: {S}\\other\\work", "0 # SKIPPED subtree - Exclude Dir: {S}\\Temp"},
             work, hidden(2)})},
      {"exclude folders, quiet max",
       [](model::JobSettings& j) {
         j.ExcludeDirMasks = "temp*,work";
         // Quiet level 2 drops every skip line, those of the excluded folders and of @bak@. temp*
         // takes Temp despite the case, and work takes both work folders.
         j.QuietMode = 2;
       },
       join({top, other, hidden(2)})},
      {"new folders only",
       [](model::JobSettings& j) { j.NewDirsOnly = true; },
       join({{"0 # == HEADER", bak_line}, other, other_work, temp, hidden(1)})},
      {"existing folders only",
       [](model::JobSettings& j) { j.ExistingDirsOnly = true; },
       join({top,
             {"0 # SKIPPED subtree - Target dir. not exists: {T}\\@bak@",
              "0 # SKIPPED subtree - Target dir. not exists: {T}\\other",
              "0 # SKIPPED subtree - Target dir. not exists: {T}\\Temp"},
             work, hidden(2)})},
      {"existing files only",
       [](model::JobSettings& j) { j.ExistingFilesOnly = true; },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 + b.doc\t >> b.doc", hidden(2)[0]}},
      {"new files only",
       [](model::JobSettings& j) { j.NewFilesOnly = true; },
       join({{"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-ab.txt\t >> "}, {bak_line}, other, other_work, temp,
             work, hidden(2)})},
      {"system and hidden",
       [](model::JobSettings& j) { j.CopySysHidden = true; },
       join({{"0 # == HEADER", "0 #-WARNING: System and Hidden files will be processed too!", "1 =[{S}\t >> {T}",
              "1 +-.h.txt\t >> ", "1 +-ab.txt\t >> ", "1 + b.doc\t >> b.doc", "1 =[{S}\\.git\t >> {T}\\.git",
              "1 [-{S}\\.git\t >> {T}\\.git", "1 +-g.txt\t >> ", bak_line},
             other, other_work, temp, work})},
  };
  // Every case runs on FilterTree in its own Sandbox.
  RunCases(cases, FilterTree);
}

TEST(PreviewFilters, SizeRangeZeroToZeroListsNothing) {
  Sandbox f;
  FilterTree(f);
  f.job().IncludeSubdirs = false;
  // Only the switch is set; with the job's default bounds neither the 10- nor the 2000-byte files
  // pass. Only the note of .h.txt remains.
  f.job().SizeFilter = true;
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER", HiddenNote(1)}));
}

// --- Keep-version marker, arrow, move ---------------------------------------

TEST(PreviewLines, VersionMarkerArrowAndMove) {
  const std::vector<Case> cases = {
      {"keep old version",
       [](model::JobSettings& j) { j.KeepOldVersion = true; },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-new.txt\t >> ", "1 +@old.txt\t >> old.txt"}},
      {"keep in new dir, marker 3",
       [](model::JobSettings& j) {
         j.KeepInNewDir = true;
         // Keeping old versions in a new dir marks each replacing line with VersionMarker. It
         // writes the arrow as ">>-", and new files get the same arrow.
         j.VersionMarker = '3';
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-new.txt\t >>-", "1 +3old.txt\t >>-old.txt"}},
      {"mirror keeping deleted files in the new dir",
       [](model::JobSettings& j) {
         model::SelectMode(j, 'm');
         j.KeepInNewDir = true;
         // A mirror that keeps in the new dir sends its deletion there too, marked '@'. It also
         // overwrites older.txt, whose target is 60 s newer.
         j.QuietMode = 1;
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 *@## delete target file\t >>-gone.txt", "1 +-new.txt\t >>-",
        "1 +@old.txt\t >>-old.txt", "1 +@older.txt\t >>-older.txt"}},
      {"both keep options: only the new dir stays",
       [](model::JobSettings& j) {
         j.KeepOldVersion = true;
         // With both options only the new-dir handling stays; a warning says the old-version
         // option is not needed.
         j.KeepInNewDir = true;
       },
       {"0 # == HEADER", "0 #-WARNING: Keep old version - not needed with 'Keep in new dir'!", "1 =[{S}\t >> {T}",
        "1 +-new.txt\t >>-", "1 +@old.txt\t >>-old.txt"}},
      {"move",
       [](model::JobSettings& j) { j.DelSource = 1; },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-new.txt\t >> ", "1 *!## delete SRC (move)\t >> {S}\\new.txt",
        "1 + old.txt\t >> old.txt", "1 *!## delete SRC (move)\t >> {S}\\old.txt",
        "1 *!## delete SRC (move)\t >> {S}\\older.txt"},
       {app::Answer::kOk}},
      {"shred after copy, existing files only: nothing moved that is not copied",
       [](model::JobSettings& j) {
         j.DelSource = 2;
         j.ExistingFilesOnly = true;
         // With ExistingFilesOnly, new.txt has no target, so it is neither copied nor listed for
         // shredding.
         j.QuietMode = 1;
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 + old.txt\t >> old.txt", "1 *!## SHRED SRC (move)\t >> {S}\\old.txt",
        "1 *!## SHRED SRC (move)\t >> {S}\\older.txt"}},
  };
  RunCases(cases, [](Sandbox& f) {
    // new.txt has no target, the target of old.txt is 60 s older and that of older.txt 60 s newer,
    // and gone.txt exists only at the target.
    f.Make({{"src/new.txt", 1},
            {"src/old.txt", 2},
            {"src/older.txt", 3},
            {"trg/old.txt", 2, kT - 60},
            {"trg/older.txt", 3, kT + 60},
            {"trg/gone.txt", 4}});
  });
}

// --- Time rules and content -------------------------------------------------

TEST(PreviewLines, TimeRulesAndContent) {
  struct TimeCase {
    const char* name;
    int64_t source_time;
    int64_t target_time;  // -1: no target file
    JobSetup setup;
    Lines expected;
    // The fill byte of the target file. 'y' gives a target of the same size and time but other
    // content than the source's 'x'.
    char target_fill = 'x';
  };
  const Lines nothing = {"0 # == HEADER"};
  const Lines refresh = {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 + f.txt\t >> f.txt"};
  const int64_t k1980 = 315532800;  // 1980-01-01 00:00:00 UTC, no valid date
  // A target 4 s older counts as the same, and one 6 s older is refreshed. With
  // IgnoreNTFSDaylight, a difference of exactly 3600 s is only noted, while 3602 s is refreshed as
  // usual.
  const std::vector<TimeCase> cases = {
      {"target 4 s older is the same", kT, kT - 4, nullptr, nothing},
      {"target 6 s older is refreshed", kT, kT - 6, nullptr, refresh},
      {"one hour, daylight ignored", kT, kT - 3600,
       [](model::JobSettings& j) { j.IgnoreNTFSDaylight = true; },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "0 # Daylight 1 hour difference? {T}\\f.txt"}},
      {"one hour, daylight ignored quietly", kT, kT - 3600,
       [](model::JobSettings& j) {
         j.IgnoreNTFSDaylight = true;
         // Quiet level 1 hides the daylight note, so nothing but the header is listed.
         j.QuietMode = 1;
       },
       nothing},
      {"one hour and 2 s is newer", kT, kT - 3602, [](model::JobSettings& j) { j.IgnoreNTFSDaylight = true; },
       refresh},
      {"one hour without the option is newer", kT, kT - 3600, nullptr, refresh},
      {"source without a valid date", k1980, -1, nullptr,
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "0 #-ERROR VVV - Wrong Source date: {S}\\f.txt", "1 +-f.txt\t >> "}},
      {"target without a valid date", kT, k1980, nullptr,
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "0 #-ERROR VVV - Wrong Target date: {T}\\f.txt",
        "1 + f.txt\t >> f.txt"}},
      {"same time and size, other content", kT, kT,
       [](model::JobSettings& j) { j.CompareFileContent = true; },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "0 #-VVV WARNING: content difference, same date: f.txt",
        "0 +\"f.txt\t >> f.txt"},
       'y'},
      {"other content in a mirror", kT, kT,
       [](model::JobSettings& j) {
         j.CompareFileContent = true;
         model::SelectMode(j, 'm');
         // At quiet level 1 the mirror lists the content difference with state 1 and no warning
         // line. In update it has state 0 after a warning.
         j.QuietMode = 1;
       },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +\"f.txt\t >> f.txt"}, 'y'},
      {"same content", kT, kT, [](model::JobSettings& j) { j.CompareFileContent = true; }, nothing},
      {"other content without the option", kT, kT, nullptr, nothing, 'y'},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox f;
    // The source is always 10 bytes, and a target, where there is one, too. Only times and content
    // tell them apart.
    f.Make({{"src/f.txt", 10, c.source_time}});
    if (c.target_time >= 0) f.Make({{"trg/f.txt", 10, c.target_time, c.target_fill}});
    if (c.setup) c.setup(f.job());
    EXPECT_EQ(f.Preview(), c.expected);
    // Each error line is a fact of the run: the run cannot end "done".
    const auto error_lines = std::count_if(c.expected.begin(), c.expected.end(),
                                           [](const std::string& line) { return line.starts_with("0 #-ERROR"); });
    // The file error count must match the error lines: one for each wrong-date case and none for
    // the others.
    EXPECT_EQ(f.t.session.run.Outcome.FileErrors, error_lines);
  }
}

TEST(PreviewLines, SizeDifferenceNeedsTheSizeOption) {
  Sandbox f;
  f.Make({{"src/f.txt", 10}, {"trg/f.txt", 11}});
  // With size comparison off, a 10-byte and an 11-byte file of the same time give no line.
  f.job().CompareFileSize = false;
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER"}));
}

TEST(PreviewLines, ReadOnlyTargetWarnsBeforeOverwrite) {
  Sandbox f;
  f.Make({{"src/f.txt", 10}, {"trg/f.txt", 10, kT - 60}});
  // The target is marked read-only through the session's file system. The refresh is still planned
  // with state 1, after a warning that counts once.
  ASSERT_EQ(f.t.fs.SetReadOnly(f.t.dir.Drive("trg/f.txt"), true), 0);
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER", "1 =[{S}\t >> {T}",
                            "0 #-VVV WARNING: Overwrite R.ONLY/SYS/HIDDEN: {T}\\f.txt", "1 + f.txt\t >> f.txt"}));
  EXPECT_EQ(f.t.session.run.WarningCount, 1);
}

// --- Long paths -------------------------------------------------------------

TEST(PreviewLines, TooLongTargetPath) {
  for (bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip" : "warn");
    Sandbox f;
    // A name that makes the target path exactly 260 units long.
    const std::string name = std::string(260 - sys::SpecLength(f.t.dir.Drive("trg")) - 1 - 4, 'n') + ".txt";
    f.Make({{"src/" + name, 10}, {"src/short.txt", 10}});
    f.job().SkipLongPaths = skip;
    const std::string word = skip ? "SKIPPED" : "WARNING";
    // Both ways the warning line is written. Skipping leaves the file's line at state 0, while
    // warning keeps it at 1 and plans it.
    EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER", "1 =[{S}\t >> {T}",
                              "0 #-VVV " + word + ": Src/Target Pathname too long: +-" + name + " >> ",
                              std::string(skip ? "0" : "1") + " +-" + name + "\t >> ", "1 +-short.txt\t >> "}));
    // Only planned files count: skipping plans short.txt alone (1 file, 10 bytes), warning plans
    // both (2 files, 20 bytes).
    EXPECT_EQ(f.t.session.run.PlannedFiles, skip ? 1 : 2);
    EXPECT_EQ(f.t.session.run.PlannedBytes, skip ? 10 : 20);
  }
}

TEST(PreviewLines, TooLongFolderPathSkipsTheSubtree) {
  Sandbox f;
  // Target folder of 253 units, source folder (same length) too.
  const std::string name(253 - sys::SpecLength(f.t.dir.Drive("trg")) - 1, 'd');
  f.Make({{"src/" + name + "/f.txt", 1}});
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER", "0 #-SKIPPED subtree: Target Path too long: {T}\\" + name}));
}

// --- Empty folders ----------------------------------------------------------

TEST(PreviewLines, NewFolderWithoutFiles) {
  // With MakeEmptyDirs 0, folders left without files are listed with their creation line at state
  // 0. e holds nothing, and f holds only an excluded .tmp file.
  const Lines dirs_disabled = {"0 # == HEADER", "1 =[{S}\\e\t >> {T}\\e", "0 [-{S}\\e\t >> {T}\\e",
                               "1 =[{S}\\f\t >> {T}\\f", "0 [-{S}\\f\t >> {T}\\f"};
  const std::vector<Case> cases = {
      {"listed disabled", [](model::JobSettings& j) { j.MakeEmptyDirs = 0; }, dirs_disabled},
      {"listed enabled",
       [](model::JobSettings& j) { j.MakeEmptyDirs = 1; },
       {"0 # == HEADER", "1 =[{S}\\e\t >> {T}\\e", "1 [-{S}\\e\t >> {T}\\e", "1 =[{S}\\f\t >> {T}\\f",
        "1 [-{S}\\f\t >> {T}\\f"}},
      {"not listed", [](model::JobSettings& j) { j.MakeEmptyDirs = 2; }, {"0 # == HEADER"}},
      {"second include mask",
       [](model::JobSettings& j) {
         j.MakeEmptyDirs = 1;
         // The second include mask makes a second pass over each folder, which adds one more
         // folder line for e and for f.
         j.IncludeFileMasks = "*.txt,*.doc";
       },
       {"0 # == HEADER", "1 =[{S}\\e\t >> {T}\\e", "1 [-{S}\\e\t >> {T}\\e", "1 =[{S}\\e\t >> {T}\\e",
        "1 =[{S}\\f\t >> {T}\\f", "1 [-{S}\\f\t >> {T}\\f", "1 =[{S}\\f\t >> {T}\\f"}},
  };
  RunCases(cases, [](Sandbox& f) {
    f.Make({{"src/e/"}, {"src/f/x.tmp", 1}});
    // x.tmp is excluded by mask, so f is as empty to the preview as e.
    f.job().ExcludeFileMasks = "*.tmp";
  });
}

// --- Safety questions -------------------------------------------------------

TEST(PreviewSafety, QuestionsByQuietLevel) {
  struct SafetyCase {
    const char* name;
    int quiet;
    std::function<void(Sandbox&)> setup;
    // The expected texts of the question boxes, in order; each is answered OK.
    std::vector<std::string> boxes;
    Lines expected;
  };
  // The three spaces the box texts end with.
  const std::string t = "   ";
  const auto erase_root = [](Sandbox& f) {
    // E: is mapped onto the real src folder, so the source is a drive root.
    f.t.drives.Set('E', f.t.dir.Posix("src"));
    f.job().SourceDir = "E:\\";
    model::SelectMode(f.job(), 'e');
    f.job().IncludeSubdirs = false;
  };
  const auto mirror_root = [](Sandbox& f) {
    f.t.drives.Set('F', f.t.dir.Posix("trg"));
    f.job().TargetDir = "F:\\";
    model::SelectMode(f.job(), 'm');
    f.job().IncludeSubdirs = false;
  };
  const auto system_target = [](Sandbox& f) {
    f.job().TargetDir = "C:\\usr\\korvu-test-missing";
    f.job().IncludeSubdirs = false;
  };
  const std::string erase_warning = "0 #-WARNING: ERASE SOURCE <ROOT> FILES ?";
  const Lines erased = {"1 =[E:\t >> {T}", "1 *!##-erase SOURCE file\t >> E:\\a.txt"};
  const Lines mirrored = {"1 =[{S}\t >> F:", "1 +-a.txt\t >> "};
  const Lines system_lines = {"0 #-WARNING: Process Windows directory ?",
                              "1 =[{S}\t >> C:\\usr\\korvu-test-missing",
                              "1 [-{S}\t >> C:\\usr\\korvu-test-missing", "1 +-a.txt\t >> "};
  // At quiet level 2 this warning comes before the header, as the cases below expect.
  const std::string max_line = "0 #-WARNING: Quietmode Max may overwrite system and drive root files, use system folders";
  const auto with = [](Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // An erase of a root asks twice at quiet level 0 and once at level 1. The mirror onto a root
  // asks only at level 0. The system folder asks at both levels, and level 2 asks nothing.
  const std::vector<SafetyCase> cases = {
      {"erase root, normal", 0, erase_root,
       {"WARNING: Source data will be lost ?\r\n\r\nE:\\" + t, "WARNING: ERASE SOURCE <ROOT> FILES ?\r\n\r\nE:\\" + t},
       with({"0 # == HEADER", erase_warning}, erased)},
      {"erase root, quiet", 1, erase_root, {"WARNING: ERASE SOURCE <ROOT> FILES ?\r\n\r\nE:\\" + t},
       with({"0 # == HEADER", erase_warning}, erased)},
      {"erase root, quiet max", 2, erase_root, {}, with({max_line, "0 # == HEADER", erase_warning}, erased)},
      {"mirror onto a root, normal", 0, mirror_root,
       {"MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES IN: \r\n\r\nF:\\" + t},
       with({"0 # == HEADER", "0 #-WARNING: MIRRORING WILL DELETE SURPLUS TARGET DIRS AND FILES!"}, mirrored)},
      {"mirror onto a root, quiet", 1, mirror_root, {}, with({"0 # == HEADER"}, mirrored)},
      {"system folder, normal", 0, system_target, {"DANGER -Process Windows directory ?" + t},
       with({"0 # == HEADER"}, system_lines)},
      {"system folder, quiet", 1, system_target, {"DANGER -Process Windows directory ?" + t},
       with({"0 # == HEADER"}, system_lines)},
      {"system folder, quiet max", 2, system_target, {}, with({max_line, "0 # == HEADER"}, system_lines)},
  };
  for (const SafetyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox f;
    f.Make({{"src/a.txt", 1}});
    c.setup(f);
    f.job().QuietMode = c.quiet;
    // One OK answer is queued per expected box.
    for (size_t i = 0; i < c.boxes.size(); ++i) f.t.host.answers.push_back(app::Answer::kOk);
    // These questions are asked in a manual preview.
    EXPECT_EQ(f.Preview(/*manual=*/true), c.expected);
    EXPECT_EQ(f.BoxTexts(), c.boxes);
    EXPECT_EQ(f.t.host.unexpected_questions, 0);
  }
}

TEST(PreviewSafety, CancelEndsThePreview) {
  Sandbox f;
  f.Make({{"src/a.txt", 1}});
  f.job().DelSource = 1;
  // Cancel on the move question ends the preview after the header. It switches DelSource back to 0
  // and leaves the run not busy.
  f.t.host.answers.push_back(app::Answer::kCancel);
  EXPECT_EQ(f.Preview(true), Lines({"0 # == HEADER"}));
  EXPECT_EQ(f.job().DelSource, 0);
  EXPECT_FALSE(f.t.session.run.Busy);
}

TEST(PreviewSafety, EmptySourceEndsAnEraseWithoutAsking) {
  Sandbox f;
  model::SelectMode(f.job(), 'e');
  // An erase with an empty source lists only the header and shows no box at all.
  EXPECT_EQ(f.Preview(true), Lines({"0 # == HEADER"}));
  EXPECT_TRUE(f.t.host.boxes.empty());
}

TEST(PreviewSafety, FolderOntoItself) {
  Sandbox f;
  f.Make({{"src/a.txt", 1}});
  // The same folder through a drive letter and through C:.
  f.t.drives.Set('G', f.t.dir.Posix("src"));
  f.job().TargetDir = "G:\\";
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER"}));
  EXPECT_EQ(f.BoxTexts(), std::vector<std::string>({"File(s) cannot be copied to themselves ! \r\n\r\n{S}\r\nG:\\   "}));
  EXPECT_TRUE(f.t.session.run.BreakFlag);
}

// --- The driver's own lines and status --------------------------------------

TEST(PreviewDriver, ManualPreviewSummary) {
  Sandbox f;
  f.Make({{"src/a.txt", 1234}, {"src/b.txt", 1}, {"trg/b.txt", 1}});
  f.job().VersionMarker = '5';
  // A line from before is gone after the preview: the list holds only this run's three lines.
  f.t.session.todo.Add("old line");
  EXPECT_EQ(f.Preview(true), Lines({"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> "}));
  // A manual preview sets the version marker back to '@'.
  EXPECT_EQ(f.job().VersionMarker, '@');
  // 3 lines, 1 file to copy of 1,234 bytes; b.txt equals its target and adds nothing.
  EXPECT_EQ(f.t.host.status[0], "3  Lines, Copy: 1,  Bytes: 1,234, Now [Execute]");
  EXPECT_EQ(f.t.host.status[1].rfind("# LIST done!  Time: 0:00:", 0), 0u) << f.t.host.status[1];
  EXPECT_EQ(f.t.host.progress, 100);
  EXPECT_EQ(f.t.host.panel_colour, app::PanelColour::kPreview);
  EXPECT_FALSE(f.t.host.break_button_visible);
  EXPECT_FALSE(f.t.session.run.Busy);
}

TEST(PreviewDriver, BreakDuringTheWalk) {
  Sandbox f;
  f.Make({{"src/a/x.txt", 1}, {"src/b/y.txt", 1}});
  // The break is raised on the third pump of host events. By then only folder a has been walked,
  // so b gives no line and the status shows the break.
  f.t.host.on_pump = [&] {
    if (f.t.host.pump_count == 3) app::Break(f.t.session);
  };
  f.Preview(true);
  EXPECT_EQ(f.List(), Lines({"0 # == HEADER", "1 =[{S}\\a\t >> {T}\\a", "1 [-{S}\\a\t >> {T}\\a", "1 +-x.txt\t >> "}));
  EXPECT_EQ(f.t.host.status[1], " # BREAK #");
  EXPECT_EQ(f.t.host.panel_colour, app::PanelColour::kError);
}

TEST(PreviewDriver, BadFilterTextsStopTheJob) {
  Sandbox f;
  f.job().DateFilter = true;
  f.job().DateFrom = "yesterday";
  f.job().SizeFilter = true;
  f.job().SizeFromKB = "12k";
  // The first run stops on the bad date: the date filter goes off, the size filter stays on and
  // the break flag is set.
  f.Preview();
  EXPECT_FALSE(f.job().DateFilter);
  EXPECT_TRUE(f.job().SizeFilter);
  EXPECT_TRUE(f.t.session.run.BreakFlag);
  f.t.session.run.BreakFlag = false;
  // With the flag cleared, the second run stops on the bad size and switches that filter off. Each
  // run showed one box, in that order.
  f.Preview();
  EXPECT_FALSE(f.job().SizeFilter);
  const std::vector<std::string> boxes = f.BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind("Bad date given\r\n", 0), 0u) << boxes[0];
  EXPECT_EQ(boxes[1].rfind("Bad number given\r\n", 0), 0u) << boxes[1];
}

// Each filter error names its field and what was expected, and says that
// the filter is off; a size range that could list no file is refused.
TEST(PreviewDriver, FilterErrorsNameTheField) {
  // Built with the same short-date functions as the dates typed in the cases, so the expected text
  // follows the machine's format.
  const std::string format = sys::ShortDateFormatText() + " (for example " + sys::FormatShortDate(2024, 12, 31) + ")";
  const std::string date_off = "\r\n\r\nThe date filter is switched off.   ";
  const std::string size_off = "\r\n\r\nThe size filter is switched off.   ";
  const std::string today = sys::FormatShortDate(2023, 11, 14);
  struct FilterCase {
    const char* name;
    JobSetup setup;
    std::string box;  // empty: no box, the job runs
    bool date_on_after;
    bool size_on_after;
  } cases[] = {
      {"date from", [](model::JobSettings& j) { j.DateFilter = true; j.DateFrom = " yesterday "; },
       "Bad date given\r\n\r\nDate From: \"yesterday\" - expected a date as " + format + date_off, false, false},
      {"date to", [&](model::JobSettings& j) { j.DateFilter = true; j.DateFrom = today; j.DateTo = "31/31/31x"; },
       "Bad date given\r\n\r\nDate To: \"31/31/31x\" - expected a date as " + format + date_off, false, false},
      {"size from", [](model::JobSettings& j) { j.SizeFilter = true; j.SizeFromKB = "12k"; },
       "Bad number given\r\n\r\nSize From: \"12k\" - expected a whole number of kB" + size_off, false, false},
      {"size to", [](model::JobSettings& j) { j.SizeFilter = true; j.SizeToKB = ""; },
       "Bad number given\r\n\r\nSize To: \"\" - expected a whole number of kB" + size_off, false, false},
      {"size range upside down", [](model::JobSettings& j) { j.SizeFilter = true; j.SizeFromKB = "100"; j.SizeToKB = "10"; },
       "Bad size range given\r\n\r\nSize From (100 kB) is above Size To (10 kB): no file could be listed." + size_off,
       false, false},
      {"size range of one value", [](model::JobSettings& j) { j.SizeFilter = true; j.SizeFromKB = "$10"; j.SizeToKB = "16"; },
       "", false, true},
      {"date range of one day", [&](model::JobSettings& j) { j.DateFilter = true; j.DateFrom = j.DateTo = today; },
       "", true, false},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox f;
    f.Make({{"src/a.txt", 10}});
    c.setup(f.job());
    f.Preview();
    EXPECT_EQ(f.BoxTexts(), c.box.empty() ? Lines{} : Lines{c.box});
    // The break flag is set exactly when a box was shown.
    EXPECT_EQ(f.t.session.run.BreakFlag, !c.box.empty());
    EXPECT_EQ(f.job().DateFilter, c.date_on_after);
    // Only a filter that was on and valid stays on; each refused filter is switched off.
    EXPECT_EQ(f.job().SizeFilter, c.size_on_after);
  }
}

// A job that leaves hidden entries out says how many, once, and how to take
// them in; the entries its masks would not take anyway are not counted.
TEST(PreviewDriver, HiddenEntriesLeftOutAreNoted) {
  const auto note = HiddenNote;
  const Lines plain = {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> ",
                       "1 =[{S}\\sub\t >> {T}\\sub", "1 [-{S}\\sub\t >> {T}\\sub", "1 +-b.txt\t >> "};
  const auto with = [](Lines lines, const std::string& last) {
    lines.push_back(last);
    return lines;
  };
  // The hidden entries are .bashrc, .config and sub/.hidden. .only-in-target lies at the target
  // and the marked leftover is no user entry, so neither counts. A mask or folder rule that would
  // leave an entry out anyway lowers the count.
  const std::vector<Case> cases = {
      {"hidden files and folders at any depth", nullptr, with(plain, note(3))},
      {"excluded by the file masks", [](model::JobSettings& j) { j.ExcludeFileMasks = "*rc"; }, with(plain, note(2))},
      {"excluded folder", [](model::JobSettings& j) { j.ExcludeDirMasks = ".config"; }, with(plain, note(2))},
      {"not taken by the include mask", [](model::JobSettings& j) { j.IncludeFileMasks = "*.txt"; },
       with(plain, note(1))},
      {"one level only", [](model::JobSettings& j) { j.IncludeSubdirs = false; },
       {"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> ", note(1)}},
      {"listed with option j", [](model::JobSettings& j) { j.CopySysHidden = true; },
       {"0 # == HEADER", "0 #-WARNING: System and Hidden files will be processed too!", "1 =[{S}\t >> {T}",
        "1 +-.bashrc\t >> ", "1 +-a.txt\t >> ", "1 =[{S}\\.config\t >> {T}\\.config",
        "1 [-{S}\\.config\t >> {T}\\.config", "1 +-c.conf\t >> ", "1 =[{S}\\sub\t >> {T}\\sub",
        "1 [-{S}\\sub\t >> {T}\\sub", "1 +-.hidden\t >> ", "1 +-b.txt\t >> "}},
  };
  RunCases(cases, [](Sandbox& f) {
    f.Make({{"src/.bashrc", 1},
            {"src/.config/c.conf", 1},
            {"src/a.txt", 1},
            {"src/sub/.hidden", 1},
            {"src/sub/b.txt", 1},
            {"src/.korvu-tmp-0123abcd-a.txt", 1},
            {"trg/.only-in-target", 1}});
    // An unfinished copy (it carries the mark) is no hidden entry of the user's.
    setxattr(f.t.dir.Posix("src/.korvu-tmp-0123abcd-a.txt").c_str(), sys::kPendingCopyMark, "1", 1, 0);
  });
}

// Nothing hidden, or a two-way sync whose target alone holds hidden
// entries: no note (the walk back does not count them again).
TEST(PreviewDriver, NoHiddenNoteWithoutHiddenSourceEntries) {
  Sandbox f;
  f.Make({{"src/a.txt", 1}, {"trg/.h", 1}, {"trg/a.txt", 1}});
  // The only hidden entry, .h, is at the target, and a.txt matches its target, so only the header
  // is listed.
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER"}));
  Sandbox g;
  g.Make({{"src/a.txt", 1}, {"trg/.h", 1}});
  // The two-way sync walks back over trg/.h, yet writes no note.
  model::SelectMode(g.job(), 'U');
  for (const std::string& line : g.Preview()) EXPECT_EQ(line.find("#-NOTE"), std::string::npos) << line;
}

TEST(PreviewDriver, ModeOptionsSwitchedOff) {
  Sandbox f;
  model::SelectMode(f.job(), 'o');
  f.job().ExistingDirsOnly = true;
  f.job().NewFilesOnly = true;
  f.job().KeepOldVersion = true;
  f.job().KeepInNewDir = true;
  f.job().UseRecycleBin = false;
  // In mode 'o', NewFilesOnly and KeepInNewDir are not usable and switched off. KeepOldVersion
  // goes too, since KeepInNewDir was set, while ExistingDirsOnly stays on.
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER", "0 #-WARNING: New Files Only - not usable in this mode!",
                            "0 #-WARNING: Keep old version - not needed with 'Keep in new dir'!",
                            "0 #-WARNING: Keep in new dir - not usable in this mode!"}));
  EXPECT_TRUE(f.job().ExistingDirsOnly);
  EXPECT_FALSE(f.job().NewFilesOnly || f.job().KeepOldVersion || f.job().KeepInNewDir);
}

TEST(PreviewDriver, SyncWithNothingBackLeavesNoReverseHeader) {
  Sandbox f;
  f.Make({{"src/a.txt", 1}});
  model::SelectMode(f.job(), 'U');
  // A sync with nothing to bring back writes no reverse header.
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER", "1 =[{S}\t >> {T}", "1 +-a.txt\t >> "}));
}

TEST(PreviewDriver, BidirectionalOtherModeIsRefused) {
  Sandbox f;
  f.Make({{"src/a.txt", 1}});
  f.job().Mode = 'm';
  f.job().Bidirectional = true;
  f.job().QuietMode = 1;
  // Mode 'm' set directly together with Bidirectional is refused with a box, even at quiet level
  // 1, and only the header is listed.
  EXPECT_EQ(f.Preview(), Lines({"0 # == HEADER"}));
  EXPECT_EQ(f.BoxTexts(), std::vector<std::string>({"This Mode is not <> Bidirectional !   "}));
}

TEST(PreviewDriver, DatedFolderOfAManualPreview) {
  Sandbox f;
  f.Make({{"src/a.txt", 1}});
  model::SelectMode(f.job(), 'd');
  f.job().DirDateNameFormat = 4;
  // The manual preview names the dated folder from the session's clock and DirDateNameFormat, not
  // from a batch run's name.
  EXPECT_EQ(f.Preview(true), Lines({"0 # == HEADER", "1 =[{S}\t >> {T}\\[2023-11-14]",
                                "1 [-{S}\t >> {T}\\[2023-11-14]", "1 +-a.txt\t >> "}));
}

TEST(PreviewDriver, ReportEcho) {
  Sandbox f;
  f.Make({{"src/a.txt", 1234}, {"src/sub/b.txt", 2}, {"trg/sub/"}});
  f.job().MakeReport = true;
  f.Preview();
  // File lines put 15 spaces between the state mark and the name.
  const std::string pad(15, ' ');
  // Report() cuts the 20-character time stamp off each line.
  std::vector<std::string> report = f.Report();
  ASSERT_FALSE(report.empty());
  // The first line names the mode and then details of the run, so only its start is checked.
  EXPECT_EQ(report[0].rfind("# == Update (backup) - ", 0), 0u) << report[0];
  report.erase(report.begin());
  // Each folder opens with a blank line and its source and target pair. Each file line gives name,
  // time and size, and ends in "> ?" for these two files, neither of which has a target.
  EXPECT_EQ(report, std::vector<std::string>({
                        "",
                        "[{S}  >  {T}]",
                        "+- " + pad + "a.txt 2023-11-14 22:13:20     1,234 > ?",
                        "",
                        "[{S}\\sub  >  {T}\\sub]",
                        "+- " + pad + "b.txt 2023-11-14 22:13:20         2 > ?",
                    }));
}

}  // namespace
}  // namespace korvu::preview
