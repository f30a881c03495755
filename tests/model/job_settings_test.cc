/*
 * Checks the job-settings helpers: the table mapping each mode's index to its letter, caption and
 * direction text, and SelectMode's effect on Mode and Bidirectional; the folder date-name patterns
 * by index; reading a mode's description from the "Batch modes:" block of a help text;
 * ResetFilterFields, which clears only the filter switches; and SetDefaultDateRange. Each test
 * builds its own JobSettings, so no state is shared between them. The date-range test fixes the
 * time zone for its scope, so that local dates come out the same on any machine.
 */
#include "model/job_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/scoped_env.h"
#include "sys/locale_format.h"

namespace korvu::model {
namespace {

TEST(JobSettings, ModesByLetterAndIndex) {
  struct Case {
    int index;
    char letter;
    const char* caption;
    const char* direction;
  } cases[] = {
      {0, 'u', "Update (backup)", "Source > Target"},
      {1, 'm', "Mirror", "Source > Target"},
      {2, 'c', "Copy All files", "Source > Target"},
      {3, 'U', "Synchronize", "Src. 1 <> Src. 2"},
      {4, 'e', "Erase source", "Source  > (nul)"},
      {5, 'd', "Backup [Date]", "Source > Target"},
      {6, 'o', "Restore <<", "Source < Target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(ModeLetter(c.index), c.letter);
    EXPECT_EQ(ModeIndex(c.letter), c.index);
    EXPECT_EQ(ModeCaption(c.letter), c.caption);
    EXPECT_EQ(ModeDirectionText(c.letter), c.direction);
    JobSettings job;
    // Bidirectional starts true so that the check below shows SelectMode clearing it for every
    // letter but 'U', rather than just leaving it alone.
    job.Bidirectional = true;
    ASSERT_TRUE(SelectMode(job, c.letter));
    EXPECT_EQ(job.Mode, c.letter);
    EXPECT_EQ(job.Bidirectional, c.letter == 'U');
  }
  // Letters are case-sensitive: 'M' and 'E' are rejected although 'm' and 'e' are modes, and a
  // rejected letter leaves the default Mode 'u' in place.
  for (char bad : {'x', 'M', 'E', '\0'}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ModeIndex(bad), -1);
    EXPECT_EQ(ModeCaption(bad), "");
    JobSettings job;
    EXPECT_FALSE(SelectMode(job, bad));
    EXPECT_EQ(job.Mode, 'u');
  }
  // The valid indexes run from 0 to 6; an index on either side of that range gives the null
  // letter.
  EXPECT_EQ(ModeLetter(-1), '\0');
  EXPECT_EQ(ModeLetter(7), '\0');
}

TEST(JobSettings, DateNamePatterns) {
  // Indexes 0, 1 and 7 all give the full pattern down to the seconds, while 3 and 6 shorten it to
  // the hour and to the year.
  EXPECT_EQ(DirDateNamePattern(0), "yyyy-mm-dd_hh-nn-ss");
  EXPECT_EQ(DirDateNamePattern(1), "yyyy-mm-dd_hh-nn-ss");
  EXPECT_EQ(DirDateNamePattern(3), "yyyy-mm-dd_hh");
  EXPECT_EQ(DirDateNamePattern(6), "yyyy");
  EXPECT_EQ(DirDateNamePattern(7), "yyyy-mm-dd_hh-nn-ss");
}

TEST(JobSettings, ModeDescriptionFromHelpText) {
  const std::string help =
      "Korvu quick reference\r\n"
      "Batch modes:\r\n"
      "u\t= Update  (backup) (= Refresh existing files+ add New files)\r\n"
      "m\t= Mirror Src to Target (= Refresh+ New+ Erase surplus Target files)\r\n"
      "c\t= Copy all files from Source to Target regardless of which is newer\r\n"
      "U\t= Synchronize (=update bidirectional, Source to Target and back)  (=b)\r\n"
      "e\t= Erase Source files (caution!)\r\n"
      "d\t= Backup - copy files to unique dir.: TargetDir\\[Date_Time]\\\r\n"
      "o\t= Restore files from Target to Source (copy different date files) \r\n"
      "Batch options:\r\n";
  struct Case {
    int index;
    const char* description;
  } cases[] = {
      {0, "Update  (backup) (= Refresh existing files+ add New files)"},
      {3, "Synchronize (=update bidirectional, Source to Target and back)  (=b)"},
      {6, "Restore files from Target to Source (copy different date files)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::string description;
    // The description is the text after "\t= " on the line that starts with the mode's letter,
    // with trailing blanks and "\r" dropped, as the 'o' line shows.
    ASSERT_TRUE(ModeDescription(help, c.index, &description));
    EXPECT_EQ(description, c.description);
  }
  std::string description = "old";
  // Without a "Batch modes:" heading nothing is found, and the output is cleared rather than left
  // as "old".
  EXPECT_FALSE(ModeDescription("no such block\nu\tx\n", 0, &description));
  EXPECT_EQ(description, "");
  // The block holds only the 'u' line, so index 1 ('m') is not found.
  EXPECT_FALSE(ModeDescription("Batch modes:\nu\t= Update\n", 1, &description));  // line missing
}

TEST(JobSettings, ResetFiltersKeepsBoundsAndJob) {
  // Everything that is not a filter switch, as a job might have it.
  JobSettings expected;
  expected.Mode = 'm';
  expected.SourceDir = "C:\\a";
  expected.DateFrom = "x";
  expected.SizeToKB = "9";
  expected.CopySysHidden = true;
  expected.DirDateNameFormat = 4;

  // The job starts from the expected values and then gets every filter switch set. After the reset
  // it must equal expected again, so DateFrom, SizeToKB, CopySysHidden and DirDateNameFormat
  // survive the reset.
  JobSettings job = expected;
  job.IncludeSubdirs = false;
  job.IncludeSourcePath = true;
  job.IncludeFileMasks = "*.doc";
  job.ExcludeFileMasks = "*.tmp";
  job.IncludeDirMasks = "Work";
  job.ExcludeDirMasks = "Temp*";
  job.DateFilter = job.SizeFilter = true;
  job.DelSource = 2;
  job.KeepOldVersion = job.KeepInNewDir = job.NewFilesOnly = job.ExistingFilesOnly = true;
  job.NewDirsOnly = job.ExistingDirsOnly = true;
  job.VersionMarker = '3';

  ResetFilterFields(job);
  EXPECT_TRUE(job == expected);
}

TEST(JobSettings, DefaultDateRangeIsTodayMinus365Days) {
  testing::ScopedTimeZone berlin("Europe/Berlin");
  struct Case {
    int year, month, day;  // today
    int from_year, from_month, from_day;
  } cases[] = {
      {2024, 3, 1, 2023, 3, 2},    // across a leap day
      {2023, 3, 1, 2022, 3, 1},
      {2024, 3, 31, 2023, 4, 1},   // the day after a daylight-saving change
  };
  for (const Case& c : cases) {
    // The trace shows the date as one number, for example 20240301.
    SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = 0;
    tm.tm_min = 30;
    // At 00:30 local time with tm_isdst -1, mktime chooses the offset itself, so 2024-03-31, the
    // first day of summer time in Berlin, still falls on that date.
    tm.tm_isdst = -1;
    JobSettings job;
    // Subtracting 365 days from 2024-03-01 passes 2024-02-29, so DateFrom is 2023-03-02; from
    // 2023-03-01 it is exactly 2022-03-01.
    SetDefaultDateRange(job, std::mktime(&tm));
    EXPECT_EQ(job.DateTo, sys::FormatShortDate(c.year, c.month, c.day));
    EXPECT_EQ(job.DateFrom, sys::FormatShortDate(c.from_year, c.from_month, c.from_day));
  }
}

}  // namespace
}  // namespace korvu::model
