// A small pool of threads that make the copies of upcoming copy lines while
// the driver carries out the list in order. A worker only writes a new file
// (sys::NewFile, not yet in place) through the file system's whole-file
// copy; everything that shows or decides anything (the checks, questions,
// dates, putting the copy in place, done marks, report lines, progress)
// stays with the driver, line by line, so a run with the pool ends exactly
// as a run without it. The pool never touches the session.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "execute/copy.h"
#include "sys/fs.h"

namespace korvu::execute {

// The copy one worker made for one line.
struct PooledCopy {
  size_t line = 0;
  std::string source;     // the paths it was made for
  std::string target;
  sys::Error err = 0;     // 0: `copy` holds the complete copy
  bool dated = false;     // the copy has had its date step (DateNativeCopy)
  bool owner_dropped = false;  // as CopySource::owner_dropped
  sys::CopyFacts facts;   // what the copy read about its source
  uint64_t bytes = 0;     // the bytes copied
  PendingCopy copy;       // to commit or discard by the driver
};

// The number of workers when none is asked for. Copies to a network wait on
// it more than on the processors, so even one processor keeps a few files
// in flight. Copies to a local disk also keep the processors busy: more
// workers than processors then only fight over them (two at least, so that
// one copies while another waits on the disk).
int DefaultCopyWorkers(bool local_disk);

// How the workers give their copies the date step; without `enabled` the
// driver does it.
struct PoolDating {
  bool enabled = false;
  bool copy_attributes = false;
  int offset_minutes = 0;
  bool exact_times = false;  // ExactFileTimes: the source's own time, not its DOS form
};

class CopyPool {
 public:
  // `fs` must be safe to call from several threads at once (as Fs::ListDir
  // already is) and outlive the pool.
  CopyPool(sys::Fs& fs, int workers, PoolDating dating = {});
  // Stops the workers and drops every copy not taken.
  ~CopyPool();
  CopyPool(const CopyPool&) = delete;
  CopyPool& operator=(const CopyPool&) = delete;

  // Whether another line may be handed over now (the lines in flight are
  // bounded, and so are the open new files).
  bool HasRoom();
  // Hands over the copy of line `line` from `source` to a new file for
  // `target`. Lines are handed over in list order.
  void Submit(size_t line, std::string source, std::string target);
  // The copy of line `line` once it is made: waits for it. Copies of lines
  // before it that were not taken are dropped. Nothing when the line was
  // not handed over.
  std::optional<PooledCopy> Take(size_t line);
  // Stops every worker: a copy under way breaks off and leaves nothing;
  // every copy not taken is dropped. Waits until the workers have ended.
  void Stop();

 private:
  struct Task {
    size_t line = 0;
    std::string source;
    std::string target;
    bool started = false;
    bool done = false;
    PooledCopy result;
  };

  void Work();
  void MakeCopy(Task& task);
  void DropFront();

  sys::Fs& fs_;
  const PoolDating dating_;
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a task was handed over, or the pool stops
  std::condition_variable copy_done_;   // a worker finished a task
  std::deque<std::unique_ptr<Task>> tasks_;  // in list order; the driver takes from the front
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace korvu::execute
