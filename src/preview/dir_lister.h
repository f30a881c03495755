// Folder listings read ahead on a second thread. The walk asks for the
// listings of the folders it is about to enter (source and target of each
// subfolder, the first subfolder last) and then calls Start; the worker
// reads the most recent request first, which is the order in which the walk
// will need them, and stays at most a fixed number of listings ahead.
//
// The walk never sleeps on the worker: a listing the worker has not
// started is read by the walk itself; while the worker is reading the one
// the walk needs, the walk reads the next requests meanwhile, and reads the
// listing itself when the worker does not finish within a short time (a
// busy machine may not let the worker run). Nothing but Fs::ListDir runs on
// the worker: the session, the host and the to-do list stay on the calling
// thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sys/fs.h"

namespace korvu::preview {

class DirLister {
 public:
  using Ticket = uint64_t;
  static constexpr Ticket kNoTicket = 0;

  // With `background` false no worker runs: every listing is read on the
  // calling thread when it is taken (for an Fs that is not thread-safe).
  explicit DirLister(sys::Fs& fs, bool background, size_t max_ahead = 64);
  ~DirLister();
  DirLister(const DirLister&) = delete;
  DirLister& operator=(const DirLister&) = delete;

  // Asks for the listing of `dir`; collect it with Take or forget it with
  // Drop. The most recent request is read first. The worker starts on new
  // requests at the next Start or Take.
  Ticket Request(std::string dir);
  // Lets the worker start on the requests made so far.
  void Start();
  // The listing of a requested folder: Fs::ListDir's status and entries.
  sys::Error Take(Ticket ticket, std::vector<sys::DirEntry>* out);
  // Forgets a request whose result is not needed.
  void Drop(Ticket ticket);

 private:
  enum class SlotState { kPending, kRunning, kDone, kDropped };
  struct Slot {
    std::string dir;
    SlotState state = SlotState::kPending;
    sys::Error error = 0;
    std::vector<sys::DirEntry> entries;
  };

  // Pops the newest pending request and marks it running; false when there
  // is none or the results are too far ahead. Needs the lock.
  bool PopPending(Ticket* ticket, std::string* dir);
  // Stores a result read for `ticket` (dropped when nobody wants it any
  // more). Needs the lock.
  void Store(Ticket ticket, sys::Error error, std::vector<sys::DirEntry>&& entries);
  void Work();

  sys::Fs& fs_;
  const size_t max_ahead_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // the worker waits here
  std::vector<Ticket> stack_;           // pending requests, newest last
  std::unordered_map<Ticket, Slot> slots_;
  size_t done_count_ = 0;               // results read but not yet taken
  Ticket next_ = 1;
  bool stop_ = false;
  bool worker_idle_ = false;
  std::thread worker_;
};

}  // namespace korvu::preview
