// Removing files and folders, shredding, and file times as local
// date-times. None of these reports to the user; callers write the report
// lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/session.h"
#include "sys/fs.h"

namespace korvu::execute {

// Deletes one file or folder (a folder with everything in it): into the
// desktop's trash with `use_recycle_bin`, else finally. False when nothing
// is at the path, when the path is a drive root (shorter than 4 characters,
// the long-path prefix not counted), or when the deletion failed. A trash
// that fails is a failure: it never turns into a final deletion. Links are
// removed themselves, never what they point to.
bool DeleteToRecycleBin(sys::Fs& fs, std::string_view path, bool use_recycle_bin);

// Deletes a folder's contents and then the folder with plain file-system
// calls. Sub-folders only with `recursive`; hidden and system entries
// (links, FIFOs, sockets, devices) only with `include_special` (folders are
// always taken). Links are never followed: a link, also one to a folder, is
// removed as a link; a link given as `folder` is removed itself. Failures of
// single entries are passed over. True when the folder itself is gone at the
// end; false for paths of 4 characters or fewer and for missing folders.
bool DeleteDirTree(sys::Fs& fs, std::string_view folder, bool include_special, bool recursive);

// Overwrites a regular file with one pass of random data in place (blocks of
// 32,768 bytes from one buffer), under a temporary name "$" + six digits +
// ".tmp" in its folder, then deletes it. Reports through s.run.CopyStatus:
// 255 at the start, 0 when the file is gone at the end (also after a break,
// kCopyBreak in CopyStatus, stopped the overwriting); left at 255 when the
// path is 260 characters or longer, is not a regular file (links and system
// entries are never shredded) or cannot be renamed or opened. Pumps messages
// every 160 blocks. Any file size.
//
// Returns 0 only when every byte was overwritten, flushed to the disk and
// the file deleted. Otherwise the first failure: ENAMETOOLONG, EINVAL (not a
// regular file), EEXIST (no free temporary name), ECANCELED (a break cut
// the overwriting short), or the errno of the step that failed. A file whose
// overwriting failed part way is still deleted (what was overwritten stays
// overwritten, and the rest is not left behind under a temporary name); a
// file that could not be opened or deleted gets its own name back. A file
// that has other names (hard links) is never overwritten: this name alone
// is deleted and the result is EMLINK.
[[nodiscard]] sys::Error ShredFile(app::Session& s, std::string_view path);

// The times of a file or folder (links followed), nanoseconds since 1970
// UTC. The platform keeps no settable creation time: `creation_ns` is the
// status-change time.
struct EntryTimes {
  int64_t creation_ns = 0;
  int64_t access_ns = 0;
  int64_t write_ns = 0;
};
// False when the entry is not found.
bool GetFileTimesLocal(sys::Fs& fs, std::string_view path, EntryTimes* times);
// Sets the times of a file or folder through the DOS form (even seconds of
// local time). sys::kTimeOmit leaves a time as it is; the creation time
// cannot be set on this platform and is ignored. False when the entry is
// missing or the times cannot be set.
bool SetFileTimesLocal(sys::Fs& fs, std::string_view path, int64_t creation_ns, int64_t access_ns,
                       int64_t write_ns);

}  // namespace korvu::execute
