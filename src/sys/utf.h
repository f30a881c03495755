// UTF-8 text helpers. Every text inside the program is UTF-8 in the drive
// form of paths; the helpers here give lengths and case-insensitive
// comparisons the way the program's line formats count them (UTF-16 code
// units, Unicode simple upper-casing).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvu::sys {

// Decodes one code point at *pos and advances *pos past it. A malformed
// sequence yields U+FFFD and advances by one byte.
char32_t DecodeUtf8(std::string_view text, size_t* pos);

// Appends the UTF-8 form of `cp` to *out.
void AppendUtf8(std::string* out, char32_t cp);

bool IsValidUtf8(std::string_view text);

// Length in UTF-16 code units: the length that path limits and column
// widths are counted in.
size_t SpecLength(std::string_view text);

// Byte offset of the first `units` UTF-16 code units (clamped to the text).
size_t ByteOffsetOfUnits(std::string_view text, size_t units);

// Unicode simple upper-casing of a single code point / a whole text.
char32_t UpperChar(char32_t cp);
std::string UpperCase(std::string_view text);
// Upper-cases ASCII a-z only (volume labels, drive letters).
std::string UpperAscii(std::string_view text);

// Compares without regard to case: <0, 0, >0 by upper-cased code points.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Byte offset of the first occurrence of `needle` at or after byte `from`,
// without regard to case; npos when absent.
size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);

}  // namespace korvu::sys
