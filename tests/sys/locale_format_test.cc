#include "sys/locale_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/scoped_env.h"

namespace korvu::sys {
namespace {

// The tests run in the C locale (nothing calls setlocale): no thousands
// separator of its own, short dates "%m/%d/%y".
TEST(LocaleFormat, CLocaleDefaults) {
  EXPECT_EQ(ThousandsSeparator(), ",");
  EXPECT_EQ(ShortDateFormat(), "%m/%d/%y");
  EXPECT_EQ(ShortDateFormatText(), "mm/dd/yy");
  EXPECT_EQ(FormatShortDate(2024, 3, 3), "03/03/24");
  int y = 0, m = 0, d = 0;
  ASSERT_TRUE(ParseShortDate("03/04/24", &y, &m, &d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240304);
}

TEST(LocaleFormat, FormatThousands) {
  struct Case {
    int64_t value;
    const char* sep;
    const char* want;
  } cases[] = {
      {0, ",", "0"},
      {999, ",", "999"},
      {1000, ",", "1,000"},
      {-1234567, ",", "-1,234,567"},
      {1234567890123, ".", "1.234.567.890.123"},
      {INT64_MIN, ",", "-9,223,372,036,854,775,808"},
      {12345, "\xE2\x80\xAF", "12\xE2\x80\xAF" "345"},  // narrow no-break space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatThousands(c.value, c.sep), c.want);
  }
  EXPECT_EQ(FormatThousands(1234567), "1,234,567");
}

TEST(LocaleFormat, FormatNumber) {
  EXPECT_EQ(FormatNumber(1234.567, 2), "1,234.57");
  EXPECT_EQ(FormatNumber(1234567.0, 0), "1,234,567");
  EXPECT_EQ(FormatNumber(-0.001, 2), "0.00");
  EXPECT_EQ(FormatNumber(-98765.4, 1), "-98,765.4");
}

TEST(LocaleFormat, ShortDatesInSeveralFormats) {
  struct Case {
    const char* fmt;
    const char* text;
    int want;  // yyyymmdd, 0 = not a date
  } cases[] = {
      {"%d.%m.%Y", "01.01.2020", 20200101},
      {"%d.%m.%Y", "1.2.20", 20200201},
      {"%d.%m.%Y", "1.2.69", 19690201},
      {"%m/%d/%y", "12/31/68", 20681231},
      {"%m/%d/%y", "12/31/2024", 20241231},
      {"%m/%d/%y", " 02/29/2024 ", 20240229},
      {"%Y-%m-%d", "2024-03-03", 20240303},
      {"%F", "2024-03-03", 20240303},
      {"%D", "03/03/24", 20240303},
      {"%d %b %Y", "03 Mar 2024", 20240303},  // month names go through strptime
      {"%m/%d/%y", "02/30/2024", 0},
      {"%d.%m.%Y", "32.01.2020", 0},
      {"%d.%m.%Y", "01.13.2020", 0},
      {"%d.%m.%Y", "01/01/2020", 0},
      {"%d.%m.%Y", "01.01.2020x", 0},
      {"%d.%m.%Y", "1.1.123", 0},
      {"%d.%m.%Y", "", 0},
      {"%d %b %Y", "03 Foo 2024", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fmt) + " " + c.text);
    int y = 0, m = 0, d = 0;
    const bool ok = ParseShortDate(c.fmt, c.text, &y, &m, &d);
    EXPECT_EQ(ok, c.want != 0);
    if (ok) {
      EXPECT_EQ(y * 10000 + m * 100 + d, c.want);
    }
  }
  EXPECT_EQ(FormatShortDate("%d.%m.%Y", 2024, 3, 3), "03.03.2024");
  EXPECT_EQ(FormatShortDate("%Y-%m-%d", 1999, 12, 31), "1999-12-31");
}

TEST(LocaleFormat, FormatDateTimePatterns) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 3;
  tm.tm_hour = 4;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  struct Case {
    const char* pattern;
    const char* want;
  } cases[] = {
      {"yyyy-mm-dd_hh:nn:ss ", "2024-03-03_04:05:09 "},
      {"yyyy-mm-dd_hh-nn-ss", "2024-03-03_04-05-09"},
      {"h:nn:ss.zzz", "4:05:09.007"},
      {"h:nn:ss.z", "4:05:09.7"},
      {"yy|[T]", "24|[T]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatDateTime(c.pattern, tm, 7), c.want);
  }
}

TEST(LocaleFormat, LocalTimeHonoursTz) {
  {
    testing::ScopedTimeZone utc("UTC0");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalTime(1709474709)), "2024-03-03 14:05:09");
  }
  testing::ScopedTimeZone cet("CET-1");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalTime(1709474709)), "2024-03-03 15:05:09");
}

}  // namespace
}  // namespace korvu::sys
