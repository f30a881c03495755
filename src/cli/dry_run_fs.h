// The file system of a dry run (-n): everything is read from the real one,
// nothing is written. A folder the run creates is only noted and from then
// on looks like an empty folder, so the plan goes on as it would after a
// real creation; every other change fails with EROFS. The questions whether
// a target folder ignores case or keeps file times go to the real file
// system, whose probe makes and removes one hidden empty file there: the
// plan must show the renames and comparisons a real run would make.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sys/fs_wrapper.h"

namespace korvu::cli {

class DryRunFs : public sys::FsWrapper {
 public:
  explicit DryRunFs(sys::Fs& base) : FsWrapper(base) {}

  // The folders a real run would have created, with the levels above them
  // (POSIX), in order of name.
  const std::set<std::string>& created() const { return created_; }

  [[nodiscard]] sys::Error ListDir(std::string_view dir, std::vector<sys::DirEntry>* out) override;
  [[nodiscard]] sys::Error Stat(std::string_view path, sys::DirEntry* out) override;
  [[nodiscard]] sys::Error CreateDirs(std::string_view dir) override;

  // Reads as the real file system reads.
  void SumSmallFiles(std::vector<sys::SmallSum>& files) override { ForwardSumSmallFiles(files); }

  [[nodiscard]] sys::Error SetMode(std::string_view, uint32_t) override { return kRefused; }
  [[nodiscard]] sys::Error SetReadOnly(std::string_view, bool) override { return kRefused; }
  [[nodiscard]] sys::Error RemoveDir(std::string_view) override { return kRefused; }
  [[nodiscard]] sys::Error DeleteFile(std::string_view) override { return kRefused; }
  [[nodiscard]] sys::Error Rename(std::string_view, std::string_view, bool) override { return kRefused; }
  [[nodiscard]] sys::Error Trash(std::string_view) override { return kRefused; }
  [[nodiscard]] sys::Error SetTimes(std::string_view, int64_t, int64_t) override { return kRefused; }
  // Nothing was written to put on the disk.
  [[nodiscard]] sys::Error SyncVolume(std::string_view) override { return 0; }
  [[nodiscard]] sys::Error OpenWrite(std::string_view, sys::OpenMode, std::unique_ptr<sys::File>*) override {
    return kRefused;
  }
  [[nodiscard]] sys::Error CopyData(std::string_view, std::string_view, const sys::CopyProgress&) override {
    return kRefused;
  }
  sys::Error CreateNewFile(std::string_view, std::string_view, uint32_t, std::unique_ptr<sys::NewFile>*) override {
    return kRefused;
  }
  sys::Error CopyToNewFile(std::string_view, std::string_view, std::string_view, const sys::CopyProgress&,
                           sys::CopyFacts*, std::unique_ptr<sys::NewFile>*) override {
    return kRefused;
  }

 private:
  static constexpr sys::Error kRefused = 30;  // EROFS

  // The POSIX path a drive-form path stands for.
  std::string Key(std::string_view path) const;
  bool Created(std::string_view path) const { return created_.count(Key(path)) > 0; }

  std::set<std::string> created_;
};

}  // namespace korvu::cli
