// The file-system interface every engine goes through. Paths are in drive
// form (C:\home\ann\x, E:\x, \\server\share\x, optionally with the
// long-path prefix); the implementation maps them onto the real file system. All
// operations return an Error: 0 on success, else a POSIX errno value, which
// callers translate into their own status codes. Nothing here throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvu::sys {

using Error = int;  // 0 = success, else errno

// Attribute bits, in the values the program's line logic tests.
enum : uint32_t {
  kAttrReadOnly = 0x01,   // the owner has no write permission
  kAttrHidden = 0x02,     // the name begins with "."
  kAttrSystem = 0x04,     // not a regular file, folder or link to a file
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,    // every regular file carries it
  kAttrReparse = 0x400,   // the entry is a symbolic link
};

enum class EntryKind : uint8_t {
  kFile,        // regular file, or a link to one (then is_link is set)
  kDirectory,   // real folder, or a link to one (then is_link and kAttrSystem)
  kBrokenLink,  // link whose target is missing or unreadable
  kSpecial,     // FIFO, socket, device
};

struct DirEntry {
  std::string name;         // drive-form name (see DriveMap::NameToDrive)
  EntryKind kind = EntryKind::kFile;
  bool is_link = false;
  // This program's own unfinished copy (see IsPendingCopy); set by the
  // preview, never by a listing.
  bool pending_copy = false;
  // A link (is_link) that a root run must not follow: its owner may not
  // read the file it leads to, or it leads to another owner's folder. Set
  // by the preview (sys::LinkOwnerMayFollow), never by a listing.
  bool foreign_link = false;
  uint32_t attributes = 0;  // kAttr* bits
  uint64_t size = 0;        // 0 for folders
  int64_t mtime_ns = 0;     // last write, nanoseconds since 1970-01-01 UTC
  uint64_t dev = 0;         // device and inode of what the entry resolves to
  uint64_t ino = 0;

  bool IsDirectory() const { return kind == EntryKind::kDirectory; }
};

struct FileTimes {
  int64_t access_ns = 0;
  int64_t write_ns = 0;
  int64_t change_ns = 0;   // status change; Linux cannot set a creation time
  uint32_t mode = 0;       // permission bits (st_mode & 07777), read in the same look-up
  uint32_t uid = 0;        // owner and group, read in the same look-up
  uint32_t gid = 0;
  uint32_t links = 0;      // names the file has (hard links)
  uint64_t allocated = 0;  // bytes it takes on its disk: less than its size when it has holes
};

// The start of the name of a probe file that IgnoresCase or KeepsTimes
// makes for a moment in a folder; never a user's file.
inline constexpr std::string_view kProbeNamePrefix = ".korvu-case-probe-";

// Marks a time that SetTimes must leave unchanged.
inline constexpr int64_t kTimeOmit = INT64_MIN;

// One extended attribute of a file: its full name ("user.x") and value.
struct ExtendedAttribute {
  std::string name;
  std::string value;
  bool operator==(const ExtendedAttribute&) const = default;
};

// Where a copy into a new file failed.
enum class CopyStage : uint8_t {
  kUnknown,       // the file system's copy call failed as a whole: either side
  kOpenSource,    // opening the source
  kReadSource,    // reading the source
  kCreateTarget,  // making the new file
  kWriteTarget,   // writing, flushing or closing the new file, or giving it attributes
};

// What CopyToNewFile reports besides its status.
struct CopyFacts {
  FileTimes source;          // the source's times and permission bits when it was opened
  uint64_t source_size = 0;  // its size then
  // The source's size or modification time was different once its data
  // was copied: the copy may hold a mix of old and new data.
  bool source_changed = false;
  // The source had extended attributes or an ACL (see
  // Fs::GetExtendedAttributes) that the new file's file system cannot hold:
  // the copy is complete without them.
  bool attributes_dropped = false;
  CopyStage failed_at = CopyStage::kUnknown;  // on failure: where
};

enum class OpenMode {
  kCreateNew,   // fail with EEXIST if the file or a link exists (O_EXCL)
  kTruncate,    // create or truncate
  kExisting,    // open an existing file for writing in place (no truncation)
};

// An open file. Reads and writes are complete unless an error is returned.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes; *got = 0 at end of file. On failure *got counts
  // the bytes read into buf before the error.
  [[nodiscard]] virtual Error Read(void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes; on failure some of them may be in the file.
  [[nodiscard]] virtual Error Write(const void* buf, size_t n) = 0;
  // Moves the position for the next Read or Write to `offset`.
  [[nodiscard]] virtual Error Seek(uint64_t offset) = 0;
  // Current size of the open file.
  [[nodiscard]] virtual Error Size(uint64_t* size) = 0;
  // Times and permission bits of the open file (not of whatever its name
  // shows by now).
  [[nodiscard]] virtual Error GetTimes(FileTimes* times) = 0;
  [[nodiscard]] virtual Error Sync() = 0;  // data on disk
  // Closes the file; a delayed write error is reported here. The
  // descriptor is gone even when it fails.
  [[nodiscard]] virtual Error Close() = 0;
};

// A new file that is to take a target's name. It is written, dated and
// given its permission bits while the target's name still shows what it
// showed before, and it takes that name in one step when committed. Where
// the file system can hold a file without a name, it has none until then,
// so that a crash leaves nothing behind; elsewhere it lives under a
// temporary name beside the target. A file neither committed nor discarded
// is discarded when destroyed.
//
// Read, Seek, Size and Sync act on the new file itself (reading it back
// verifies it). Close ends the writing and returns a delayed write error;
// the file stays pending, and SetTimes, SetMode, SetExtendedAttributes,
// reads and Commit still work on it.
class NewFile : public File {
 public:
  // Access and write times of the new file; kTimeOmit leaves one unchanged.
  // After OweTimes, the file gets the placeholder instead (both times) and
  // the times asked for are kept for OwedTimes.
  [[nodiscard]] virtual Error SetTimes(int64_t access_ns, int64_t write_ns) = 0;
  // From now on SetTimes gives the file `placeholder_ns` and keeps the times
  // it is asked for, for a caller that sets them once the file's data is on
  // the disk; kTimeOmit ends that and forgets them.
  virtual void OweTimes(int64_t placeholder_ns) = 0;
  // The times SetTimes was asked for since OweTimes (kTimeOmit for one not
  // asked for); false when it was not asked.
  virtual bool OwedTimes(int64_t* access_ns, int64_t* write_ns) const = 0;
  [[nodiscard]] virtual Error SetMode(uint32_t mode) = 0;
  // Gives the new file this owner and group. Clears its set-user-id and
  // set-group-id bits, as a change of owner does: set the mode after.
  [[nodiscard]] virtual Error SetOwner(uint32_t uid, uint32_t gid) = 0;
  // Gives the new file these extended attributes (as GetExtendedAttributes
  // lists them). ENOTSUP when its file system holds none of them (the
  // others are set all the same); any other error at the first attribute
  // that fails.
  [[nodiscard]] virtual Error SetExtendedAttributes(const std::vector<ExtendedAttribute>& attributes) = 0;
  // Gives the file the target's name. Without `replace` something that is
  // there by now stays and the call fails with EEXIST; with it a file there
  // is replaced in one step, a folder never (EEXIST). On any failure the
  // target's name shows what it showed before and the file is still
  // pending: the caller may try again or discard it.
  [[nodiscard]] virtual Error Commit(bool replace) = 0;
  // Drops the file: nothing of it is left under any name. Does nothing
  // after Commit succeeded.
  virtual void Discard() = 0;
};

// Progress of a copy: bytes done and total. Returning false cancels the
// copy, which then fails with ECANCELED.
using CopyProgress = std::function<bool(uint64_t done, uint64_t total)>;

// One file of Fs::SumSmallFiles.
struct SmallSum {
  std::string path;      // drive form
  uint64_t size = 0;     // as listed
  bool settled = false;  // set when crc is the CRC-32 of the whole file
  uint32_t crc = 0;
};

// The extended attribute that marks a new file a copy fills under a
// temporary name until it takes its target's name: only a file that carries
// it is this program's own unfinished copy, which a later run may remove. A
// file that merely has such a name is the user's.
inline constexpr const char* kPendingCopyMark = "user.korvu.pending";

// Out-parameters: on failure a vector out-parameter is empty and a
// `std::unique_ptr` one is null; any other holds nothing to rely on unless
// the function says otherwise.
class Fs {
 public:
  virtual ~Fs() = default;

  // Lists a folder: every entry but "." and "..", hidden and system entries
  // included, sorted by name without regard to case. One pass over the
  // folder plus one status call per entry. Called from the preview's worker
  // thread (preview/dir_lister.h) while the calling thread goes on using
  // this Fs: it must be safe to call alongside every other function.
  [[nodiscard]] virtual Error ListDir(std::string_view dir, std::vector<DirEntry>* out) = 0;

  // Status of one entry; links are resolved as in ListDir. name = last
  // component of the path. ENOENT when nothing is there.
  [[nodiscard]] virtual Error Stat(std::string_view path, DirEntry* out) = 0;

  // Permission bits (st_mode & 07777) of a path, following links.
  [[nodiscard]] virtual Error GetMode(std::string_view path, uint32_t* mode) = 0;
  // Sets the permission bits of a path (st_mode & 07777), following links.
  [[nodiscard]] virtual Error SetMode(std::string_view path, uint32_t mode) = 0;
  // Sets or clears the read-only attribute (the owner's write permission).
  [[nodiscard]] virtual Error SetReadOnly(std::string_view path, bool read_only) = 0;

  // Creates every missing folder of the chain, each with mode 0700 (the
  // caller opens it up when it should be); success if it exists after.
  [[nodiscard]] virtual Error CreateDirs(std::string_view dir) = 0;
  // Removes an empty folder (ENOTEMPTY when it holds anything).
  [[nodiscard]] virtual Error RemoveDir(std::string_view dir) = 0;
  // Removes a file or a link (never what a link points to). Not folders.
  [[nodiscard]] virtual Error DeleteFile(std::string_view path) = 0;
  // Renames or moves a file or folder. With replace=false an existing
  // target fails with EEXIST. Files move across file systems too (copy,
  // then delete); folders only within one.
  [[nodiscard]] virtual Error Rename(std::string_view from, std::string_view to, bool replace) = 0;
  // Moves a file or folder to the desktop's trash, where the file manager
  // can restore it. Never falls back to deleting.
  [[nodiscard]] virtual Error Trash(std::string_view path) = 0;

  // Times and permission bits of a path, following links.
  [[nodiscard]] virtual Error GetTimes(std::string_view path, FileTimes* times) = 0;
  // The extended attributes of a file that a copy carries over, following
  // links: the user's own (`user.*`) and the POSIX ACLs
  // (`system.posix_acl_access`, `system.posix_acl_default`). Empty, and no
  // error, where the file system has none.
  [[nodiscard]] virtual Error GetExtendedAttributes(std::string_view path,
                                                    std::vector<ExtendedAttribute>* attributes) = 0;
  // Sets access and write times; kTimeOmit leaves one unchanged.
  [[nodiscard]] virtual Error SetTimes(std::string_view path, int64_t access_ns, int64_t write_ns) = 0;

  // Total and available bytes of the volume holding path.
  [[nodiscard]] virtual Error VolumeSpace(std::string_view path, uint64_t* total, uint64_t* available) = 0;

  // Whether the file system of folder `dir` ignores the case of names (FAT,
  // exFAT, NTFS, SMB shares, an ext4 folder with case folding): there two
  // names that differ in case only name one entry. Asked only where a
  // listing shows such a pair, so it may be slow-ish (it may make and
  // remove a probe file in `dir`). No error and false where it cannot tell.
  [[nodiscard]] virtual Error IgnoresCase(std::string_view dir, bool* ignores) {
    *ignores = false;
    return 0;
  }

  // Whether files in folder `dir` keep the modification time they are
  // given (some FUSE and network file systems drop it, and every copy then
  // looks older than its source). No error and true where it cannot tell.
  [[nodiscard]] virtual Error KeepsTimes(std::string_view dir, bool* keeps) {
    *keeps = true;
    return 0;
  }

  // Puts everything written to the volume that holds `path` on the disk
  // (data and names), as syncfs does. The error of a write that the volume
  // could not complete since it was last asked shows here.
  [[nodiscard]] virtual Error SyncVolume(std::string_view path) = 0;

  // Opens a file for reading.
  [[nodiscard]] virtual Error OpenRead(std::string_view path, std::unique_ptr<File>* file) = 0;
  // New files get permission 0666 less the umask.
  [[nodiscard]] virtual Error OpenWrite(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) = 0;

  // Copies the data of `src` into a new file `dst` (which must not exist):
  // a reflink where the file system offers one, else copy_file_range, else
  // read/write. Copies data only: no permissions, no times. `progress` (may
  // be empty) is called at least every few MiB. On any failure or cancel the
  // partly written `dst` is removed.
  [[nodiscard]] virtual Error CopyData(std::string_view src, std::string_view dst, const CopyProgress& progress) = 0;

  // Starts an empty new file for `target` (see NewFile), with `mode` less
  // the umask. `temp` is a free name beside the target, in drive form, that
  // the file takes where it needs a name before it is committed; EEXIST when
  // that name is taken (pick another).
  [[nodiscard]] virtual Error CreateNewFile(std::string_view target, std::string_view temp, uint32_t mode,
                                            std::unique_ptr<NewFile>* file) = 0;

  // Copies the data of `src` into a new file for `target`, made as
  // CreateNewFile makes it with the source's rwx bits, the way CopyData
  // copies, and gives it the source's extended attributes
  // (GetExtendedAttributes). `*facts` gets the source's times, permission
  // bits and size as the opened source had them before its data was read
  // (no second look-up by name), and says whether they changed while it
  // was read. On any failure or cancel nothing is left, `*file` is empty
  // and facts->failed_at says where it failed.
  [[nodiscard]] virtual Error CopyToNewFile(std::string_view src, std::string_view target, std::string_view temp,
                                            const CopyProgress& progress, CopyFacts* facts,
                                            std::unique_ptr<NewFile>* file) = 0;

  // Sums small files many at a time, where the platform can ask for a
  // whole batch in a few system calls. A file it settles was opened
  // read-only (never blocking on a FIFO), read whole, and had the size it
  // was listed with. Whatever it is unsure of (any error, a large file, one
  // whose size is not the listed one) it leaves unsettled, for the caller
  // to read the usual way, which gives the error and refuses what is not
  // a regular file. Nothing is settled by default: a wrapper that changes how
  // files are read keeps that, and its callers read file by file through
  // OpenRead.
  virtual void SumSmallFiles(std::vector<SmallSum>& files) {}

  // Maps a drive-form path to the real path (empty when it cannot be mapped).
  // For messages and for handing paths to other programs.
  virtual std::string RealPath(std::string_view path) const = 0;
};

// True when the file at `path` carries kPendingCopyMark.
inline bool IsPendingCopy(Fs& fs, std::string_view path) {
  std::vector<ExtendedAttribute> attributes;
  if (fs.GetExtendedAttributes(path, &attributes) != 0) return false;
  for (const ExtendedAttribute& a : attributes) {
    if (a.name == kPendingCopyMark) return true;
  }
  return false;
}

}  // namespace korvu::sys
