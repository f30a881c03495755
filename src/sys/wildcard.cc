#include "sys/wildcard.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sys/utf.h"

namespace korvu::sys {

namespace {

// Mask tokens: an upper-cased code point, or one of the two wildcards
// (values no code point takes).
constexpr char32_t kStar = 0xFFFFFFFF;
constexpr char32_t kQuestion = 0xFFFFFFFE;
// Masks with "?" of up to this many tokens run on one 64-bit state word.
constexpr size_t kWordTokens = 63;

inline char32_t NextUpper(std::string_view text, size_t* pos) {
  const unsigned char c = static_cast<unsigned char>(text[*pos]);
  if (c < 0x80) {
    ++*pos;
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
  }
  return UpperChar(DecodeUtf8(text, pos));
}

inline void SkipChar(std::string_view text, size_t* pos) {
  if (static_cast<unsigned char>(text[*pos]) < 0x80) {
    ++*pos;
  } else {
    DecodeUtf8(text, pos);
  }
}

inline unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  for (unsigned char c : text) any |= c;
  return any < 0x80;
}

// "*" followed by plain text (the "*.doc" of most masks), ASCII only: a
// suffix test.
bool MatchAsciiSuffix(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    if (FoldAscii(static_cast<unsigned char>(tail[i])) != FoldAscii(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

// Masks without "?": the usual greedy match that goes back to the last "*"
// on a mismatch. No allocation, linear in practice.
bool MatchStars(std::string_view name, std::string_view mask) {
  size_t n = 0;
  size_t p = 0;
  size_t star_p = std::string_view::npos;  // mask position after the last "*"
  size_t star_n = 0;                        // name position that "*" reached
  while (n < name.size()) {
    if (p < mask.size()) {
      if (mask[p] == '*') {
        star_p = ++p;
        star_n = n;
        continue;
      }
      const unsigned char a = static_cast<unsigned char>(name[n]);
      const unsigned char b = static_cast<unsigned char>(mask[p]);
      if ((a | b) < 0x80) {
        if (FoldAscii(a) == FoldAscii(b)) {
          ++n;
          ++p;
          continue;
        }
      } else if (size_t n2 = n, p2 = p; NextUpper(name, &n2) == NextUpper(mask, &p2)) {
        n = n2;
        p = p2;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    SkipChar(name, &star_n);
    n = star_n;
  }
  while (p < mask.size() && mask[p] == '*') ++p;
  return p == mask.size();
}

// Tokens of a mask; "**" counts as one "*". Returns the count.
size_t Tokenize(std::string_view mask, char32_t* tokens) {
  size_t m = 0;
  for (size_t pos = 0; pos < mask.size();) {
    const char32_t c = NextUpper(mask, &pos);
    if (c == '*') {
      if (m > 0 && tokens[m - 1] == kStar) continue;
      tokens[m++] = kStar;
    } else {
      tokens[m++] = c == '?' ? kQuestion : c;
    }
  }
  return m;
}

// Masks with "?" run as a small automaton over the name: bit j of the state
// is set when the first j tokens can match the name read so far. A "*" may
// match nothing, and so may a "?" at the end of the name or in front of its
// last dot; those moves only go forward.
bool MatchWord(std::string_view name, const char32_t* tokens, size_t m) {
  uint64_t star = 0;
  uint64_t question = 0;
  for (size_t j = 0; j < m; ++j) {
    if (tokens[j] == kStar) star |= uint64_t{1} << j;
    if (tokens[j] == kQuestion) question |= uint64_t{1} << j;
  }
  const size_t last_dot = name.rfind('.');
  auto close = [&](uint64_t s, size_t pos) {
    const uint64_t skip = star | ((pos == name.size() || pos == last_dot) ? question : 0);
    for (uint64_t t = s | ((s & skip) << 1); t != s; t = s | ((s & skip) << 1)) s = t;
    return s;
  };
  uint64_t state = close(1, 0);
  for (size_t pos = 0; pos < name.size();) {
    const char32_t c = NextUpper(name, &pos);
    uint64_t step = question;
    for (size_t j = 0; j < m; ++j) {
      if (tokens[j] == c) step |= uint64_t{1} << j;
    }
    const uint64_t next = (state & star) | ((state & step) << 1);
    if (next == 0) return false;
    state = close(next, pos);
  }
  return (state >> m) & 1;
}

// The same automaton for masks too long for one word (rare).
bool MatchLong(std::string_view name, const char32_t* tokens, size_t m) {
  std::vector<uint8_t> state(m + 1);
  std::vector<uint8_t> next(m + 1);
  const size_t last_dot = name.rfind('.');
  auto close = [&](std::vector<uint8_t>& s, size_t pos) {
    const bool question_may_skip = pos == name.size() || pos == last_dot;
    for (size_t j = 0; j < m; ++j) {
      if (s[j] && (tokens[j] == kStar || (tokens[j] == kQuestion && question_may_skip))) s[j + 1] = 1;
    }
  };
  state[0] = 1;
  close(state, 0);
  for (size_t pos = 0; pos < name.size();) {
    const char32_t c = NextUpper(name, &pos);
    bool any = false;
    std::fill(next.begin(), next.end(), 0);
    for (size_t j = 0; j < m; ++j) {
      if (!state[j]) continue;
      if (tokens[j] == kStar) {
        next[j] = 1;
        any = true;
      } else if (tokens[j] == kQuestion || tokens[j] == c) {
        next[j + 1] = 1;
        any = true;
      }
    }
    if (!any) return false;
    close(next, pos);
    state.swap(next);
  }
  return state[m] != 0;
}

}  // namespace

bool MatchesWildcard(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  if (mask.find('?') == std::string_view::npos) {
    if (mask.size() > 1 && mask[0] == '*' && mask.find('*', 1) == std::string_view::npos && IsAscii(mask) &&
        IsAscii(name)) {
      return MatchAsciiSuffix(name, mask.substr(1));
    }
    return MatchStars(name, mask);
  }

  // Each token takes at least one byte of the mask.
  char32_t inline_tokens[kWordTokens];
  if (mask.size() <= kWordTokens) {
    const size_t m = Tokenize(mask, inline_tokens);
    return MatchWord(name, inline_tokens, m);
  }
  std::vector<char32_t> tokens(mask.size());
  const size_t m = Tokenize(mask, tokens.data());
  return m <= kWordTokens ? MatchWord(name, tokens.data(), m) : MatchLong(name, tokens.data(), m);
}

}  // namespace korvu::sys
