#include "preview/dir_lister.h"

#include <cerrno>
#include <chrono>
#include <utility>

namespace korvu::preview {
namespace {

// How long the walk lets the worker finish the listing it needs before it
// reads the listing itself. A folder of a few hundred entries takes well
// under this on an idle machine.
constexpr auto kPatience = std::chrono::microseconds(2000);

}  // namespace

DirLister::DirLister(sys::Fs& fs, bool background, size_t max_ahead) : fs_(fs), max_ahead_(max_ahead) {
  if (background) worker_ = std::thread([this] { Work(); });
}

DirLister::~DirLister() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  if (worker_.joinable()) worker_.join();
}

DirLister::Ticket DirLister::Request(std::string dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Ticket ticket = next_++;
  slots_[ticket].dir = std::move(dir);
  if (worker_.joinable()) stack_.push_back(ticket);
  return ticket;
}

void DirLister::Start() {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool wake = worker_idle_ && !stack_.empty() && done_count_ < max_ahead_;
  lock.unlock();
  if (wake) work_ready_.notify_one();
}

bool DirLister::PopPending(Ticket* ticket, std::string* dir) {
  while (!stack_.empty() && done_count_ < max_ahead_) {
    const Ticket t = stack_.back();
    stack_.pop_back();
    auto it = slots_.find(t);
    if (it == slots_.end() || it->second.state != SlotState::kPending) continue;  // taken or dropped
    it->second.state = SlotState::kRunning;
    *ticket = t;
    *dir = it->second.dir;
    return true;
  }
  return false;
}

void DirLister::Store(Ticket ticket, sys::Error error, std::vector<sys::DirEntry>&& entries) {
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
}

sys::Error DirLister::Take(Ticket ticket, std::vector<sys::DirEntry>* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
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
      const bool wake = worker_idle_ && done_count_-- == max_ahead_ && !stack_.empty();
      lock.unlock();
      if (wake) work_ready_.notify_one();
      return error;
    }
    // The worker is reading it. Read the next request meanwhile.
    Ticket other;
    std::string dir;
    if (PopPending(&other, &dir)) {
      lock.unlock();
      std::vector<sys::DirEntry> entries;
      const sys::Error error = fs_.ListDir(dir, &entries);
      lock.lock();
      Store(other, error, std::move(entries));
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // The worker is not getting on: read it here and let the worker's
      // result go.
      slot.state = SlotState::kDropped;
      const std::string dir_copy = slot.dir;
      lock.unlock();
      return fs_.ListDir(dir_copy, out);
    }
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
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
      wake = worker_idle_ && done_count_-- == max_ahead_ && !stack_.empty();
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
      worker_idle_ = true;
      work_ready_.wait(lock);
      worker_idle_ = false;
      continue;
    }
    lock.unlock();
    std::vector<sys::DirEntry> entries;
    const sys::Error error = fs_.ListDir(dir, &entries);
    lock.lock();
    Store(ticket, error, std::move(entries));
  }
}

}  // namespace korvu::preview
