// The checksums of the file pairs the content comparison needs, read on
// worker threads: the two files of a pair at the same time, and the next
// pairs while the walk writes the lines of the current one.
//
// The walk asks for pairs in the order it will need them (SumsAhead keeps
// a window of them asked) and takes each result on its own thread, where
// the host's messages are let through while it waits and a break is seen.
// Nothing but Fs::OpenRead and File::Read/Close runs on the workers: the
// session, the host and the to-do list stay on the calling thread. A file
// the walk needs before a worker started on it is read by the walk itself.
//
// Small files go another way: the walk sums all the small pairs asked so
// far in one Fs::SumSmallFiles call when it needs the first of them, which
// costs less than handing each file to a thread. What that call leaves
// unsettled is read as above.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/session.h"
#include "sys/fs.h"

namespace korvu::preview {

class PairSums {
 public:
  using Ticket = uint64_t;

  // The outcome of the comparison of two files as the serial checksums
  // give it: `error` is what s.run.ChecksumError holds after summing the
  // source and then (when that worked) the target: the source's status,
  // else the target's; 1 when a break stopped it.
  struct Result {
    int error = 0;
    bool differ = false;
  };

  // With `background` false no worker runs: each pair is read when taken,
  // source first, on the calling thread. Workers start with the first pair.
  PairSums(sys::Fs& fs, bool background, size_t workers = 2);
  ~PairSums();
  PairSums(const PairSums&) = delete;
  PairSums& operator=(const PairSums&) = delete;

  // Pairs whose files are at most this large (as listed) are small.
  static constexpr uint64_t kSmallPair = uint64_t{64} << 10;
  static constexpr uint64_t kUnknownSize = UINT64_MAX;

  // Asks for the sums of a pair whose files the listing gave `size`
  // bytes; collect the result with Take or forget it with Drop. Pairs are
  // read in the order asked.
  Ticket Ask(std::string left, std::string right, uint64_t size = kUnknownSize);
  // The result of an asked pair. Sets s.run.ChecksumError as the serial
  // sums do.
  Result Take(app::Session& s, Ticket ticket);
  // Forgets a pair whose result is not needed.
  void Drop(Ticket ticket);

 private:
  enum class JobState : uint8_t { kPending, kRunning, kDone };
  struct Job {
    std::string path;
    JobState state = JobState::kPending;
    sys::Error error = 0;
    uint32_t crc = 0;
  };
  struct Pair {
    Job side[2];  // source, target
    bool dropped = false;
    bool small = false;  // summed with the other small pairs, not by workers
    uint64_t size = kUnknownSize;  // of both files, as listed
  };

  Pair* Find(Ticket ticket);  // needs the lock
  void ForgetFinished();      // needs the lock
  // Sums one side on the calling thread: the walk reads it with the
  // session (messages pumped, a break seen).
  void SumHere(app::Session& s, std::unique_lock<std::mutex>& lock, Ticket ticket, int side);
  void WaitFor(app::Session& s, std::unique_lock<std::mutex>& lock, Ticket ticket);
  // Sums the small pairs asked from `ticket` on in one Fs::SumSmallFiles
  // call; what it leaves unsettled goes the usual way.
  void SumSmallPairs(std::unique_lock<std::mutex>& lock, Ticket ticket);
  void Queue(Ticket ticket);  // both sides for the workers; needs the lock
  bool PopJob(Ticket* ticket, int* side, std::string* path);  // needs the lock
  // Sums the oldest job not started (false when there is none). Needs the
  // lock, which it lets go while it reads.
  bool RunNextJob(std::unique_lock<std::mutex>& lock);
  void Work();
  void StartWorkers();

  sys::Fs& fs_;
  const bool background_;
  const size_t worker_count_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait here
  std::condition_variable job_done_;    // the walk waits here
  std::deque<Pair> pairs_;              // pairs_[i] has ticket first_ + i
  Ticket first_ = 1;
  std::deque<std::pair<Ticket, int>> queue_;  // jobs not started, oldest first
  std::atomic<bool> stop_{false};             // a break: running sums stop
  bool closing_ = false;
  size_t idle_workers_ = 0;   // workers waiting for a job
  bool walk_waiting_ = false;  // the walk waits for a result
  bool small_batches_ = true;  // off once the Fs settled none of a batch
  std::vector<std::thread> workers_;
};

// Keeps the sums of the next pairs of a loop asked ahead. The loop runs
// over `count` items in order; `candidate(i, &left, &right, &size)` says
// whether item i will probably need the comparison of two files, names
// them and gives their size as listed.
// Sum gives the result for an item either way.
class SumsAhead {
 public:
  using Candidate = std::function<bool(size_t index, std::string* left, std::string* right, uint64_t* size)>;
  SumsAhead(PairSums& sums, size_t count, Candidate candidate, size_t window = 16);
  ~SumsAhead();
  SumsAhead(const SumsAhead&) = delete;
  SumsAhead& operator=(const SumsAhead&) = delete;

  // The comparison of `left` and `right` (files of `size` bytes as listed)
  // for item `index` (indexes rise from call to call).
  PairSums::Result Sum(app::Session& s, size_t index, const std::string& left, const std::string& right,
                       uint64_t size);

 private:
  void Refill();

  PairSums& sums_;
  const size_t count_;
  const Candidate candidate_;
  const size_t window_;
  size_t scanned_ = 0;                               // items looked at so far
  std::deque<std::pair<size_t, PairSums::Ticket>> asked_;  // index, ticket
};

}  // namespace korvu::preview
