// The wildcard rules of folder listings ("folder\mask"): the rules of the
// platform the line formats come from, so a listing returns the same names
// here as there.
#pragma once

#include <string_view>

namespace korvu::sys {

// True when `name` matches `mask`, without regard to case:
//   *    any run of characters, also none;
//   ?    one character, or none at the end of the name or in front of the
//        name's last dot (so "a?.txt" lists "a.txt" and "ab.txt");
//   *.*  every name, with or without a dot.
// Every other character stands for itself. An empty mask matches only an
// empty name. Allocates nothing for masks without "?" or of up to 63 bytes.
// (preview::MaskList of the folder walk has rules of its own.)
bool MatchesWildcard(std::string_view name, std::string_view mask);

}  // namespace korvu::sys
