#include "preview/dir_lister.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace korvu::preview {
namespace {

using Clock = std::chrono::steady_clock;

// How long the walk lets a worker finish the listing it needs before it
// reads the listing itself, at the least; a folder of a few hundred
// entries takes well under this on an idle local disk. Where listings
// take longer, the walk waits a few times their usual time.
constexpr auto kPatience = std::chrono::microseconds(2000);
constexpr int kPatienceTimesUsual = 4;

// Listings that usually take longer than this wait on round trips, not on
// the processor: more workers read them side by side.
constexpr auto kSlowListing = std::chrono::microseconds(2000);

// Times the calling thread went to sleep waiting for something (a disk,
// a network reply), as against being put aside for other threads.
long WaitsOfThisThread() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return usage.ru_nvcsw;
}

}  // namespace

DirLister::DirLister(sys::Fs& fs, bool background, size_t max_ahead, size_t max_workers)
    : fs_(fs), max_ahead_(max_ahead), background_(background), max_workers_(std::max<size_t>(1, max_workers)) {
  if (background_) workers_.emplace_back([this] { Work(); });
}

DirLister::~DirLister() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;  // no worker starts after this
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

DirLister::Ticket DirLister::Request(std::string dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Ticket ticket = next_++;
  slots_[ticket].dir = std::move(dir);
  if (background_) stack_.push_back(ticket);
  return ticket;
}

bool DirLister::Wakes() const {
  return idle_workers_ > 0 && !stack_.empty() && done_count_ + running_ < max_ahead_;
}

void DirLister::Start() {
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t wake = Wakes() ? std::min(idle_workers_, stack_.size()) : 0;
  lock.unlock();
  for (size_t i = 0; i < wake; ++i) work_ready_.notify_one();
}

bool DirLister::PopPending(Ticket* ticket, std::string* dir) {
  while (!stack_.empty() && done_count_ + running_ < max_ahead_) {
    const Ticket t = stack_.back();
    stack_.pop_back();
    auto it = slots_.find(t);
    if (it == slots_.end() || it->second.state != SlotState::kPending) continue;  // taken or dropped
    it->second.state = SlotState::kRunning;
    ++running_;
    *ticket = t;
    *dir = it->second.dir;
    return true;
  }
  return false;
}

void DirLister::NoteListingTime(Clock::duration took, bool waited) {
  usual_ = usual_ == Clock::duration::zero() ? took : (usual_ * 7 + took) / 8;
  // Only listings that wait on replies gain from more workers; on a busy
  // machine a local listing is slow for want of a processor, which more
  // threads would not give.
  if (waited && usual_ > kSlowListing && workers_.size() < max_workers_ && idle_workers_ == 0 && !stack_.empty() &&
      !stop_) {
    workers_.emplace_back([this] { Work(); });
  }
}

Clock::duration DirLister::Patience() const {
  return std::max<Clock::duration>(kPatience, usual_ * kPatienceTimesUsual);
}

void DirLister::ReadAndStore(std::unique_lock<std::mutex>& lock, Ticket ticket, const std::string& dir) {
  lock.unlock();
  std::vector<sys::DirEntry> entries;
  const auto start = Clock::now();
  const long waits = WaitsOfThisThread();
  const sys::Error error = fs_.ListDir(dir, &entries);
  const bool waited = WaitsOfThisThread() != waits;
  const auto took = Clock::now() - start;
  lock.lock();
  --running_;
  NoteListingTime(took, waited);
  auto it = slots_.find(ticket);
  if (it == slots_.end()) return;
  if (it->second.state != SlotState::kRunning) {  // dropped, or read meanwhile by the walk
    if (it->second.state == SlotState::kDropped) slots_.erase(it);
    return;
  }
  it->second.state = SlotState::kDone;
  it->second.error = error;
  it->second.entries = std::move(entries);
  ++done_count_;
  if (walk_waiting_) result_ready_.notify_one();
}

sys::Error DirLister::Take(Ticket ticket, std::vector<sys::DirEntry>* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  Clock::time_point deadline{};
  for (;;) {
    auto it = slots_.find(ticket);
    if (it == slots_.end()) {
      out->clear();
      return EINVAL;
    }
    Slot& slot = it->second;
    if (slot.state == SlotState::kPending) {
      // Not started: read it here.
      const std::string dir = std::move(slot.dir);
      slots_.erase(it);
      lock.unlock();
      return fs_.ListDir(dir, out);
    }
    if (slot.state == SlotState::kDone) {
      const sys::Error error = slot.error;
      *out = std::move(slot.entries);
      slots_.erase(it);
      --done_count_;
      const size_t wake = Wakes() ? 1 : 0;
      lock.unlock();
      if (wake) work_ready_.notify_one();
      return error;
    }
    // A worker is reading it. Read the next request meanwhile.
    if (deadline == Clock::time_point{}) deadline = Clock::now() + Patience();
    Ticket other;
    std::string dir;
    if (PopPending(&other, &dir)) {
      ReadAndStore(lock, other, dir);
      continue;
    }
    if (Clock::now() >= deadline) {
      // The worker is not getting on: read it here and let the worker's
      // result go.
      slot.state = SlotState::kDropped;
      const std::string dir_copy = slot.dir;
      lock.unlock();
      return fs_.ListDir(dir_copy, out);
    }
    walk_waiting_ = true;
    result_ready_.wait_until(lock, deadline);
    walk_waiting_ = false;
  }
}

void DirLister::Drop(Ticket ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = slots_.find(ticket);
  if (it == slots_.end()) return;
  bool wake = false;
  switch (it->second.state) {
    case SlotState::kRunning:
      it->second.state = SlotState::kDropped;
      return;
    case SlotState::kDone:
      --done_count_;
      wake = Wakes();
      break;
    default:
      break;
  }
  slots_.erase(it);
  lock.unlock();
  if (wake) work_ready_.notify_one();
}

void DirLister::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Ticket ticket;
    std::string dir;
    if (stop_) return;
    if (!PopPending(&ticket, &dir)) {
      ++idle_workers_;
      work_ready_.wait(lock);
      --idle_workers_;
      continue;
    }
    ReadAndStore(lock, ticket, dir);
  }
}

}  // namespace korvu::preview
