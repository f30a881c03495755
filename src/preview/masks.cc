/*
 * Compiles each comma-separated mask once into tokens over upper-cased code points, and keeps
 * every valid item. A name is upper-cased the same way and tried against each item in turn.
 * Matching walks tokens and characters together and, on a mismatch, retries from the most recent
 * star one character further on.
 */
#include "preview/masks.h"

#include <string>
#include <vector>

#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::preview {
namespace {

std::u32string UpperCodePoints(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // Both masks and names pass through here, so the comparison ignores case per decoded code point
  // rather than per byte.
  for (size_t i = 0; i < text.size();) out.push_back(sys::UpperChar(sys::DecodeUtf8(text, &i)));
  return out;
}

// One element of a compiled mask.
struct Token {
  enum Kind { kChar, kAny, kStar, kSet } kind = kChar;
  char32_t ch = 0;
  bool negate = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // for kSet

  bool Matches(char32_t c) const {
    switch (kind) {
      case kChar:
        return c == ch;
      case kAny:
        return true;
      case kSet: {
        bool in = false;
        for (const auto& [lo, hi] : ranges) {
          if (c >= lo && c <= hi) {
            in = true;
            break;
          }
        }
        // A negated set inverts membership. "[!a-c]" is stored as A..C, so 'B' is in range and the
        // token fails.
        return in != negate;
      }
      case kStar:
        // A star never matches a single character; MatchTokens handles it as a backtracking point.
        return false;
    }
    return false;
  }
};

// False for a mask that is not valid (an unclosed "[").
bool Compile(const std::u32string& mask, std::vector<Token>* out) {
  for (size_t i = 0; i < mask.size(); ++i) {
    Token t;
    const char32_t c = mask[i];
    if (c == U'*') {
      // Consecutive stars collapse into one, so "**" behaves as "*".
      if (!out->empty() && out->back().kind == Token::kStar) continue;
      t.kind = Token::kStar;
    } else if (c == U'?') {
      t.kind = Token::kAny;
    } else if (c == U'[') {
      t.kind = Token::kSet;
      size_t j = i + 1;
      // The '!' negates only when it comes right after '['; anywhere else it is a literal member.
      if (j < mask.size() && mask[j] == U'!') {
        t.negate = true;
        ++j;
      }
      bool closed = false;
      while (j < mask.size()) {
        if (mask[j] == U']') {
          closed = true;
          break;
        }
        char32_t lo = mask[j];
        char32_t hi = lo;
        // A '-' that comes before ']' or ends the mask is literal. "[a-]" holds 'A' and '-'.
        if (j + 2 < mask.size() && mask[j + 1] == U'-' && mask[j + 2] != U']') {
          hi = mask[j + 2];
          j += 2;
        }
        // A reversed range such as "[c-a]" is stored as A..C.
        if (hi < lo) std::swap(lo, hi);
        t.ranges.emplace_back(lo, hi);
        ++j;
      }
      if (!closed) return false;
      // The index is left on the ']'; the loop's increment steps past it.
      i = j;
    } else {
      t.ch = c;
    }
    out->push_back(std::move(t));
  }
  return true;
}

// Glob match with one backtracking point for the last "*".
bool MatchTokens(const std::vector<Token>& tokens, const std::u32string& name) {
  size_t t = 0;
  size_t n = 0;
  size_t star_t = std::u32string::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::kStar) {
      star_t = t++;
      star_n = n;
    } else if (t < tokens.size() && tokens[t].Matches(name[n])) {
      ++t;
      ++n;
    } else if (star_t != std::u32string::npos) {
      t = star_t + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Token::kStar) ++t;
  return t == tokens.size();
}

}  // namespace

struct MaskList::Item {
  std::vector<Token> tokens;
};

MaskList::MaskList(std::string_view list) {
  if (sys::Trim(list).empty()) return;
  while (true) {
    const size_t comma = list.find(',');
    auto item = std::make_shared<Item>();
    // An invalid item is silently left out. An empty item between commas compiles to no tokens and
    // matches only an empty name.
    if (Compile(UpperCodePoints(sys::Trim(list.substr(0, comma))), &item->tokens)) {
      items_.push_back(std::move(item));
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

bool MaskList::Matches(std::string_view name) const {
  if (items_.empty()) return false;
  // The name is upper-cased once and then reused for every item.
  const std::u32string upper_name = UpperCodePoints(name);
  for (const auto& item : items_) {
    if (MatchTokens(item->tokens, upper_name)) return true;
  }
  return false;
}

}  // namespace korvu::preview
