// Copies that are in place but whose data may still be only in memory.
//
// A copy takes its target's name before its data is on the disk: flushing
// every file on its own would cost a disk round trip per file. Until the
// volume is flushed, such a copy carries an early placeholder time instead
// of its source's, so that a power cut that leaves it empty or short also
// leaves it older than its source, and the next run copies it again rather
// than believing it holds the source. A flush of each volume (syncfs, once
// for many copies) then lets every copy take its own time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/fs.h"

namespace korvu::execute {

// The placeholder: 1980-01-02 12:00 UTC, a valid date everywhere (a
// second day of 1980 in every time zone, so that it has a DOS form) that no
// update sees as newer than a real file.
inline constexpr int64_t kUnflushedCopyTimeNs = int64_t{315'662'400} * 1'000'000'000;

class DurableCopies {
 public:
  explicit DurableCopies(sys::Fs& fs) : fs_(fs) {}

  // Before the date step of a copy: its times go on hold (NewFile::OweTimes),
  // so that the date step gives it the placeholder.
  static void OweTimes(sys::NewFile& copy) { copy.OweTimes(kUnflushedCopyTimeNs); }
  // Before `copy` takes its name: keeps its own times in *held, for Add once
  // it is in place; a copy whose date step did not go through OweTimes gets
  // the placeholder now. On an error, or for a copy whose own time is too
  // near the placeholder to tell them apart, the copy's data is flushed
  // instead (File::Sync) and *held says it owes nothing. The file system's
  // status: the copy must not be put in place when it is not 0.
  struct Held {
    bool owes_time = false;
    int64_t access_ns = 0;
    int64_t write_ns = 0;
  };
  [[nodiscard]] sys::Error Hold(sys::NewFile& copy, Held* held);
  // The copy at `target` is in place.
  void Add(std::string_view target, const Held& held);

  // Copies in place since the last flush.
  size_t size() const { return copies_.size(); }
  bool empty() const { return copies_.empty(); }

  // What Flush met: each volume it could not flush (a folder on it and the
  // error), and each copy that could not take its own time afterwards. Such
  // copies keep the placeholder, which makes the next run copy them again.
  struct Failure {
    std::string path;
    sys::Error err = 0;
  };
  struct FlushResult {
    std::vector<Failure> volumes;
    std::vector<Failure> times;
    bool ok() const { return volumes.empty(); }
  };
  // Flushes every volume that holds a copy added since the last flush,
  // gives those copies their own times and flushes the times too. Copies on
  // a volume that failed keep the placeholder.
  FlushResult Flush();

 private:
  struct Copy {
    std::string target;
    Held held;
    uint64_t dev = 0;
  };
  // The volumes of the copies (st_dev of their folders), each with one of
  // its folders; copies whose folder cannot be asked get dev 0.
  std::vector<std::pair<uint64_t, std::string>> Volumes();
  void GiveTimes(const std::vector<uint64_t>& failed, FlushResult* result);

  sys::Fs& fs_;
  std::vector<Copy> copies_;
};

}  // namespace korvu::execute
