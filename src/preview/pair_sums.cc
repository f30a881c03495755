#include "preview/pair_sums.h"

#include <cerrno>
#include <chrono>

#include "app/checksum.h"

namespace korvu::preview {
namespace {

// How often the walk lets the host's messages through while it waits for
// a pair (a large file takes a while).
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

// Files waiting before a sleeping worker is woken.
constexpr size_t kWakeBatch = 8;

// The status a stopped sum leaves in ChecksumError: that of a break.
constexpr int kBreakStatus = 1;

}  // namespace

PairSums::PairSums(sys::Fs& fs, bool background, size_t workers)
    : fs_(fs), background_(background), worker_count_(workers == 0 ? 1 : workers) {}

PairSums::~PairSums() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    stop_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PairSums::StartWorkers() {
  for (size_t i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { Work(); });
}

PairSums::Ticket PairSums::Ask(std::string left, std::string right, uint64_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  Pair& pair = pairs_.emplace_back();
  pair.side[0].path = std::move(left);
  pair.side[1].path = std::move(right);
  pair.small = small_batches_ && size <= kSmallPair;
  pair.size = size;
  const Ticket ticket = first_ + pairs_.size() - 1;
  if (!background_ || pair.small) return ticket;
  Queue(ticket);
  // A sleeping worker is woken for a few files at once, not for each: a
  // wake-up costs more than summing a small file.
  const bool wake = idle_workers_ > 0 && queue_.size() >= kWakeBatch;
  lock.unlock();
  if (wake) work_ready_.notify_one();
  return ticket;
}

void PairSums::Queue(Ticket ticket) {
  queue_.emplace_back(ticket, 0);
  queue_.emplace_back(ticket, 1);
  if (workers_.empty()) StartWorkers();
}

void PairSums::SumSmallPairs(std::unique_lock<std::mutex>& lock, Ticket ticket) {
  // The small pairs not started from this one on, both files of each
  // (a path too long to read is left for the usual way, which refuses it).
  std::vector<sys::SmallSum> files;
  std::vector<std::pair<Ticket, int>> jobs;
  for (Ticket t = ticket; Find(t) != nullptr; ++t) {
    Pair& pair = *Find(t);
    if (!pair.small || pair.dropped) continue;
    for (int side = 0; side < 2; ++side) {
      Job& job = pair.side[side];
      if (job.state != JobState::kPending || app::ChecksumPathCheck(job.path) != 0) continue;
      job.state = JobState::kRunning;
      files.push_back(sys::SmallSum{.path = job.path, .size = pair.size});
      jobs.emplace_back(t, side);
    }
  }
  if (files.empty()) return;
  lock.unlock();
  if (!stop_) fs_.SumSmallFiles(files);
  lock.lock();
  size_t settled = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    Job& job = Find(jobs[i].first)->side[jobs[i].second];
    job.state = files[i].settled ? JobState::kDone : JobState::kPending;
    job.crc = files[i].crc;
    settled += files[i].settled ? 1 : 0;
  }
  if (settled == 0) small_batches_ = false;  // this Fs reads file by file
  // The later pairs are done with batches: what is left of them goes to
  // the workers (or is read when taken, without workers); the walk reads
  // this one itself.
  bool queued = false;
  for (Ticket t = ticket + 1; Find(t) != nullptr; ++t) {
    Pair& pair = *Find(t);
    if (!pair.small || pair.dropped) continue;
    pair.small = false;
    if (background_ && (pair.side[0].state == JobState::kPending || pair.side[1].state == JobState::kPending)) {
      Queue(t);
      queued = true;
    }
  }
  if (queued && idle_workers_ > 0) work_ready_.notify_all();
}

PairSums::Pair* PairSums::Find(Ticket ticket) {
  if (ticket < first_ || ticket - first_ >= pairs_.size()) return nullptr;
  return &pairs_[ticket - first_];
}

void PairSums::ForgetFinished() {
  while (!pairs_.empty()) {
    const Pair& front = pairs_.front();
    if (!front.dropped || front.side[0].state == JobState::kRunning || front.side[1].state == JobState::kRunning) {
      return;
    }
    pairs_.pop_front();
    ++first_;
  }
}

void PairSums::SumHere(app::Session& s, std::unique_lock<std::mutex>& lock, Ticket ticket, int side) {
  Job& job = Find(ticket)->side[side];
  if (stop_) {
    job.state = JobState::kDone;
    job.error = ECANCELED;
    return;
  }
  job.state = JobState::kRunning;
  const std::string path = job.path;
  lock.unlock();
  const uint32_t crc = app::FileChecksum(s, path);
  const int error = s.run.ChecksumError;
  if (error != 0 && s.run.BreakFlag) stop_ = true;
  lock.lock();
  Job& done = Find(ticket)->side[side];  // the deque may have grown meanwhile
  done.state = JobState::kDone;
  done.error = error;
  done.crc = crc;
}

void PairSums::WaitFor(app::Session& s, std::unique_lock<std::mutex>& lock, Ticket ticket) {
  auto last_pump = std::chrono::steady_clock::now();
  for (;;) {
    const Pair& pair = *Find(ticket);
    if (pair.side[0].state == JobState::kDone && pair.side[1].state == JobState::kDone) return;
    // A worker is on it: read the next files meanwhile rather than wait
    // for a thread a busy machine may not let run.
    if (std::chrono::steady_clock::now() - last_pump < kPumpInterval && RunNextJob(lock)) continue;
    walk_waiting_ = true;
    const std::cv_status waited = job_done_.wait_for(lock, kPumpInterval);
    walk_waiting_ = false;
    if (waited == std::cv_status::no_timeout) continue;
    last_pump = std::chrono::steady_clock::now();
    lock.unlock();
    s.run.ChecksumError = 0;  // a sum read here may have left its status
    s.host.PumpMessages();
    // A break sets ChecksumError from outside while messages are pumped:
    // the running sums stop.
    if (s.run.ChecksumError != 0) stop_ = true;
    lock.lock();
  }
}

PairSums::Result PairSums::Take(app::Session& s, Ticket ticket) {
  s.run.ChecksumError = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  if (Find(ticket) == nullptr) return Result{EINVAL, false};
  if (Find(ticket)->small) SumSmallPairs(lock, ticket);
  for (int side = 0; side < 2; ++side) {
    Pair& pair = *Find(ticket);
    if (side == 1 && pair.side[0].error != 0 && pair.side[1].state == JobState::kPending) {
      pair.side[1].state = JobState::kDone;  // the target is not read after the source failed
    }
    if (pair.side[side].state == JobState::kPending) SumHere(s, lock, ticket, side);
    // Serially the target is read only when the source could be.
    if (side == 0 && !background_ && pair.side[0].error != 0) break;
  }
  if (background_) WaitFor(s, lock, ticket);
  Pair& pair = *Find(ticket);
  Result result;
  if (stop_) {
    result.error = kBreakStatus;
  } else if (pair.side[0].error != 0) {
    result.error = pair.side[0].error;
  } else {
    result.error = pair.side[1].error;
    result.differ = pair.side[0].crc != pair.side[1].crc;
  }
  if (!background_ && pair.side[1].state == JobState::kPending) pair.side[1].state = JobState::kDone;
  pair.dropped = true;
  ForgetFinished();
  s.run.ChecksumError = result.error;
  return result;
}

void PairSums::Drop(Ticket ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  Pair* pair = Find(ticket);
  if (pair == nullptr) return;
  pair->dropped = true;
  for (Job& job : pair->side) {
    if (job.state == JobState::kPending) job.state = JobState::kDone;
  }
  ForgetFinished();
}

bool PairSums::PopJob(Ticket* ticket, int* side, std::string* path) {
  while (!queue_.empty()) {
    const auto [t, sd] = queue_.front();
    queue_.pop_front();
    Pair* pair = Find(t);
    if (pair == nullptr || pair->dropped || pair->side[sd].state != JobState::kPending) continue;
    if (sd == 1 && pair->side[0].state == JobState::kDone && pair->side[0].error != 0) {
      pair->side[1].state = JobState::kDone;  // the target is not read after the source failed
      continue;
    }
    pair->side[sd].state = JobState::kRunning;
    *ticket = t;
    *side = sd;
    *path = pair->side[sd].path;
    return true;
  }
  return false;
}

bool PairSums::RunNextJob(std::unique_lock<std::mutex>& lock) {
  Ticket ticket;
  int side;
  std::string path;
  if (!PopJob(&ticket, &side, &path)) return false;
  lock.unlock();
  uint32_t crc = 0;
  const sys::Error error = app::SumFile(fs_, path, stop_, &crc);
  lock.lock();
  Job& job = Find(ticket)->side[side];  // kept while it runs
  job.state = JobState::kDone;
  job.error = error;
  job.crc = crc;
  ForgetFinished();
  if (walk_waiting_) job_done_.notify_one();
  return true;
}

void PairSums::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closing_) {
    if (RunNextJob(lock)) continue;
    ++idle_workers_;
    work_ready_.wait(lock);
    --idle_workers_;
  }
}

// --- SumsAhead --------------------------------------------------------------

SumsAhead::SumsAhead(PairSums& sums, size_t count, Candidate candidate, size_t window)
    : sums_(sums), count_(count), candidate_(std::move(candidate)), window_(window) {
  Refill();
}

SumsAhead::~SumsAhead() {
  for (const auto& [index, ticket] : asked_) sums_.Drop(ticket);
}

void SumsAhead::Refill() {
  while (asked_.size() < window_ && scanned_ < count_) {
    std::string left;
    std::string right;
    uint64_t size = PairSums::kUnknownSize;
    if (candidate_(scanned_, &left, &right, &size)) {
      asked_.emplace_back(scanned_, sums_.Ask(std::move(left), std::move(right), size));
    }
    ++scanned_;
  }
}

PairSums::Result SumsAhead::Sum(app::Session& s, size_t index, const std::string& left, const std::string& right,
                                uint64_t size) {
  while (!asked_.empty() && asked_.front().first < index) {
    sums_.Drop(asked_.front().second);
    asked_.pop_front();
  }
  PairSums::Ticket ticket;
  if (!asked_.empty() && asked_.front().first == index) {
    ticket = asked_.front().second;
    asked_.pop_front();
  } else {
    ticket = sums_.Ask(left, right, size);
  }
  if (scanned_ <= index) scanned_ = index + 1;
  Refill();
  return sums_.Take(s, ticket);
}

}  // namespace korvu::preview
