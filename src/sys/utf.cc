/*
 * Decodes and encodes UTF-8 by hand, and builds the length, offset and case-insensitive helpers on
 * DecodeUtf8. DecodeUtf8 turns each malformed byte into U+FFFD and steps one byte, so the loops
 * here move forward by at least one byte per step. ASCII bytes take a fast path almost everywhere.
 * Non-ASCII case folding goes through a C.UTF-8 locale that is made once, on first use. Without
 * such a locale, non-ASCII characters compare and upper-case as they are.
 */
#include "sys/utf.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace korvu::sys {

char32_t DecodeUtf8(std::string_view s, size_t* pos) {
  const size_t n = s.size();
  size_t i = *pos;
  const unsigned char c0 = static_cast<unsigned char>(s[i]);
  if (c0 < 0x80) {
    *pos = i + 1;
    return c0;
  }
  // Sets the sequence length, the payload bits of the lead byte and the smallest code point that
  // needs this length. For example, C3 A9 gives len 2 and cp 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((c0 & 0xE0) == 0xC0) {
    len = 2; cp = c0 & 0x1F; min = 0x80;
  } else if ((c0 & 0xF0) == 0xE0) {
    len = 3; cp = c0 & 0x0F; min = 0x800;
  } else if ((c0 & 0xF8) == 0xF0) {
    len = 4; cp = c0 & 0x07; min = 0x10000;
  } else {
    *pos = i + 1;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text counts as malformed. Only its lead byte is consumed,
  // and the bytes after it are read again on their own.
  if (i + len > n) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, which is below min 0x80), values past U+10FFFF,
  // and the surrogate range, which UTF-8 may not carry.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *pos = i + 1;
    return 0xFFFD;
  }
  *pos = i + len;
  return cp;
}

void AppendUtf8(std::string* out, char32_t cp) {
  // Writes the shortest form for cp's range. cp is not checked, so a surrogate value is written as
  // three bytes and anything from 0x10000 up as four.
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      ++pos;
      continue;
    }
    if (DecodeUtf8(text, &pos) == 0xFFFD && pos == start + 1) {
      // A real U+FFFD is three bytes long; one byte means malformed.
      return false;
    }
  }
  return true;
}

size_t SpecLength(std::string_view text) {
  size_t units = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      ++pos;
      ++units;
      continue;
    }
    // A code point from U+10000 up is a surrogate pair in UTF-16 and counts twice; a malformed
    // byte counts once. For example, "a" followed by U+1F600 gives 1 + 2 = 3.
    units += DecodeUtf8(text, &pos) >= 0x10000 ? 2 : 1;
  }
  return units;
}

size_t ByteOffsetOfUnits(std::string_view text, size_t units) {
  size_t pos = 0;
  size_t counted = 0;
  while (pos < text.size() && counted < units) {
    size_t next = pos;
    const char32_t cp = DecodeUtf8(text, &next);
    const size_t w = cp >= 0x10000 ? 2 : 1;
    // Stops before a code point that would overshoot. For U+1F600 followed by "b", units 1 returns
    // 0 and units 2 returns 4. More units than the text holds give the text's size.
    if (counted + w > units) break;
    counted += w;
    pos = next;
  }
  return pos;
}

namespace {

locale_t Utf8Locale() {
  // Made once, on the first call, as a function-local static. It stays null when neither locale
  // name exists, and it is kept for the rest of the program's run.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

char32_t UpperChar(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  // Private-use characters carry raw name bytes; never fold them.
  if (cp >= 0xE000 && cp <= 0xF8FF) return cp;
  locale_t loc = Utf8Locale();
  // Without a UTF-8 locale, non-ASCII code points come back unchanged.
  if (loc == static_cast<locale_t>(0)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
}

std::string UpperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      out.push_back(static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c));
      ++pos;
      continue;
    }
    const size_t start = pos;
    const char32_t cp = DecodeUtf8(text, &pos);
    if (cp == 0xFFFD && pos == start + 1) {
      out.push_back(static_cast<char>(c));  // keep malformed bytes as they are
      continue;
    }
    // The upper-cased character may take a different number of bytes than the original, so the
    // result's length can differ from the input's.
    AppendUtf8(&out, UpperChar(cp));
  }
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes from 0x80 up fall outside a-z, so multi-byte characters pass through unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[j]);
    char32_t x;
    char32_t y;
    // The byte fast path applies only when both sides are ASCII. Otherwise both sides are decoded,
    // so each step still compares one code point from each text.
    if (ca < 0x80 && cb < 0x80) {
      x = (ca >= 'a' && ca <= 'z') ? ca - 32 : ca;
      y = (cb >= 'a' && cb <= 'z') ? cb - 32 : cb;
      ++i;
      ++j;
    } else {
      x = UpperChar(DecodeUtf8(a, &i));
      y = UpperChar(DecodeUtf8(b, &j));
    }
    if (x != y) return x < y ? -1 : 1;
  }
  // When the texts are equal up to the shorter one's end, the longer one sorts after it: "ab"
  // against "ABC" gives -1.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // Upper-casing can change byte lengths, so compare code point by code point.
  size_t i = 0;
  size_t j = 0;
  while (j < prefix.size()) {
    if (i >= text.size()) return false;
    if (UpperChar(DecodeUtf8(text, &i)) != UpperChar(DecodeUtf8(prefix, &j))) return false;
  }
  return true;
}

size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from) {
  // An empty needle is found at `from` itself whenever `from` lies within the text, including at
  // its very end.
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  for (size_t pos = from; pos < haystack.size();) {
    if (StartsWithNoCase(haystack.substr(pos), needle)) return pos;
    // Steps one code point, or one byte on malformed input, so matches start on character
    // boundaries whenever `from` does.
    DecodeUtf8(haystack, &pos);
  }
  return std::string_view::npos;
}

}  // namespace korvu::sys
