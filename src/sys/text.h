// Small string helpers shared by the batch interpreter, the batch line
// builder, the usage log, the execute driver and the report writer. Texts
// are UTF-8; the "NoCase" helpers compare by Unicode simple upper-casing
// (sys/utf.h). An empty search text never occurs anywhere, so a helper
// given one leaves its text unchanged.
#pragma once

#include <string>
#include <string_view>

namespace korvu::sys {

// The text between the first `start` and the first `end` that follows it
// (case-sensitive); empty when either mark is missing.
std::string ExtractBetween(std::string_view text, std::string_view start, std::string_view end);

// As ExtractBetween; when both marks are found, the start mark, the value and
// the end mark are also removed from *text. Otherwise *text stays as it was
// and the result is empty.
std::string CutBetween(std::string* text, std::string_view start, std::string_view end);

// The first occurrence of `find`, ignoring case, replaced by `with`.
std::string ReplaceFirstNoCase(std::string_view find, std::string_view with, std::string_view text);
// Every occurrence of `find` (case-sensitive) replaced by `with`; the
// inserted text is not searched again.
std::string ReplaceAllCase(std::string_view find, std::string_view with, std::string_view text);
// Every occurrence of `find`, ignoring case, replaced by `with`.
std::string ReplaceAllNoCase(std::string_view find, std::string_view with, std::string_view text);

// Exchanges `first` and `second` in one pass from left to right, ignoring
// case: at each step the occurrence that starts earlier (`first` on a tie) is
// replaced by the other text, and the search goes on after it. Inserted text
// is never searched again, so SwapNoCase("A", "B", "ab") is "BA".
std::string SwapNoCase(std::string_view first, std::string_view second, std::string_view text);

// The text without leading and trailing blanks and control characters
// (every character up to U+0020).
std::string Trim(std::string_view text);
// The same at the end only.
std::string_view TrimRightView(std::string_view text);

// Byte offset of the first occurrence of `needle` at or after byte `from`,
// ignoring case, or npos. *match_length receives the length in bytes of the
// matched part of `haystack` (upper-casing may change byte lengths).
size_t FindNoCaseLength(std::string_view haystack, std::string_view needle, size_t from,
                        size_t* match_length);

// Value of a hexadecimal digit; -1 for any other character.
int HexValue(char c);
// Decodes %XX escapes (GVFS mount names); other text is kept as it is.
std::string PercentDecode(std::string_view s);

// The text on one line: CR LF and LF shown as "\n", a lone CR as "\r".
std::string OneLine(std::string_view text);

}  // namespace korvu::sys
