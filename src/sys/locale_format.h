// Locale-aware formatting: the user's short date, the thousands separator,
// and the date-time patterns of the program's texts.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace korvu::sys {

// Whole number with the locale's thousands separator ("," when it has none).
std::string FormatThousands(int64_t value);
// Real number rounded to `decimals`, with thousands separators.
std::string FormatNumber(double value, int decimals);

// Short date in the locale's D_FMT.
std::string FormatShortDate(int year, int month, int day);
// Reads a short date (D_FMT; a two-digit year as strptime's %y). False on junk.
bool ParseShortDate(std::string_view text, int* year, int* month, int* day);

// Formats a local time with the pattern letters yyyy, mm, dd, hh, nn, ss, z
// (milliseconds); every other character is literal.
std::string FormatDateTime(std::string_view pattern, const std::tm& local, int millis = 0);
// Local time of a time_t (localtime_r; honours TZ).
std::tm LocalTime(std::time_t t);

}  // namespace korvu::sys
