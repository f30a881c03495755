// The real file system: sys::Fs over POSIX calls. Drive-form paths are
// mapped through a DriveMap; names come back in drive form.
//
// Choices this implementation makes where the interface leaves room:
// - A path the drive map cannot map (unknown letter or share, not a full
//   path) fails with ENOENT, as a missing file does.
// - Links: listing, Stat, GetMode/SetMode, GetTimes/SetTimes and OpenRead
//   follow a link (a link to a file is treated as the file); DeleteFile,
//   Rename and Trash act on the link itself.
// - OpenRead/OpenWrite/CopyData open regular files only (EISDIR for a
//   folder, EINVAL for FIFOs, sockets and devices), so that no call ever
//   blocks on a FIFO.
// - CopyData creates the new file with the source's rwx bits less the
//   umask (as cp does), never wider than the source while the data is
//   written; the caller sets exact permissions and times afterwards.
// - Rename with replace=true never replaces a folder (EEXIST), as the
//   platform the path language comes from does not.
// - New files (CreateNewFile, CopyToNewFile) are made without a name
//   (O_TMPFILE) on the local file systems that offer it and report no
//   write errors at close (ext2/3/4, XFS, Btrfs, F2FS, tmpfs); committing
//   links such a file to its target name (linkat), or, to replace a file,
//   links it to the temporary name and renames that over the target.
//   Elsewhere the file is made under the temporary name and renamed into
//   place. Times and permission bits are set on the open file.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/drive_map.h"
#include "sys/fs.h"

namespace korvu::sys {

// True when this process may give files away (it runs as root): a copy
// then keeps its source's owner and group.
bool MayKeepOwners();
// True when files this process makes get owner `uid` and group `gid` as
// they are (a folder that hands its group on aside).
bool OwnedByThisProcess(uint32_t uid, uint32_t gid);

// Whether a run as root may follow the link at `posix` on behalf of the
// link's owner: a link to a file only when that owner may read the file
// (asked of the kernel by a child process with the owner's ids, so that
// every folder on the way counts), a link to a folder only when the folder
// is the link owner's too. Root's own links are followed. False when it
// cannot be found out.
bool LinkOwnerMayFollow(const std::string& posix);

class PosixFs : public Fs {
 public:
  // `drives` must outlive this object; later changes to it (a reloaded
  // drive map) are seen at once.
  explicit PosixFs(const DriveMap& drives);

  Error ListDir(std::string_view dir, std::vector<DirEntry>* out) override;
  Error Stat(std::string_view path, DirEntry* out) override;
  Error GetMode(std::string_view path, uint32_t* mode) override;
  Error SetMode(std::string_view path, uint32_t mode) override;
  // read_only=true removes every write permission (a-w); false gives the
  // owner write permission (u+w).
  Error SetReadOnly(std::string_view path, bool read_only) override;
  // ENOTDIR when something other than a folder (or a link to one) is in the
  // way.
  Error CreateDirs(std::string_view dir) override;
  Error RemoveDir(std::string_view dir) override;
  // EISDIR for a folder.
  Error DeleteFile(std::string_view path) override;
  // Across file systems a file (or a link, as a link) is copied with its
  // permission bits and times to a temporary name beside the target,
  // flushed, renamed into place, then the source is unlinked; a folder
  // fails with EXDEV. Should the source then refuse to go, its error is
  // returned and both copies are left: nothing is lost.
  Error Rename(std::string_view from, std::string_view to, bool replace) override;
  // Through GIO (trash_posix.cc). Follows the process's current HOME and
  // XDG_DATA_HOME even when they changed after GLib first read them. Errors:
  // ENOENT, EACCES, ENOTSUP (no trash on that volume), else EIO.
  Error Trash(std::string_view path) override;
  Error GetTimes(std::string_view path, FileTimes* times) override;
  Error GetExtendedAttributes(std::string_view path, std::vector<ExtendedAttribute>* attributes) override;
  Error SetTimes(std::string_view path, int64_t access_ns, int64_t write_ns) override;
  Error VolumeSpace(std::string_view path, uint64_t* total, uint64_t* available) override;
  // By the folder's case-folding flag (ext4, F2FS), the file system's type
  // (vfat, exFAT, NTFS, SMB), else by a probe file made in the folder and
  // looked up in the other case (FUSE mounts such as exfat-fuse). The
  // answer by type or probe is kept per volume.
  Error IgnoresCase(std::string_view dir, bool* ignores) override;
  // By a probe file made in the folder, dated and read back; the answer is
  // kept per volume.
  Error KeepsTimes(std::string_view dir, bool* keeps) override;
  // syncfs on the folder (or the file) at `path`.
  Error SyncVolume(std::string_view path) override;
  Error OpenRead(std::string_view path, std::unique_ptr<File>* file) override;
  // Through io_uring (small_sums.h), where the kernel lets the program
  // have one.
  void SumSmallFiles(std::vector<SmallSum>& files) override;
  // kExisting opens write-only without creating or truncating.
  Error OpenWrite(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) override;
  // Progress is called once with 0 at the start, then after every chunk
  // (8 MiB with copy_file_range, 1 MiB with read/write), and at the end.
  // A source that is not a regular file fails with EINVAL (EISDIR for a
  // folder) and no `dst` is made; an existing `dst` fails with EEXIST and
  // is left alone.
  Error CopyData(std::string_view src, std::string_view dst, const CopyProgress& progress) override;
  Error CreateNewFile(std::string_view target, std::string_view temp, uint32_t mode,
                      std::unique_ptr<NewFile>* file) override;
  // Progress as CopyData. The data goes in as CopyData copies it; a new
  // file under a temporary name is closed before the call returns, so that
  // a delayed write error fails the copy. The source changed when its size
  // or modification time (to the nanosecond) differs after the data.
  // Extended attributes the source will not give up are left out.
  Error CopyToNewFile(std::string_view src, std::string_view target, std::string_view temp,
                      const CopyProgress& progress, CopyFacts* facts, std::unique_ptr<NewFile>* file) override;
  std::string RealPath(std::string_view path) const override;

  // How new files are made.
  enum class NewFileMethod {
    kAuto,           // without a name where the file system allows it (see above)
    kUnnamedByProc,  // the same, linked through /proc/self/fd as kernels
                     // before 6.10 require of an unprivileged process
    kNamed,          // always under the temporary name; also chosen by the
                     // environment variable KORVU_NEW_FILES=named
    kInPlace,        // straight under the target's name, protecting nothing:
                     // only for measuring what the protection costs
  };
  void set_new_file_method(NewFileMethod method) { new_file_method_ = method; }

 private:
  // Maps a drive-form path; ENOENT when it cannot be mapped.
  Error Map(std::string_view path, std::string* posix) const;
  // True when new files in `dir` (a POSIX folder) may be made without a
  // name; remembered for the last folder asked.
  bool UnnamedAllowedIn(const std::string& dir);
  void RefuseUnnamedIn(const std::string& dir);
  Error MakeNewFile(const std::string& target, const std::string& temp, uint32_t mode,
                    std::unique_ptr<NewFile>* file, int* fd);

  const DriveMap& drives_;
  NewFileMethod new_file_method_ = NewFileMethod::kAuto;
  std::mutex folder_mutex_;
  std::string folder_;           // the last folder asked about unnamed files
  bool folder_allows_ = false;   // its answer
  std::mutex case_mutex_;
  std::vector<std::pair<uint64_t, bool>> case_by_volume_;   // IgnoresCase by device
  std::vector<std::pair<uint64_t, bool>> times_by_volume_;  // KeepsTimes by device
};

// Whether POSIX folder `posix` is on a local disk file system (ext2/3/4,
// XFS, Btrfs, F2FS, tmpfs): work there waits on the processors and the
// disk, not on a network. False when not known.
bool OnLocalDisk(const std::string& posix);

// The mode a folder made the usual way would get: 0777 less the umask the
// program started with. CreateDirs itself makes folders 0700.
uint32_t OpenFolderMode();

}  // namespace korvu::sys
