/*
 * Reads locale data from the C library's global locale through nl_langinfo and turns it into UTF-8
 * with FromLocale, with a fixed fallback wherever the locale gives an empty text. Dates are
 * written by strftime after timegm fills in the weekday and day of the year. Dates are read by
 * first flattening the format with ExpandDateFormat, then trying the numeric-only parser
 * ParseWithFormat, and using strptime only when that parser meets a conversion it does not know.
 * Numbers are printed with std::to_chars and then grouped by InsertSeparators. FormatDateTime uses
 * its own pattern letters and does not depend on the locale.
 */
#include "sys/locale_format.h"

#include <langinfo.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "sys/encoding.h"
#include "sys/utf.h"

namespace korvu::sys {
namespace {

// Locale texts come in the locale's character set; all program text is
// UTF-8. Legacy 8-bit locales are read as Windows-1252, which agrees with
// ISO-8859-1 on every printable character.
std::string FromLocale(const char* text) {
  // A null result from nl_langinfo becomes empty, which each caller replaces with its default.
  if (text == nullptr) return {};
  const std::string_view s(text);
  if (IsValidUtf8(s)) return std::string(s);
  return DecodeWindows1252(s);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// month must be 1 to 12, since it indexes kDays; 1900 gives 28 days in February and 2000 gives 29.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

bool ValidDate(int year, int month, int day) {
  // The && chain checks the month range before DaysInMonth indexes kDays with it.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Replaces the composite conversions %D and %F and drops the E and O
// modifiers, so the parser sees only single fields and literals.
std::string ExpandDateFormat(std::string_view fmt) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    // A lone '%' at the end of the format is copied as a literal.
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      out.push_back(fmt[i]);
      continue;
    }
    size_t j = i + 1;
    // A modifier is dropped only when a letter follows it, so "%Ey" becomes "%y" and "%OD" becomes
    // "%m/%d/%y", while a trailing "%E" stays as it is.
    if ((fmt[j] == 'E' || fmt[j] == 'O') && j + 1 < fmt.size()) ++j;
    switch (fmt[j]) {
      case 'D':
        out += "%m/%d/%y";
        break;
      case 'F':
        out += "%Y-%m-%d";
        break;
      default:
        out.push_back('%');
        out.push_back(fmt[j]);
        break;
    }
    // The loop's ++i then steps past the conversion letter.
    i = j;
  }
  return out;
}

// Reads 1 to max_digits digits after optional blanks; the number of digits
// read goes to *digits.
bool ReadNumber(std::string_view text, size_t* pos, int max_digits, int* value, int* digits) {
  while (*pos < text.size() && text[*pos] == ' ') ++*pos;
  int n = 0;
  int v = 0;
  // The digit cap stops "20240131" under %d after "20", and keeps the value at or below 9999.
  while (*pos < text.size() && n < max_digits && text[*pos] >= '0' && text[*pos] <= '9') {
    v = v * 10 + (text[*pos] - '0');
    ++*pos;
    ++n;
  }
  if (n == 0) return false;
  *value = v;
  *digits = n;
  return true;
}

// Only kUnsupported lets ParseShortDate fall back to strptime; kJunk is final.
enum class ParseResult { kOk, kJunk, kUnsupported };

ParseResult ParseWithFormat(std::string_view fmt, std::string_view text, int* year, int* month, int* day) {
  size_t pos = 0;
  // -1 marks a field the format never filled, which is rejected after the loop.
  int y = -1;
  int m = -1;
  int d = -1;
  auto skip_blanks = [&] {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  };
  skip_blanks();
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char f = fmt[i];
    // A blank in the format matches zero or more blanks in the text, so "%d. %m" also accepts
    // "1.2".
    if (IsBlank(f)) {
      skip_blanks();
      continue;
    }
    if (f != '%' || i + 1 >= fmt.size()) {
      if (pos >= text.size() || text[pos] != f) return ParseResult::kJunk;
      ++pos;
      continue;
    }
    // The check above guarantees that i + 1 is in range here.
    const char conv = fmt[++i];
    int value = 0;
    int digits = 0;
    switch (conv) {
      case 'd':
      case 'e':
        if (!ReadNumber(text, &pos, 2, &value, &digits)) return ParseResult::kJunk;
        d = value;
        break;
      case 'm':
        if (!ReadNumber(text, &pos, 2, &value, &digits)) return ParseResult::kJunk;
        m = value;
        break;
      case 'y':
      case 'Y':
        if (!ReadNumber(text, &pos, 4, &value, &digits)) return ParseResult::kJunk;
        // One or two digits go through the %y pivot: "68" gives 2068, "69" gives 1969 and "5"
        // gives 2005. Three digits, such as "202", are junk. A field that appears twice keeps its
        // last value.
        if (digits <= 2) {
          y = value < 69 ? 2000 + value : 1900 + value;
        } else if (digits == 4) {
          y = value;
        } else {
          return ParseResult::kJunk;
        }
        break;
      case 'n':
      case 't':
        skip_blanks();
        break;
      case '%':
        if (pos >= text.size() || text[pos] != '%') return ParseResult::kJunk;
        ++pos;
        break;
      // A single unknown conversion rejects the whole hand parse, even if the text would match.
      default:
        return ParseResult::kUnsupported;
    }
  }
  skip_blanks();
  // Every character must be consumed, and day, month and year must all have been seen.
  if (pos != text.size() || y < 0 || m < 0 || d < 0) return ParseResult::kJunk;
  if (!ValidDate(y, m, d)) return ParseResult::kJunk;
  *year = y;
  *month = m;
  *day = d;
  return ParseResult::kOk;
}

// Formats with conversions the own parser does not know (month names and
// the like) are left to strptime.
bool ParseWithStrptime(std::string_view fmt, std::string_view text, int* year, int* month, int* day) {
  const std::string f(fmt);
  const std::string t(text);
  std::tm tm{};
  // These sentinels turn into day 0, month 0 and year -8100, so ValidDate rejects a field that
  // strptime left unset.
  tm.tm_mday = 0;
  tm.tm_mon = -1;
  tm.tm_year = -10000;
  const char* end = strptime(t.c_str(), f.c_str(), &tm);
  if (end == nullptr) return false;
  while (*end != '\0' && IsBlank(*end)) ++end;
  if (*end != '\0') return false;
  const int y = tm.tm_year + 1900;
  const int m = tm.tm_mon + 1;
  const int d = tm.tm_mday;
  if (!ValidDate(y, m, d)) return false;
  *year = y;
  *month = m;
  *day = d;
  return true;
}

// A separator goes before each digit that has a multiple of three digits left: "1234567" (n=7)
// gets one at i=1 and one at i=4, giving "1,234,567".
std::string InsertSeparators(std::string_view digits, std::string_view separator) {
  std::string out;
  const size_t n = digits.size();
  out.reserve(n + (n / 3) * separator.size());
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.append(separator);
    out.push_back(digits[i]);
  }
  return out;
}

void AppendPadded(std::string* out, long value, int width) {
  char buf[32];
  // Zero-pads to at least width digits; width 1 gives no padding.
  std::snprintf(buf, sizeof buf, "%0*ld", width, value);
  out->append(buf);
}

}  // namespace

std::string ThousandsSeparator() {
  std::string sep = FromLocale(nl_langinfo(THOUSEP));
  return sep.empty() ? std::string(",") : sep;
}

std::string ShortDateFormat() {
  std::string fmt = FromLocale(nl_langinfo(D_FMT));
  return fmt.empty() ? std::string("%m/%d/%y") : fmt;
}

// Expanding first makes %D read as "mm/dd/yy". A conversion it does not know stays as "%" plus its
// letter.
std::string ShortDateFormatText() {
  const std::string fmt = ExpandDateFormat(ShortDateFormat());
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      out.push_back(fmt[i]);
      continue;
    }
    switch (fmt[++i]) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "mm"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'b':
      case 'h': out += "mmm"; break;
      case 'B': out += "mmmm"; break;
      case 'a': out += "ddd"; break;
      case 'A': out += "dddd"; break;
      case 'n':
      case 't': out += " "; break;
      case '%': out += "%"; break;
      default:
        out.push_back('%');
        out.push_back(fmt[i]);
        break;
    }
  }
  return out;
}

std::string FormatThousands(int64_t value, std::string_view separator) {
  // The magnitude as unsigned, so INT64_MIN works too.
  const uint64_t mag = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // 24 bytes hold the 20 digits of the largest uint64_t. For example, -1234 gives mag 1234 and the
  // result "-1,234".
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, mag);
  std::string out = value < 0 ? "-" : "";
  out += InsertSeparators(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), separator);
  return out;
}

std::string FormatThousands(int64_t value) { return FormatThousands(value, ThousandsSeparator()); }

std::string FormatNumber(double value, int decimals) {
  // decimals is clamped to the range 0 to 18.
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  // 400 bytes fit DBL_MAX in fixed notation: 309 integer digits plus a sign, a dot and 18
  // decimals. If to_chars still fails, the result is empty.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return {};
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // inf and nan are returned as to_chars wrote them, sign included.
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::string(buf, res.ptr);  // inf, nan
  const size_t dot = s.find('.');
  const std::string_view int_part = s.substr(0, dot);
  std::string out;
  // A value that rounds to zero shows no sign.
  if (negative && s.find_first_not_of("0.") != std::string_view::npos) out = "-";
  out += InsertSeparators(int_part, ThousandsSeparator());
  // With 0 decimals there is no dot, so no decimal mark is written.
  if (dot != std::string_view::npos) {
    std::string radix = FromLocale(nl_langinfo(RADIXCHAR));
    out += radix.empty() ? std::string(".") : radix;
    out.append(s.substr(dot + 1));
  }
  return out;
}

std::string FormatShortDate(std::string_view d_fmt, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  // Fill in the weekday and day of the year for formats that show them.
  std::tm norm = tm;
  // timegm works on a copy, so only the weekday and day of the year reach tm. If it fails, both
  // stay 0.
  if (timegm(&norm) != static_cast<std::time_t>(-1)) {
    tm.tm_wday = norm.tm_wday;
    tm.tm_yday = norm.tm_yday;
  }
  const std::string fmt(d_fmt);
  char buf[256];
  // strftime returns 0 when the text does not fit, so buf[n] is always in range and an overlong
  // result becomes "".
  const size_t n = std::strftime(buf, sizeof buf, fmt.c_str(), &tm);
  buf[n] = '\0';
  return FromLocale(buf);
}

std::string FormatShortDate(int year, int month, int day) {
  return FormatShortDate(ShortDateFormat(), year, month, day);
}

bool ParseShortDate(std::string_view d_fmt, std::string_view text, int* year, int* month, int* day) {
  const std::string fmt = ExpandDateFormat(d_fmt);
  // The expanded format is also what strptime gets, so %D and %F never reach it.
  switch (ParseWithFormat(fmt, text, year, month, day)) {
    case ParseResult::kOk:
      return true;
    case ParseResult::kJunk:
      return false;
    case ParseResult::kUnsupported:
      break;
  }
  return ParseWithStrptime(fmt, text, year, month, day);
}

bool ParseShortDate(std::string_view text, int* year, int* month, int* day) {
  return ParseShortDate(ShortDateFormat(), text, year, month, day);
}

std::string FormatDateTime(std::string_view pattern, const std::tm& local, int millis) {
  std::string out;
  out.reserve(pattern.size() + 8);
  // Longer tokens are tested first, so "yyyy" is not read as two "yy", nor "hh" as "h" twice. A
  // lone "m" or "y" is literal: "yyy" gives the two-digit year followed by "y". For example,
  // "yyyy-mm-dd hh:nn:ss.zzz" gives "2024-03-05 09:07:02.045".
  auto at = [&](size_t i, std::string_view token) { return pattern.substr(i, token.size()) == token; };
  for (size_t i = 0; i < pattern.size();) {
    if (at(i, "yyyy")) {
      AppendPadded(&out, local.tm_year + 1900L, 4);
      i += 4;
    } else if (at(i, "yy")) {
      // Only the last two digits are kept: 2024 gives "24".
      AppendPadded(&out, (local.tm_year + 1900L) % 100, 2);
      i += 2;
    } else if (at(i, "mm")) {
      AppendPadded(&out, local.tm_mon + 1L, 2);
      i += 2;
    } else if (at(i, "dd")) {
      AppendPadded(&out, local.tm_mday, 2);
      i += 2;
    } else if (at(i, "hh")) {
      AppendPadded(&out, local.tm_hour, 2);
      i += 2;
    } else if (at(i, "h")) {
      AppendPadded(&out, local.tm_hour, 1);
      i += 1;
    } else if (at(i, "nn")) {
      AppendPadded(&out, local.tm_min, 2);
      i += 2;
    } else if (at(i, "ss")) {
      AppendPadded(&out, local.tm_sec, 2);
      i += 2;
    } else if (at(i, "zzz")) {
      // The width is a minimum, so millis of 1000 or more prints every digit.
      AppendPadded(&out, millis, 3);
      i += 3;
    } else if (at(i, "z")) {
      AppendPadded(&out, millis, 1);
      i += 1;
    } else {
      out.push_back(pattern[i]);
      ++i;
    }
  }
  return out;
}

std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  // A zeroed tm has day 0, so the year and day are set to make the fallback a real date.
  if (localtime_r(&t, &tm) == nullptr) {
    tm = std::tm{};
    tm.tm_year = 70;
    tm.tm_mday = 1;
  }
  return tm;
}

}  // namespace korvu::sys
