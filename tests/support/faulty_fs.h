// A file system for error-path tests: forwards every call to a base Fs
// (sys::FsWrapper) and makes chosen operations fail with a chosen errno (a read error at byte N,
// a full disk, access denied), optionally only for paths that contain a
// given text. Counts the calls of every operation.
//
// New files (CreateNewFile, CopyToNewFile) come back wrapped and are known
// by their temporary name, whether or not the base gives them one: their
// writes, reads, flushes and Close pass the kWrite, kRead, kSync and kClose
// faults, SetTimes, SetMode and SetExtendedAttributes the kSetTimes,
// kSetMode and kXattr faults, SetOwner the kSetOwner fault, and Commit the kRename fault (temporary name
// or target). Creating one counts and fails as kOpenWrite of the temporary
// name, copying into one as kCopyData. GetTimes of an open file passes the
// kGetTimes fault of its path.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sys/fs.h"
#include "sys/fs_wrapper.h"

namespace korvu::testing {

enum class FsOp {
  kListDir, kStat, kGetMode, kSetMode, kSetReadOnly, kCreateDirs, kRemoveDir, kDeleteFile,
  kRename, kTrash, kGetTimes, kSetTimes, kVolumeSpace, kOpenRead, kOpenWrite, kRead, kWrite,
  kSync, kClose, kCopyData, kXattr, kSyncVolume, kSetOwner,
  kCount  // number of operations, not an operation
};

class FaultyFs : public sys::FsWrapper {
 public:
  // `base` must outlive this object and every File it opens.
  explicit FaultyFs(sys::Fs& base);

  // From now on `op` fails with `err` (until Clear; a later FailOn of the
  // same op replaces this one), for calls whose path (either path for
  // Rename and CopyData; the file's path for Read/Write/Sync/Close)
  // contains `path_contains`, any path when it is empty.
  // For kRead, kWrite and kCopyData the fault strikes once `after_bytes`
  // bytes have passed through that file or that copy: the call that
  // crosses the limit moves the bytes up to it and then fails, as a disk
  // does that fills up or has a bad sector there. Other ops fail before
  // they reach the base, so they change nothing.
  void FailOn(FsOp op, sys::Error err, uint64_t after_bytes = 0, std::string path_contains = {});
  // Removes every fault; the call counts stay.
  void Clear();
  // With `on`, every copy that CopyToNewFile makes comes out one byte
  // longer than its source: a copy that verification must catch.
  void CorruptCopies(bool on) { corrupt_copies_ = on; }
  // With `on`, the file system is one that drops the file times it is
  // given, as its probe (KeepsTimes) finds.
  void KeepNoTimes(bool on) { keep_no_times_ = on; }
  sys::Error KeepsTimes(std::string_view dir, bool* keeps) override {
    if (!keep_no_times_) return FsWrapper::KeepsTimes(dir, keeps);
    *keeps = false;
    return 0;
  }
  // Calls of `op` so far, failed ones included. A copy that this wrapper
  // carries out itself (below) counts its opens, reads, writes and closes.
  int calls(FsOp op) const { return calls_[static_cast<size_t>(op)]; }

  sys::Error ListDir(std::string_view dir, std::vector<sys::DirEntry>* out) override;
  sys::Error Stat(std::string_view path, sys::DirEntry* out) override;
  sys::Error GetMode(std::string_view path, uint32_t* mode) override;
  sys::Error SetMode(std::string_view path, uint32_t mode) override;
  sys::Error SetReadOnly(std::string_view path, bool read_only) override;
  sys::Error CreateDirs(std::string_view dir) override;
  sys::Error RemoveDir(std::string_view dir) override;
  sys::Error DeleteFile(std::string_view path) override;
  sys::Error Rename(std::string_view from, std::string_view to, bool replace) override;
  sys::Error Trash(std::string_view path) override;
  sys::Error GetTimes(std::string_view path, sys::FileTimes* times) override;
  sys::Error GetExtendedAttributes(std::string_view path, std::vector<sys::ExtendedAttribute>* attributes) override;
  sys::Error SetTimes(std::string_view path, int64_t access_ns, int64_t write_ns) override;
  sys::Error VolumeSpace(std::string_view path, uint64_t* total, uint64_t* available) override;
  sys::Error SyncVolume(std::string_view path) override;
  sys::Error OpenRead(std::string_view path, std::unique_ptr<sys::File>* file) override;
  sys::Error OpenWrite(std::string_view path, sys::OpenMode mode, std::unique_ptr<sys::File>* file) override;
  // With a byte-limited kCopyData fault, or any fault on opening, reading,
  // writing or closing armed, the copy runs through this wrapper's own
  // OpenRead/OpenWrite, so the fault strikes mid-copy and the partial
  // target is removed as the real copy removes it. Otherwise it is the
  // base's copy.
  sys::Error CopyData(std::string_view src, std::string_view dst, const sys::CopyProgress& progress) override;
  sys::Error CreateNewFile(std::string_view target, std::string_view temp, uint32_t mode,
                           std::unique_ptr<sys::NewFile>* file) override;
  // The base's batch reads, but a file with a fault on opening, reading or
  // closing it armed is left unsettled, so that it goes through OpenRead
  // and meets its fault.
  void SumSmallFiles(std::vector<sys::SmallSum>& files) override;
  // Like CopyData: with a byte-limited kCopyData fault, or a fault on
  // opening, reading, writing, closing or extended attributes armed, the
  // copy runs through this wrapper's own OpenRead, CreateNewFile and
  // GetExtendedAttributes, so that the fault strikes mid-copy and says
  // where it struck (facts->failed_at) as the real copy does; the new file
  // is then closed (kClose) before it is handed out.
  sys::Error CopyToNewFile(std::string_view src, std::string_view target, std::string_view temp,
                           const sys::CopyProgress& progress, sys::CopyFacts* facts,
                           std::unique_ptr<sys::NewFile>* file) override;
 private:
  template <typename Wrapper>
  class FaultyIo;
  class FaultyFile;
  class FaultyNewFile;
  struct Fault {
    sys::Error err = 0;
    uint64_t after_bytes = 0;
    std::string path_contains;
  };

  // Counts the call; the fault that applies to it, if any.
  const Fault* Hit(FsOp op, std::string_view path, std::string_view path2 = {});
  const Fault* Armed(FsOp op, std::string_view path) const;
  sys::Error CopyThroughFiles(std::string_view src, std::string_view dst, const sys::CopyProgress& progress,
                              const Fault* copy_fault);
  sys::Error CopyToNewThroughFiles(std::string_view src, std::string_view target, std::string_view temp,
                                   const sys::CopyProgress& progress, const Fault* copy_fault,
                                   sys::CopyFacts* facts, std::unique_ptr<sys::NewFile>* file);
  // Reads and writes of `base` under the kRead or kWrite fault `f` (null:
  // none); `*count` holds the bytes that passed so far.
  static sys::Error ReadPast(const Fault* f, sys::File& base, void* buf, size_t n, size_t* got, uint64_t* count);
  static sys::Error WritePast(const Fault* f, sys::File& base, const void* buf, size_t n, uint64_t* count);

  bool corrupt_copies_ = false;
  bool keep_no_times_ = false;
  std::array<std::optional<Fault>, static_cast<size_t>(FsOp::kCount)> faults_;
  // Atomic: the preview lists target folders on a second thread.
  std::array<std::atomic<int>, static_cast<size_t>(FsOp::kCount)> calls_{};
};

}  // namespace korvu::testing
