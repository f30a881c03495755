/*
 * Implements the string helpers on UTF-8 byte views. Case-blind search walks haystack and needle
 * one code point at a time, upper-casing each, and reports the matched length in haystack bytes,
 * because upper-casing can pair characters of different byte lengths. The NoCase replace and swap
 * helpers build on that search and resume right after each match. The other helpers work on raw
 * bytes.
 */
#include "sys/text.h"

#include "sys/utf.h"

namespace korvu::sys {

namespace {

constexpr size_t npos = std::string_view::npos;

// The comparison is unsigned, so UTF-8 bytes of 0x80 and up are never trimmed; only blanks and
// control characters are.
inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Next code point of `text` at *pos, upper-cased; ASCII without decoding.
inline char32_t NextUpper(std::string_view text, size_t* pos) {
  const unsigned char c = static_cast<unsigned char>(text[*pos]);
  if (c < 0x80) {
    ++*pos;
    // ASCII letters are upper-cased by subtracting 32, so 'a' (97) becomes 'A' (65); other ASCII
    // is returned unchanged.
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
  }
  return UpperChar(DecodeUtf8(text, pos));
}

// Length in bytes of the part of `text` from `pos` that equals `needle`
// without regard to case, or npos when it does not start there.
size_t MatchNoCaseAt(std::string_view text, size_t pos, std::string_view needle) {
  size_t i = pos;
  size_t j = 0;
  while (j < needle.size()) {
    if (i >= text.size()) return npos;
    if (NextUpper(text, &i) != NextUpper(needle, &j)) return npos;
  }
  // The length counts text bytes, and it can differ from needle.size() when the two cases of a
  // letter encode to different byte lengths.
  return i - pos;
}

// Advances `pos` to the start of the next code point.
inline void SkipCodePoint(std::string_view text, size_t* pos) {
  if (static_cast<unsigned char>(text[*pos]) < 0x80) {
    ++*pos;
  } else {
    DecodeUtf8(text, pos);
  }
}

}  // namespace

size_t FindNoCaseLength(std::string_view haystack, std::string_view needle, size_t from,
                        size_t* match_length) {
  *match_length = 0;
  // An empty needle never matches, so the replace loops that call this end at once instead of
  // matching empty text forever.
  if (needle.empty()) return npos;
  for (size_t pos = from; pos < haystack.size();) {
    const size_t len = MatchNoCaseAt(haystack, pos, needle);
    if (len != npos) {
      *match_length = len;
      return pos;
    }
    // Moving by whole code points keeps every candidate match on the start of a character.
    SkipCodePoint(haystack, &pos);
  }
  return npos;
}

std::string ExtractBetween(std::string_view text, std::string_view start, std::string_view end) {
  if (start.empty() || end.empty()) return {};
  const size_t s = text.find(start);
  if (s == npos) return {};
  const size_t value = s + start.size();
  const size_t e = text.find(end, value);
  if (e == npos) return {};
  return std::string(text.substr(value, e - value));
}

std::string CutBetween(std::string* text, std::string_view start, std::string_view end) {
  if (start.empty() || end.empty()) return {};
  const size_t s = text->find(start);
  if (s == npos) return {};
  const size_t value = s + start.size();
  const size_t e = text->find(end, value);
  if (e == npos) return {};
  std::string result = text->substr(value, e - value);
  // The erase covers both marks. For "x[v]y" with "[" and "]", s is 1 and e is 3, so the value is
  // "v" and 3 bytes are erased from 1, leaving "xy".
  text->erase(s, e + end.size() - s);
  return result;
}

std::string ReplaceFirstNoCase(std::string_view find, std::string_view with, std::string_view text) {
  size_t len = 0;
  const size_t at = FindNoCaseLength(text, find, 0, &len);
  if (at == npos) return std::string(text);
  std::string out;
  out.reserve(text.size() - len + with.size());
  out.append(text.substr(0, at)).append(with).append(text.substr(at + len));
  return out;
}

std::string ReplaceAllCase(std::string_view find, std::string_view with, std::string_view text) {
  if (find.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Resuming after the found occurrence keeps inserted text out of the search; replacing "a" by
  // "aa" in "aa" gives "aaaa".
  for (size_t at; (at = text.find(find, pos)) != npos; pos = at + find.size()) {
    out.append(text.substr(pos, at - pos)).append(with);
  }
  out.append(text.substr(pos));
  return out;
}

std::string ReplaceAllNoCase(std::string_view find, std::string_view with, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  size_t len = 0;
  // Resuming at at + len, the matched byte length in text, and not at + find.size(), keeps the
  // position right when case changes the byte length.
  for (size_t at; (at = FindNoCaseLength(text, find, pos, &len)) != npos; pos = at + len) {
    out.append(text.substr(pos, at - pos)).append(with);
  }
  out.append(text.substr(pos));
  return out;
}

std::string SwapNoCase(std::string_view first, std::string_view second, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t len1 = 0;
    size_t len2 = 0;
    const size_t at1 = FindNoCaseLength(text, first, pos, &len1);
    const size_t at2 = FindNoCaseLength(text, second, pos, &len2);
    // When neither text occurs again, the rest is copied unchanged after the loop.
    if (at1 == npos && at2 == npos) break;
    const bool take_first = at2 == npos || (at1 != npos && at1 <= at2);
    const size_t at = take_first ? at1 : at2;
    out.append(text.substr(pos, at - pos)).append(take_first ? second : first);
    pos = at + (take_first ? len1 : len2);
  }
  out.append(text.substr(pos));
  return out;
}

std::string_view TrimRightView(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string Trim(std::string_view text) {
  text = TrimRightView(text);
  size_t begin = 0;
  while (begin < text.size() && IsTrimmed(text[begin])) ++begin;
  return std::string(text.substr(begin));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs two hex digits after '%'; "%41" gives 4*16+1 = 65, while "%4" at the end or
    // "%zz" is copied as written.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF is tested before a lone CR, so the pair yields one "\n" and not "\r\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else if (text[i] == '\n') {
      out += "\\n";
    } else if (text[i] == '\r') {
      out += "\\r";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace korvu::sys
