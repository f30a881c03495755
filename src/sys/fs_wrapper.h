// An Fs that passes every call to a base Fs. A class that changes a few
// operations (a test's fault injection, a counting or logging layer)
// derives from it and overrides only those.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/fs.h"

namespace korvu::sys {

class FsWrapper : public Fs {
 public:
  // `base` must outlive this object and every file it opens.
  explicit FsWrapper(Fs& base) : base_(base) {}
  // Not copyable: `FsWrapper w(other_wrapper)` would take other_wrapper's
  // base and skip other_wrapper itself; wrap it as an Fs& instead.
  FsWrapper(const FsWrapper&) = delete;
  FsWrapper& operator=(const FsWrapper&) = delete;

  [[nodiscard]] Error ListDir(std::string_view dir, std::vector<DirEntry>* out) override { return base_.ListDir(dir, out); }
  [[nodiscard]] Error Stat(std::string_view path, DirEntry* out) override { return base_.Stat(path, out); }
  [[nodiscard]] Error GetMode(std::string_view path, uint32_t* mode) override { return base_.GetMode(path, mode); }
  [[nodiscard]] Error SetMode(std::string_view path, uint32_t mode) override { return base_.SetMode(path, mode); }
  [[nodiscard]] Error SetReadOnly(std::string_view path, bool read_only) override {
    return base_.SetReadOnly(path, read_only);
  }
  [[nodiscard]] Error CreateDirs(std::string_view dir) override { return base_.CreateDirs(dir); }
  [[nodiscard]] Error RemoveDir(std::string_view dir) override { return base_.RemoveDir(dir); }
  [[nodiscard]] Error DeleteFile(std::string_view path) override { return base_.DeleteFile(path); }
  [[nodiscard]] Error Rename(std::string_view from, std::string_view to, bool replace) override {
    return base_.Rename(from, to, replace);
  }
  [[nodiscard]] Error Trash(std::string_view path) override { return base_.Trash(path); }
  [[nodiscard]] Error IgnoresCase(std::string_view dir, bool* ignores) override {
    return base_.IgnoresCase(dir, ignores);
  }
  [[nodiscard]] Error KeepsTimes(std::string_view dir, bool* keeps) override { return base_.KeepsTimes(dir, keeps); }
  [[nodiscard]] Error GetTimes(std::string_view path, FileTimes* times) override { return base_.GetTimes(path, times); }
  [[nodiscard]] Error GetExtendedAttributes(std::string_view path, std::vector<ExtendedAttribute>* attributes) override {
    return base_.GetExtendedAttributes(path, attributes);
  }
  [[nodiscard]] Error SetTimes(std::string_view path, int64_t access_ns, int64_t write_ns) override {
    return base_.SetTimes(path, access_ns, write_ns);
  }
  [[nodiscard]] Error VolumeSpace(std::string_view path, uint64_t* total, uint64_t* available) override {
    return base_.VolumeSpace(path, total, available);
  }
  [[nodiscard]] Error SyncVolume(std::string_view path) override { return base_.SyncVolume(path); }
  [[nodiscard]] Error OpenRead(std::string_view path, std::unique_ptr<File>* file) override {
    return base_.OpenRead(path, file);
  }
  [[nodiscard]] Error OpenWrite(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) override {
    return base_.OpenWrite(path, mode, file);
  }
  [[nodiscard]] Error CopyData(std::string_view src, std::string_view dst, const CopyProgress& progress) override {
    return base_.CopyData(src, dst, progress);
  }
  Error CreateNewFile(std::string_view target, std::string_view temp, uint32_t mode,
                      std::unique_ptr<NewFile>* file) override {
    return base_.CreateNewFile(target, temp, mode, file);
  }
  Error CopyToNewFile(std::string_view src, std::string_view target, std::string_view temp,
                      const CopyProgress& progress, CopyFacts* facts, std::unique_ptr<NewFile>* file) override {
    return base_.CopyToNewFile(src, target, temp, progress, facts, file);
  }
  std::string RealPath(std::string_view path) const override { return base_.RealPath(path); }
  // SumSmallFiles is not passed on: a wrapper's reads go through its own
  // OpenRead. One that reads as its base does passes it on with this.

 protected:
  void ForwardSumSmallFiles(std::vector<SmallSum>& files) { base_.SumSmallFiles(files); }

 private:
  Fs& base_;
};

// Passes every File call to a base file of type `Base` (File or NewFile)
// that it owns.
template <typename Base>
class ForwardingFile : public Base {
 public:
  explicit ForwardingFile(std::unique_ptr<Base> base) : base_(std::move(base)) {}

  Base& base() const { return *base_; }

  [[nodiscard]] Error Read(void* buf, size_t n, size_t* got) override { return base_->Read(buf, n, got); }
  [[nodiscard]] Error Write(const void* buf, size_t n) override { return base_->Write(buf, n); }
  [[nodiscard]] Error Seek(uint64_t offset) override { return base_->Seek(offset); }
  [[nodiscard]] Error Size(uint64_t* size) override { return base_->Size(size); }
  [[nodiscard]] Error GetTimes(FileTimes* times) override { return base_->GetTimes(times); }
  [[nodiscard]] Error Sync() override { return base_->Sync(); }
  [[nodiscard]] Error Close() override { return base_->Close(); }

 private:
  std::unique_ptr<Base> base_;
};

// A File that passes every call to a base File it owns.
using FileWrapper = ForwardingFile<File>;

// A NewFile that passes every call to a base NewFile it owns.
class NewFileWrapper : public ForwardingFile<NewFile> {
 public:
  using ForwardingFile::ForwardingFile;

  [[nodiscard]] Error SetTimes(int64_t access_ns, int64_t write_ns) override {
    return base().SetTimes(access_ns, write_ns);
  }
  [[nodiscard]] Error SetMode(uint32_t mode) override { return base().SetMode(mode); }
  void OweTimes(int64_t placeholder_ns) override { base().OweTimes(placeholder_ns); }
  bool OwedTimes(int64_t* access_ns, int64_t* write_ns) const override {
    return base().OwedTimes(access_ns, write_ns);
  }
  [[nodiscard]] Error SetOwner(uint32_t uid, uint32_t gid) override { return base().SetOwner(uid, gid); }
  [[nodiscard]] Error SetExtendedAttributes(const std::vector<ExtendedAttribute>& attributes) override {
    return base().SetExtendedAttributes(attributes);
  }
  [[nodiscard]] Error Commit(bool replace) override { return base().Commit(replace); }
  void Discard() override { base().Discard(); }
};

}  // namespace korvu::sys
