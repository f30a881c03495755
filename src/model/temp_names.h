// Names of the temporary files a copy writes into before it replaces its
// target. A copy never writes into the target itself: on local file
// systems it fills a file without a name and links it into place only when
// the data is complete (and verified), using one of these names for the
// last step when a target is replaced; elsewhere it fills a file under one
// of these names and renames it over the target. A crash mid-copy can
// therefore leave at most a stray temporary file behind, never a truncated
// target; the preview knows these names and does not list them as the
// user's files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/fs.h"

namespace korvu::model {

// Every temporary copy name begins with this, then 8 lowercase hex digits
// and a "-", then (as much as fits of) the target's own name.
inline constexpr std::string_view kCopyTempPrefix = ".korvu-tmp-";

// Longest file name in bytes that the file systems take (NAME_MAX).
inline constexpr size_t kMaxNameBytes = 255;

// The temporary name of a file moved across file systems (sys::PosixFs):
// this prefix, 16 hex digits, ".tmp".
inline constexpr std::string_view kMoveTempPrefix = ".korvu-move-";

// True for a name that CopyTempName made (any tag, any rest), for the
// temporary name of a move across file systems, and for the probe file of
// a folder's file system (sys::kProbeNamePrefix).
inline bool IsCopyTempName(std::string_view name) {
  if (name.substr(0, sys::kProbeNamePrefix.size()) == sys::kProbeNamePrefix) return true;
  if (name.substr(0, kMoveTempPrefix.size()) == kMoveTempPrefix) {
    return name.size() == kMoveTempPrefix.size() + 16 + 4 && name.substr(name.size() - 4) == ".tmp";
  }
  if (name.size() < kCopyTempPrefix.size() + 9 || name.substr(0, kCopyTempPrefix.size()) != kCopyTempPrefix) {
    return false;
  }
  for (size_t i = kCopyTempPrefix.size(); i < kCopyTempPrefix.size() + 8; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return name[kCopyTempPrefix.size() + 8] == '-';
}

// The temporary name for a copy onto `target_name` (a name in drive form,
// no folder): prefix, `tag` as 8 hex digits, "-", and the target's name cut
// at a character boundary so that the whole name stays within
// kMaxNameBytes. The drive form of a name is never shorter in bytes than
// the name on disk, so the result fits the file system's limit too.
inline std::string CopyTempName(std::string_view target_name, uint32_t tag) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kCopyTempPrefix);
  for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(tag >> shift) & 0xF];
  name += '-';
  size_t keep = std::min(target_name.size(), kMaxNameBytes - name.size());
  // Do not cut a UTF-8 sequence: back up over continuation bytes.
  while (keep > 0 && keep < target_name.size() && (static_cast<unsigned char>(target_name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  name.append(target_name.substr(0, keep));
  return name;
}

}  // namespace korvu::model
