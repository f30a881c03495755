// Folder listings read ahead on worker threads. The walk asks for the
// listings of the folders it is about to enter (source and target of each
// subfolder, the first subfolder last) and then calls Start; the workers
// read the most recent request first, which is the order in which the walk
// will need them, and stay at most a fixed number of listings ahead.
//
// One worker reads ahead while listings are quick (a local disk). When
// listings take long waiting on the file system (a network share, where
// every entry costs a round trip), more workers start, up to kMaxWorkers, so that several listings
// are in flight and the link's latency, not the number of round trips,
// bounds the walk.
//
// The walk never sleeps on a worker for long: a listing no worker has
// started is read by the walk itself; while a worker is reading the one
// the walk needs, the walk reads the next requests meanwhile, and reads the
// listing itself when the worker does not finish within a few times the
// usual time of a listing (a busy machine may not let the worker run).
// Nothing but Fs::ListDir runs on the workers: the session, the host and
// the to-do list stay on the calling thread.
#pragma once

#include <chrono>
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
  static constexpr size_t kMaxWorkers = 16;

  // With `background` false no worker runs: every listing is read on the
  // calling thread when it is taken (for an Fs that is not thread-safe).
  explicit DirLister(sys::Fs& fs, bool background, size_t max_ahead = 64, size_t max_workers = kMaxWorkers);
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
  // Reads a popped request without the lock and stores its result
  // (dropped when nobody wants it any more).
  void ReadAndStore(std::unique_lock<std::mutex>& lock, Ticket ticket, const std::string& dir);
  // Keeps the usual time of a listing; starts one more worker when
  // listings are slow, the one just read waited on the file system
  // (`waited`) and requests wait. Needs the lock.
  void NoteListingTime(std::chrono::steady_clock::duration took, bool waited);
  // How long the walk lets a worker finish the listing it needs. Needs the lock.
  std::chrono::steady_clock::duration Patience() const;
  bool Wakes() const;  // a worker should be woken; needs the lock
  void Work();

  sys::Fs& fs_;
  const size_t max_ahead_;
  std::mutex mutex_;
  std::condition_variable work_ready_;    // idle workers wait here
  std::condition_variable result_ready_;  // the walk waits here for a worker
  bool walk_waiting_ = false;
  std::vector<Ticket> stack_;           // pending requests, newest last
  std::unordered_map<Ticket, Slot> slots_;
  size_t done_count_ = 0;               // results read but not yet taken
  size_t running_ = 0;                  // listings being read
  Ticket next_ = 1;
  bool stop_ = false;
  const bool background_;
  const size_t max_workers_;
  size_t idle_workers_ = 0;
  std::chrono::steady_clock::duration usual_ = {};  // running mean time of a listing
  std::vector<std::thread> workers_;
};

}  // namespace korvu::preview
