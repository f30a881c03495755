/*
 * Wraps a base Fs so that tests can make chosen operations fail. Every overridden call first goes
 * through Hit, which counts it in calls_ and returns the armed Fault for that op when its path
 * filter matches. On a match the call returns the fault's errno without reaching the base;
 * otherwise it is forwarded. Opened and created files come back wrapped in FaultyIo types that ask
 * the same owner about their own reads, writes, closes and metadata, with ReadPast and WritePast
 * letting bytes through up to a limit. Copies that an armed fault could strike are redone here
 * piece by piece through this wrapper's own opens, so the fault lands mid-copy.
 */
#include "support/faulty_fs.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace korvu::testing {

namespace {

// Slot of op in faults_ and calls_; both arrays are sized by kCount, so every real op has a slot.
size_t Index(FsOp op) { return static_cast<size_t>(op); }

// An empty filter matches every path; otherwise either path may contain it, and an empty second
// path is never searched. For example, filter "tmp" matches Rename("a", "b.tmp").
bool PathMatches(std::string_view contains, std::string_view path, std::string_view path2) {
  if (contains.empty()) return true;
  return path.find(contains) != std::string_view::npos ||
         (!path2.empty() && path2.find(contains) != std::string_view::npos);
}

// Moves the data of `in` to `out` in 64 KiB pieces with progress calls; with
// `faulty`, fails with `fault_err` once `fault_after` bytes have been
// written. Returns 0 or the error, and in *stage the side a read or write
// error came from; the caller closes and cleans up.
template <typename Out>
sys::Error PumpData(sys::File& in, Out& out, uint64_t total, const sys::CopyProgress& progress, bool faulty,
                    uint64_t fault_after, sys::Error fault_err, sys::CopyStage* stage) {
  *stage = sys::CopyStage::kUnknown;
  // A progress callback that returns false cancels the copy before any byte moves.
  if (progress && !progress(0, total)) return ECANCELED;
  std::vector<char> buf(64 * 1024);
  uint64_t done = 0;
  // Loops until a read returns 0 bytes, which is the end of the source; done counts the bytes
  // written so far.
  for (;;) {
    size_t got = 0;
    if (const sys::Error err = in.Read(buf.data(), buf.size(), &got); err != 0) {
      *stage = sys::CopyStage::kReadSource;
      return err;
    }
    if (got == 0) return 0;
    // Example: fault_after 100000, done 65536, got 65536 gives 131072 > 100000, so room is 34464
    // bytes, which are written before the fault's error is returned. With fault_after 0 the first
    // piece writes nothing.
    if (faulty && done + got > fault_after) {
      // The part before the fault goes in; the copy fails as a whole.
      const size_t room = static_cast<size_t>(fault_after - done);
      // A failed write here only sets the stage; the injected error is still the one returned.
      if (room > 0 && out.Write(buf.data(), room) != 0) *stage = sys::CopyStage::kWriteTarget;
      return fault_err;
    }
    if (const sys::Error err = out.Write(buf.data(), got); err != 0) {
      *stage = sys::CopyStage::kWriteTarget;
      return err;
    }
    done += got;
    // max keeps the reported total at or above done when the source turns out longer than the size
    // taken at the start.
    if (progress && !progress(done, std::max(total, done))) return ECANCELED;
  }
}

}  // namespace

// An open file whose reads, writes, flushes, Close and GetTimes pass the
// owner's faults for `path`; every other call goes to the base file.
template <typename Wrapper>
class FaultyFs::FaultyIo : public Wrapper {
 public:
  // Base may be a File or a NewFile; ownership of it moves into Wrapper.
  template <typename Base>
  FaultyIo(FaultyFs* owner, std::unique_ptr<Base> base, std::string path)
      : Wrapper(std::move(base)), owner_(owner), path_(std::move(path)) {}

  // read_ and written_ count bytes for this handle only, so a byte-limited fault is measured from
  // this file's first byte and not across files.
  sys::Error Read(void* buf, size_t n, size_t* got) override {
    return ReadPast(owner_->Hit(FsOp::kRead, path_), this->base(), buf, n, got, &read_);
  }
  sys::Error Write(const void* buf, size_t n) override {
    return WritePast(owner_->Hit(FsOp::kWrite, path_), this->base(), buf, n, &written_);
  }
  sys::Error GetTimes(sys::FileTimes* times) override {
    if (const Fault* f = owner_->Hit(FsOp::kGetTimes, path_)) return f->err;
    return Wrapper::GetTimes(times);
  }
  sys::Error Sync() override {
    if (const Fault* f = owner_->Hit(FsOp::kSync, path_)) return f->err;
    return Wrapper::Sync();
  }
  // Close reaches the base even when a fault applies; the fault's error then replaces the base's
  // result.
  sys::Error Close() override {
    const Fault* f = owner_->Hit(FsOp::kClose, path_);
    const sys::Error err = Wrapper::Close();  // the descriptor goes in any case
    return f != nullptr ? f->err : err;
  }

 protected:
  FaultyFs* owner_;
  std::string path_;

 private:
  uint64_t read_ = 0;
  uint64_t written_ = 0;
};

// Wraps the files that OpenRead and OpenWrite return; it adds nothing to FaultyIo.
class FaultyFs::FaultyFile : public FaultyIo<sys::FileWrapper> {
 public:
  using FaultyIo::FaultyIo;
};

// A new file whose operations pass the owner's faults, known by its
// temporary name.
class FaultyFs::FaultyNewFile : public FaultyIo<sys::NewFileWrapper> {
 public:
  // path_ holds the temporary name, so every fault of this file is matched against it; target_ is
  // used only by Commit.
  FaultyNewFile(FaultyFs* owner, std::unique_ptr<sys::NewFile> base, std::string temp, std::string target)
      : FaultyIo(owner, std::move(base), std::move(temp)), target_(std::move(target)) {}

  sys::Error SetTimes(int64_t access_ns, int64_t write_ns) override {
    if (const Fault* f = owner_->Hit(FsOp::kSetTimes, path_)) return f->err;
    return NewFileWrapper::SetTimes(access_ns, write_ns);
  }
  sys::Error SetMode(uint32_t mode) override {
    if (const Fault* f = owner_->Hit(FsOp::kSetMode, path_)) return f->err;
    return NewFileWrapper::SetMode(mode);
  }
  sys::Error SetOwner(uint32_t uid, uint32_t gid) override {
    if (const Fault* f = owner_->Hit(FsOp::kSetOwner, path_)) return f->err;
    return NewFileWrapper::SetOwner(uid, gid);
  }
  sys::Error SetExtendedAttributes(const std::vector<sys::ExtendedAttribute>& attributes) override {
    const Fault* f = owner_->Hit(FsOp::kXattr, path_);
    // An empty attribute list goes through even with kXattr armed, so a file without attributes is
    // not failed.
    if (f != nullptr && !attributes.empty()) return f->err;
    return NewFileWrapper::SetExtendedAttributes(attributes);
  }
  sys::Error Commit(bool replace) override {
    // Commit matches kRename against either the temporary name or the target.
    if (const Fault* f = owner_->Hit(FsOp::kRename, path_, target_)) return f->err;
    return NewFileWrapper::Commit(replace);
  }

 private:
  std::string target_;
};

// Lets reads through until *count reaches after_bytes, then returns the fault. A read that would
// cross the limit is cut to the remaining room. For example, after_bytes 10, count 6 and n 8 read
// at most 4 bytes, and if all 4 arrive the fault is returned with them in buf.
sys::Error FaultyFs::ReadPast(const Fault* f, sys::File& base, void* buf, size_t n, size_t* got,
                              uint64_t* count) {
  *got = 0;
  if (f == nullptr) return base.Read(buf, n, got);
  if (*count >= f->after_bytes) return f->err;
  const uint64_t room = f->after_bytes - *count;
  if (n <= room) {
    const sys::Error err = base.Read(buf, n, got);
    *count += *got;
    return err;
  }
  const sys::Error err = base.Read(buf, static_cast<size_t>(room), got);
  *count += *got;
  if (err != 0) return err;
  // A short read means the file ended before the limit, so the caller sees a normal end of file
  // instead of the fault.
  return *got < room ? 0 : f->err;  // the file ended before the bad spot
}

sys::Error FaultyFs::WritePast(const Fault* f, sys::File& base, const void* buf, size_t n, uint64_t* count) {
  if (f == nullptr) return base.Write(buf, n);
  if (*count >= f->after_bytes) return f->err;
  const uint64_t room = f->after_bytes - *count;
  // A write that fits is counted before the base write runs, so its bytes count even if the base
  // write then fails.
  if (n <= room) {
    *count += n;
    return base.Write(buf, n);
  }
  // Only the bytes up to the limit go in; the fault is returned even though writing them
  // succeeded.
  if (const sys::Error err = base.Write(buf, static_cast<size_t>(room)); err != 0) return err;
  *count += room;
  return f->err;
}

FaultyFs::FaultyFs(sys::Fs& base) : FsWrapper(base) {}

// Each op has a single slot, so this replaces any earlier fault on the same op.
void FaultyFs::FailOn(FsOp op, sys::Error err, uint64_t after_bytes, std::string path_contains) {
  faults_[Index(op)] = Fault{err, after_bytes, std::move(path_contains)};
}

// Only the faults are reset; calls_ keeps counting.
void FaultyFs::Clear() {
  for (auto& f : faults_) f.reset();
}

// Counts the call before any check, so calls with no fault or a path that does not match are
// counted too.
const FaultyFs::Fault* FaultyFs::Hit(FsOp op, std::string_view path, std::string_view path2) {
  ++calls_[Index(op)];
  const auto& f = faults_[Index(op)];
  if (!f || !PathMatches(f->path_contains, path, path2)) return nullptr;
  return &*f;
}

// Like Hit, but counts nothing and matches one path only; it is used to decide ahead of time
// whether a copy must run through files.
const FaultyFs::Fault* FaultyFs::Armed(FsOp op, std::string_view path) const {
  const auto& f = faults_[Index(op)];
  if (!f || !PathMatches(f->path_contains, path, {})) return nullptr;
  return &*f;
}

sys::Error FaultyFs::ListDir(std::string_view dir, std::vector<sys::DirEntry>* out) {
  if (const Fault* f = Hit(FsOp::kListDir, dir)) {
    // The list is emptied on a fault, so the caller never sees entries left from before.
    out->clear();
    return f->err;
  }
  return FsWrapper::ListDir(dir, out);
}

sys::Error FaultyFs::Stat(std::string_view path, sys::DirEntry* out) {
  if (const Fault* f = Hit(FsOp::kStat, path)) return f->err;
  return FsWrapper::Stat(path, out);
}

sys::Error FaultyFs::GetMode(std::string_view path, uint32_t* mode) {
  if (const Fault* f = Hit(FsOp::kGetMode, path)) return f->err;
  return FsWrapper::GetMode(path, mode);
}

sys::Error FaultyFs::SetMode(std::string_view path, uint32_t mode) {
  if (const Fault* f = Hit(FsOp::kSetMode, path)) return f->err;
  return FsWrapper::SetMode(path, mode);
}

sys::Error FaultyFs::SetReadOnly(std::string_view path, bool read_only) {
  if (const Fault* f = Hit(FsOp::kSetReadOnly, path)) return f->err;
  return FsWrapper::SetReadOnly(path, read_only);
}

sys::Error FaultyFs::CreateDirs(std::string_view dir) {
  if (const Fault* f = Hit(FsOp::kCreateDirs, dir)) return f->err;
  return FsWrapper::CreateDirs(dir);
}

sys::Error FaultyFs::RemoveDir(std::string_view dir) {
  if (const Fault* f = Hit(FsOp::kRemoveDir, dir)) return f->err;
  return FsWrapper::RemoveDir(dir);
}

sys::Error FaultyFs::DeleteFile(std::string_view path) {
  if (const Fault* f = Hit(FsOp::kDeleteFile, path)) return f->err;
  return FsWrapper::DeleteFile(path);
}

sys::Error FaultyFs::Rename(std::string_view from, std::string_view to, bool replace) {
  if (const Fault* f = Hit(FsOp::kRename, from, to)) return f->err;
  return FsWrapper::Rename(from, to, replace);
}

sys::Error FaultyFs::Trash(std::string_view path) {
  if (const Fault* f = Hit(FsOp::kTrash, path)) return f->err;
  return FsWrapper::Trash(path);
}

sys::Error FaultyFs::GetTimes(std::string_view path, sys::FileTimes* times) {
  if (const Fault* f = Hit(FsOp::kGetTimes, path)) return f->err;
  return FsWrapper::GetTimes(path, times);
}

sys::Error FaultyFs::GetExtendedAttributes(std::string_view path,
                                           std::vector<sys::ExtendedAttribute>* attributes) {
  // Cleared before the fault check, so a failed call leaves the list empty.
  attributes->clear();
  if (const Fault* f = Hit(FsOp::kXattr, path)) return f->err;
  return FsWrapper::GetExtendedAttributes(path, attributes);
}

sys::Error FaultyFs::SetTimes(std::string_view path, int64_t access_ns, int64_t write_ns) {
  if (const Fault* f = Hit(FsOp::kSetTimes, path)) return f->err;
  return FsWrapper::SetTimes(path, access_ns, write_ns);
}

sys::Error FaultyFs::VolumeSpace(std::string_view path, uint64_t* total, uint64_t* available) {
  if (const Fault* f = Hit(FsOp::kVolumeSpace, path)) return f->err;
  return FsWrapper::VolumeSpace(path, total, available);
}

sys::Error FaultyFs::SyncVolume(std::string_view path) {
  if (const Fault* f = Hit(FsOp::kSyncVolume, path)) return f->err;
  return FsWrapper::SyncVolume(path);
}

sys::Error FaultyFs::OpenRead(std::string_view path, std::unique_ptr<sys::File>* file) {
  // Reset first, so the caller holds no file after any failure.
  file->reset();
  if (const Fault* f = Hit(FsOp::kOpenRead, path)) return f->err;
  std::unique_ptr<sys::File> inner;
  if (const sys::Error err = FsWrapper::OpenRead(path, &inner); err != 0) return err;
  *file = std::make_unique<FaultyFile>(this, std::move(inner), std::string(path));
  return 0;
}

sys::Error FaultyFs::OpenWrite(std::string_view path, sys::OpenMode mode, std::unique_ptr<sys::File>* file) {
  file->reset();
  if (const Fault* f = Hit(FsOp::kOpenWrite, path)) return f->err;
  std::unique_ptr<sys::File> inner;
  if (const sys::Error err = FsWrapper::OpenWrite(path, mode, &inner); err != 0) return err;
  *file = std::make_unique<FaultyFile>(this, std::move(inner), std::string(path));
  return 0;
}

// Files with an armed open, read or close fault are held back from the batch and left unchanged in
// files, so they can meet their fault through OpenRead. where maps each passed entry to its
// original index, so the results go back into the right slots.
void FaultyFs::SumSmallFiles(std::vector<sys::SmallSum>& files) {
  std::vector<sys::SmallSum> passed;
  std::vector<size_t> where;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string_view path = files[i].path;
    if (Armed(FsOp::kOpenRead, path) || Armed(FsOp::kRead, path) || Armed(FsOp::kClose, path)) continue;
    passed.push_back(files[i]);
    where.push_back(i);
  }
  ForwardSumSmallFiles(passed);
  for (size_t k = 0; k < passed.size(); ++k) files[where[k]] = passed[k];
}

sys::Error FaultyFs::CopyData(std::string_view src, std::string_view dst, const sys::CopyProgress& progress) {
  const Fault* f = Hit(FsOp::kCopyData, src, dst);
  // A kCopyData fault with no byte limit fails the copy before anything is opened. Any other armed
  // fault on either side sends the copy through CopyThroughFiles, where it strikes.
  if (f != nullptr && f->after_bytes == 0) return f->err;
  const bool through_files = f != nullptr || Armed(FsOp::kOpenRead, src) || Armed(FsOp::kOpenWrite, dst) ||
                             Armed(FsOp::kRead, src) || Armed(FsOp::kWrite, dst) ||
                             Armed(FsOp::kClose, src) || Armed(FsOp::kClose, dst);
  if (!through_files) return FsWrapper::CopyData(src, dst, progress);
  return CopyThroughFiles(src, dst, progress, f);
}

sys::Error FaultyFs::CopyThroughFiles(std::string_view src, std::string_view dst,
                                      const sys::CopyProgress& progress, const Fault* copy_fault) {
  std::unique_ptr<sys::File> in;
  // The opens go through this wrapper, so kOpenRead and kOpenWrite faults and counts apply, and
  // the files come back wrapped for kRead, kWrite and kClose.
  if (const sys::Error err = OpenRead(src, &in); err != 0) return err;
  uint64_t total = 0;
  if (const sys::Error err = in->Size(&total); err != 0) return err;
  std::unique_ptr<sys::File> out;
  if (const sys::Error err = OpenWrite(dst, sys::OpenMode::kCreateNew, &out); err != 0) return err;

  // Ends the copy with `err`: closes both files and removes the partial
  // target, as the real copy does.
  // Errors of the cleanup are dropped: the copy's own error is the one
  // that counts.
  auto fail = [&](sys::Error err) {
    (void)in->Close();
    (void)out->Close();
    (void)FsWrapper::DeleteFile(dst);
    return err;
  };

  sys::CopyStage stage;
  // The copy fault's limit and error are passed only when one applies; with faulty false, PumpData
  // ignores them.
  if (const sys::Error err = PumpData(*in, *out, total, progress, copy_fault != nullptr,
                                       copy_fault != nullptr ? copy_fault->after_bytes : 0,
                                       copy_fault != nullptr ? copy_fault->err : 0, &stage);
      err != 0) {
    return fail(err);
  }
  (void)in->Close();  // the source was only read: closing it loses nothing
  // The target's Close can carry a kClose fault. On failure the partial target is removed through
  // the base, so that delete is neither counted nor faulted, as in fail above.
  if (const sys::Error err = out->Close(); err != 0) {
    (void)FsWrapper::DeleteFile(dst);  // cleanup; the close error is the one reported
    return err;
  }
  return 0;
}

sys::Error FaultyFs::CreateNewFile(std::string_view target, std::string_view temp, uint32_t mode,
                                   std::unique_ptr<sys::NewFile>* file) {
  file->reset();
  // Creating a new file counts and fails as kOpenWrite of the temporary name, not of the target.
  if (const Fault* f = Hit(FsOp::kOpenWrite, temp)) return f->err;
  std::unique_ptr<sys::NewFile> inner;
  if (const sys::Error err = FsWrapper::CreateNewFile(target, temp, mode, &inner); err != 0) return err;
  *file = std::make_unique<FaultyNewFile>(this, std::move(inner), std::string(temp), std::string(target));
  return 0;
}

sys::Error FaultyFs::CopyToNewFile(std::string_view src, std::string_view target, std::string_view temp,
                                   const sys::CopyProgress& progress, sys::CopyFacts* facts,
                                   std::unique_ptr<sys::NewFile>* file) {
  file->reset();
  *facts = sys::CopyFacts();
  // facts was reset first, so a failed copy reports only what this call found; kCopyData is
  // matched against the source and the temporary name.
  const Fault* f = Hit(FsOp::kCopyData, src, temp);
  if (f != nullptr && f->after_bytes == 0) return f->err;
  // kGetTimes is checked on the source only, because the through-files copy reads the source's
  // times from its open file.
  const bool through_files = f != nullptr || Armed(FsOp::kOpenRead, src) || Armed(FsOp::kOpenWrite, temp) ||
                             Armed(FsOp::kRead, src) || Armed(FsOp::kWrite, temp) ||
                             Armed(FsOp::kClose, src) || Armed(FsOp::kClose, temp) ||
                             Armed(FsOp::kXattr, src) || Armed(FsOp::kXattr, temp) ||
                             Armed(FsOp::kGetTimes, src);
  if (through_files) {
    if (const sys::Error err = CopyToNewThroughFiles(src, target, temp, progress, f, facts, file); err != 0) {
      return err;
    }
  } else {
    std::unique_ptr<sys::NewFile> inner;
    if (const sys::Error err = FsWrapper::CopyToNewFile(src, target, temp, progress, facts, &inner); err != 0) {
      return err;
    }
    *file = std::make_unique<FaultyNewFile>(this, std::move(inner), std::string(temp), std::string(target));
  }
  // On either path the new file gets one extra byte at its end, so its size is the source's size
  // plus one.
  if (corrupt_copies_) {
    uint64_t size = 0;
    // A failed write leaves the copy intact, which the test then sees.
    if ((*file)->Size(&size) == 0 && (*file)->Seek(size) == 0) (void)(*file)->Write("!", 1);
  }
  return 0;
}

// Each early failure records its stage in facts->failed_at. The source's size and times are read
// from the open source before the target exists. The new file gets the source's mode masked to its
// permission bits, e.g. 0100644 & 0777 = 0644.
sys::Error FaultyFs::CopyToNewThroughFiles(std::string_view src, std::string_view target, std::string_view temp,
                                           const sys::CopyProgress& progress, const Fault* copy_fault,
                                           sys::CopyFacts* facts, std::unique_ptr<sys::NewFile>* file) {
  // Fails the copy with `err` at `stage`.
  const auto failed = [facts](sys::Error err, sys::CopyStage stage) {
    facts->failed_at = stage;
    return err;
  };
  std::unique_ptr<sys::File> in;
  if (const sys::Error err = OpenRead(src, &in); err != 0) return failed(err, sys::CopyStage::kOpenSource);
  if (const sys::Error err = in->Size(&facts->source_size); err != 0) {
    return failed(err, sys::CopyStage::kOpenSource);
  }
  if (const sys::Error err = in->GetTimes(&facts->source); err != 0) {
    return failed(err, sys::CopyStage::kOpenSource);
  }
  std::unique_ptr<sys::NewFile> out;
  if (const sys::Error err = CreateNewFile(target, temp, facts->source.mode & 0777, &out); err != 0) {
    return failed(err, sys::CopyStage::kCreateTarget);
  }

  // Ends the copy with `err`: the source closed, the new file dropped.
  auto fail = [&](sys::Error err, sys::CopyStage stage) {
    (void)in->Close();  // the source was only read: closing it loses nothing
    // The new file is discarded rather than closed.
    out->Discard();
    return failed(err, stage);
  };

  sys::CopyStage stage;
  if (const sys::Error err = PumpData(*in, *out, facts->source_size, progress, copy_fault != nullptr,
                                       copy_fault != nullptr ? copy_fault->after_bytes : 0,
                                       copy_fault != nullptr ? copy_fault->err : 0, &stage);
      err != 0) {
    return fail(err, stage);
  }
  uint64_t size_after = 0;
  sys::FileTimes times_after;
  // Size and times are read again after the copy, and a change in either sets source_changed; if
  // either read fails, source_changed keeps its reset value.
  if (in->Size(&size_after) == 0 && in->GetTimes(&times_after) == 0) {
    facts->source_changed = size_after != facts->source_size || times_after.write_ns != facts->source.write_ns;
  }
  std::vector<sys::ExtendedAttribute> attributes;
  // Attributes are copied only when reading them succeeds. ENOTSUP from the new file becomes
  // attributes_dropped and the copy goes on.
  if (GetExtendedAttributes(src, &attributes) == 0) {
    sys::Error err = out->SetExtendedAttributes(attributes);
    if (err == ENOTSUP) {
      facts->attributes_dropped = true;
      err = 0;
    }
    if (err != 0) return fail(err, sys::CopyStage::kWriteTarget);
  }
  (void)in->Close();  // the source was only read: closing it loses nothing
  // The new file is closed here, meeting any kClose fault, before it is handed to the caller; if
  // the close fails, the file is discarded.
  if (const sys::Error err = out->Close(); err != 0) {
    out->Discard();
    return failed(err, sys::CopyStage::kWriteTarget);
  }
  *file = std::move(out);
  return 0;
}

}  // namespace korvu::testing
