// Locale-aware formatting: the user's short date, the thousands separator,
// and the date-time patterns of the program's texts.
//
// The locale is the C library's global one: the program calls
// setlocale(LC_ALL, "") at start-up, so LC_NUMERIC and LC_TIME (or LC_ALL,
// LANG) choose the separator and the short date format. Without that call
// the C locale applies: short dates "%m/%d/%y" and no separator, which
// gives ",". Every text returned is UTF-8.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace korvu::sys {

// The locale's thousands separator (LC_NUMERIC); "," when it has none.
std::string ThousandsSeparator();
// The locale's short date format (LC_TIME D_FMT), e.g. "%d.%m.%Y".
std::string ShortDateFormat();
// The short date format spelled for people, e.g. "dd.mm.yyyy", "mm/dd/yy".
std::string ShortDateFormatText();

// Whole number with the locale's thousands separator ("," when it has none),
// in groups of three digits.
std::string FormatThousands(int64_t value);
std::string FormatThousands(int64_t value, std::string_view separator);
// Real number rounded to `decimals`, with thousands separators and the
// locale's decimal mark. The full value is shown however many digits it
// has; callers that want fewer significant digits round first.
std::string FormatNumber(double value, int decimals);

// Short date in the locale's D_FMT.
std::string FormatShortDate(int year, int month, int day);
std::string FormatShortDate(std::string_view d_fmt, int year, int month, int day);
// Reads a short date (D_FMT). Day and month may have one or two digits; a
// year of one or two digits is read as strptime's %y reads it (69-99 ->
// 1969-1999, 00-68 -> 2000-2068), a year of four digits as it stands, in
// either of %y and %Y. Blanks around the date are allowed. False on junk
// and on dates that do not exist (31.02.2024).
bool ParseShortDate(std::string_view text, int* year, int* month, int* day);
bool ParseShortDate(std::string_view d_fmt, std::string_view text, int* year, int* month, int* day);

// Formats a local time with the pattern letters yyyy (year), yy (two-digit
// year), mm (month), dd (day), hh (hour, two digits), h (hour without a
// leading zero), nn (minute), ss (second), zzz (milliseconds, three
// digits) and z (milliseconds without leading zeros); every other
// character is literal. "mm" is always the month.
std::string FormatDateTime(std::string_view pattern, const std::tm& local, int millis = 0);
// Local time of a time_t (localtime_r; honours TZ). A time that cannot be
// converted gives 1970-01-01 00:00:00.
std::tm LocalTime(std::time_t t);

}  // namespace korvu::sys
