// Copying one file for the execute driver: two copy methods with progress,
// wait-window texts and message pumping, the date and attribute step, the
// flush before verification, and the status codes that the driver turns
// into its error lines.
//
// Every copy is transactional. The data goes into a new file (sys::NewFile)
// that has no name, or a temporary name beside the target
// (model/temp_names.h), and it takes the target's name only when the caller
// commits: after the data is complete, dated and, with verification,
// verified. An error, a break or a failed verification drops the new file
// and leaves the old target as it was. The routines report through
// s.run.CopyStatus and never throw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/session.h"
#include "sys/fs.h"

namespace korvu::execute {

// CopyStatus values. The driver's error-line table is keyed on them.
inline constexpr int kCopyOk = 0;
inline constexpr int kCopyBreak = -1;            // a break request stopped the copy
inline constexpr int kCopyReadError = 2;         // source missing, unreadable, or a read failed
inline constexpr int kCopySourceDenied = 5;      // source: permission refused
inline constexpr int kCopySourceBusy = 6;        // source: in use
inline constexpr int kCopyTargetDenied = 7;      // target: permission refused
inline constexpr int kCopySamePath = 8;          // source and target are one file; or target in use
inline constexpr int kCopyTargetNotMade = 101;   // path too long (buffered), or target not creatable
inline constexpr int kCopyWriteError = 102;      // a write failed (disk full, quota, I/O error)
inline constexpr int kCopyNotDone = 255;         // the value a copy starts with
inline constexpr int kCopyVerifyFailed = 512;    // checksums of source and copy differ
// Errors that none of the codes above describes are kCopySystemBase + errno;
// the driver shows them with the system's text (CopyStatusText).
inline constexpr int kCopySystemBase = 1000;

// Where in a copy an error number came from.
enum class CopyStep {
  kOpenSource,    // opening or looking up the source
  kReadSource,    // reading the source
  kCreateTarget,  // creating the new file for the target
  kWriteTarget,   // writing the new file
  kCopyData,      // the file system's whole-file copy, the source known readable
  kFinish,        // closing the new file or putting it in place of the target
};

// The one translator from an errno value to a CopyStatus: 0 for 0,
// kCopyBreak for ECANCELED, else the code of the step's table (for example
// a missing source kCopyReadError, EACCES on the target kCopyTargetDenied,
// ENOSPC and EDQUOT kCopyWriteError); kCopySystemBase + err where no code
// fits.
int CopyStatusOfErrno(sys::Error err, CopyStep step);
// Fails the copy with `err` at `step`: s.run.CopyStatus := its status,
// s.run.CopyErrno := err. Returns the status.
int CopyFailed(app::Session& s, sys::Error err, CopyStep step);
// The system's text of an errno value (strerror).
std::string SystemErrorText(sys::Error err);
// The system's text of a CopyStatus, for the driver's generic error line.
std::string CopyStatusText(int status);

// Size of a regular file (links followed); -1 when there is none.
int64_t FileSize64(sys::Fs& fs, std::string_view path);

// Moves the progress bar to CopiedBytes / PlannedBytes (when anything is
// planned) and, with `percent_in_title` (an interactive run), the
// application title to "Korvu - " + the position + "%". Calls the host only
// when the position changed.
void ExecUpdateProgress(app::Session& s, bool percent_in_title);

// A copy that is complete but not yet in place (see sys::NewFile); empty
// when there is none.
using PendingCopy = std::unique_ptr<sys::NewFile>;

// What a copy read about its source from the opened file before the data
// (permission bits and modification time) and what it met on its way,
// handed to CopyFileDate so that the date step need not read them again and
// dates the copy by the source as it was copied.
struct CopySource {
  bool known = false;      // mode and write_ns hold the source's
  // The copy was made with the source's permission bits, as the native copy
  // makes it, and still owes it the bits and the time (see CopyFileNative).
  bool deferred = false;
  uint32_t mode = 0;
  int64_t write_ns = 0;
  uint32_t uid = 0;  // the source's owner and group
  uint32_t gid = 0;
  // The source's size or modification time changed while it was copied:
  // the copy may mix old and new data.
  bool changed = false;
  // The target's file system took none of the source's extended
  // attributes; the copy is complete without them.
  bool attributes_dropped = false;
  // The copy runs as root and the target's file system would not take the
  // source's owner: the copy belongs to root.
  bool owner_dropped = false;
};

// A copy whose source changed while it was read is dated this much before
// the time the source had when the copy began: the comparison counts times
// up to 5 seconds apart as equal, so the next run sees the source as newer
// and copies it again.
inline constexpr int64_t kChangedSourceSetBackNs = 6'000'000'000;

// Copies `source` into a new file for `target` through the file system's
// whole-file copy (reflink, copy_file_range or read/write), with the
// source's permission bits, extended attributes and modification time (as
// the source had it when the copy began), as the system copy does.
// With `deferred`, the copy fills it in and leaves the bits and the time to
// the date step: the caller must then call CopyFileDate(..., deferred) on
// the copy (one pass over its metadata instead of two).
// Raises CopiedBytes as it goes, shows the wait window at 5 % steps of files
// over 10,000,000 bytes, pumps messages every 16th progress call (and at
// least every 500 ms) and stops when BreakFlag is set.
// Sets s.run.CopyStatus: 0 with *copy holding the complete copy, which the
// caller must CommitCopy or DiscardCopy; otherwise *copy is empty, nothing
// is left behind and the target is untouched, and s.run.CopyErrno holds the
// system's error number when there is one. kCopySamePath when source and
// target are one file. An error is counted against the side it came from
// where the file system says so.
void CopyFileNative(app::Session& s, std::string_view source, std::string_view target, PendingCopy* copy,
                    bool percent_in_title = false, CopySource* deferred = nullptr);

// The file system's whole-file copy of `source` into a new file for
// `target` under a fresh temporary name (a few names tried while one is
// taken), as CopyFileNative makes it; touches no session, so that the copy
// pool's workers can call it. The file system's status.
[[nodiscard]] sys::Error CopyToFreshNewFile(sys::Fs& fs, std::string_view source, std::string_view target,
                                            const sys::CopyProgress& progress, sys::CopyFacts* facts,
                                            PendingCopy* copy);
// Takes over a whole-file copy that succeeded, as CopyFileNative does:
// CopyStatus 0 and, with `deferred`, the source's bits and time handed to
// the date step (*deferred); without, they are set on the copy now (a
// failure drops it and sets the status).
void KeepNativeCopy(app::Session& s, const sys::CopyFacts& facts, PendingCopy* copy, CopySource* deferred);

// The date step of a whole-file copy that left it to the date step (see
// KeepNativeCopy), done without the session, as CopyFileDate does it with
// `copy_attributes`, `offset_minutes` and `exact` (ExactFileTimes): false
// (nothing done) when the source's time has no DOS form, so CopyFileDate
// must do it and report that; otherwise true with the file system's status
// in *err.
// *owner_dropped as CopySource::owner_dropped.
bool DateNativeCopy(sys::NewFile& copy, const sys::CopyFacts& facts, bool copy_attributes, int offset_minutes,
                    bool exact, sys::Error* err, bool* owner_dropped);

// The same with the program's own block copy: blocks of 64 KiB, 256 KiB for
// sources of 100,000 kB and more; the wait window every 160 blocks; pumping
// every 160 blocks and otherwise every 900 ms; CopyStatus and BreakFlag
// tested after each block. A break shows "Copy interrupted: \r\n\r\n" +
// target and leaves kCopyBreak. A path of 260 characters or more gives
// kCopyTargetNotMade. The new file gets default permissions (CopyFileDate
// copies the source's, and its extended attributes, with CopyFileAttrib).
// `read` (optional) gets the source's bits and time as the opened source
// had them before its data was read, and whether it changed meanwhile; the
// caller hands it to CopyFileDate. Same contract for *copy as
// CopyFileNative.
void CopyFileBuffered(app::Session& s, std::string_view source, std::string_view target, PendingCopy* copy,
                      bool percent_in_title = false, CopySource* read = nullptr);

// Puts the copy in place of the target (replacing a file there). Returns
// and stores in s.run.CopyStatus 0, or the error status (CopyFailed); on an
// error the copy is dropped and the old target is untouched. *copy is
// empty after.
int CommitCopy(app::Session& s, PendingCopy* copy);
// Drops a copy that will not be committed (nothing for an empty one).
void DiscardCopy(PendingCopy* copy);

// The checksum of a copy not yet in place, read back from its start, at
// any length of the name it will have (the length limit belongs to listing
// and comparing, not to reading back the program's own copy). Sets
// s.run.ChecksumError as FileChecksum does, and lets messages through
// every 10 MiB as it does.
uint32_t ChecksumOfCopy(app::Session& s, sys::NewFile& copy);

// Sets the target's modification time to the source's in DOS form, shifted
// by `offset_minutes` (0 or -60). A source time that cannot be read, has no
// DOS form or is the DOS zero date is reported as
// "#-ERROR date copy - Wrong date: " + source and the target's time is left
// alone. Attributes, by the copy method WinCopyMethod selects: the native
// copy has copied the permission bits already, so without
// `copy_attributes` the target just gets the owner's write permission; the
// buffered copy gets the source's permission bits with `copy_attributes`.
// On a copy not yet in place, the buffered copy's attributes include the
// extended attributes and ACLs (Fs::GetExtendedAttributes).
// `copied` is what the copy routine read (the source's bits and time are
// then taken from it; when the native copy deferred them, without a DOS
// date the target gets the source's time as the system copy would have
// left it). A source that changed while it was copied dates the copy
// kChangedSourceSetBackNs earlier. A target file system without extended
// attributes sets copied->attributes_dropped.
// Returns kCopyOk, or the status of a time, bits or attributes that could
// not be set (CopyFailed): the copy must then not be put in place.
[[nodiscard]] int CopyFileDate(app::Session& s, std::string_view source, std::string_view target,
                               bool copy_attributes, int offset_minutes, CopySource* copied = nullptr);
// The same step on a copy not yet in place.
[[nodiscard]] int CopyFileDate(app::Session& s, std::string_view source, sys::NewFile& copy, bool copy_attributes,
                               int offset_minutes, CopySource* copied = nullptr);

// The process's file-creation mask (read once from /proc/self/status); -1
// when unknown. What a new file or folder gets is its mode less this mask.
int ProcessUmask();

// The folder part and the name part of a drive-form path, split at the
// last "\" only (a name may hold ":" on this platform). "C:\a.txt" gives
// "C:" and "a.txt".
std::string_view FolderOf(std::string_view path);
std::string_view NameOf(std::string_view path);

}  // namespace korvu::execute
