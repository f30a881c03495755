/*
 * Makes the copies of upcoming lines on worker threads and hands them to the driver in list order.
 * Submit appends a task to the shared deque under mutex_ and wakes one worker. Work claims the
 * first task not yet started, copies it with the lock released through MakeCopy, then marks it
 * done and signals copy_done_. Take drops earlier tasks, waiting for one under way, and either
 * makes an unstarted task itself or waits for its worker. Stop sets stop_, which also breaks
 * running copies through their progress callback, joins the workers and discards every copy not
 * taken.
 */
#include "execute/copy_pool.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "execute/durable_copies.h"

namespace korvu::execute {
namespace {

// New files each worker may hold open ahead of the driver.
constexpr size_t kCopiesAheadPerWorker = 4;

}  // namespace

int DefaultCopyWorkers(bool local_disk) {
  const unsigned cpus = std::thread::hardware_concurrency();
  // hardware_concurrency may give 0. The clamp lifts that to the lower bound: one processor gives
  // 2 workers for a local disk and 4 otherwise, and 16 processors give 8.
  return static_cast<int>(std::clamp(cpus, local_disk ? 2u : 4u, 8u));
}

CopyPool::CopyPool(sys::Fs& fs, int workers, PoolDating dating)
    : fs_(fs), dating_(dating), capacity_(static_cast<size_t>(std::max(workers, 1)) * kCopiesAheadPerWorker) {
  for (int i = 0; i < std::max(workers, 1); ++i) {
    // A thread the system refuses leaves fewer workers; with none, Take
    // makes each copy itself.
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

CopyPool::~CopyPool() { Stop(); }

void CopyPool::Submit(size_t line, std::string source, std::string target) {
  auto task = std::make_unique<Task>();
  task->line = line;
  task->source = std::move(source);
  task->target = std::move(target);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  work_ready_.notify_one();
}

bool CopyPool::HasRoom() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size() < capacity_;
}

std::optional<PooledCopy> CopyPool::Take(size_t line) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!tasks_.empty() && tasks_.front()->line < line) {
    // A started task's worker is still writing its result, so it is waited for before being
    // discarded; an unstarted one is dropped at once.
    copy_done_.wait(lock, [this] { return !tasks_.front()->started || tasks_.front()->done; });
    DropFront();
  }
  if (tasks_.empty() || tasks_.front()->line != line) return std::nullopt;
  // A task not yet started is made here rather than waited for.
  if (!tasks_.front()->started) {
    // Popped before unlocking so that no worker can claim it.
    std::unique_ptr<Task> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    MakeCopy(*task);
    return std::move(task->result);
  }
  copy_done_.wait(lock, [this] { return tasks_.front()->done; });
  PooledCopy result = std::move(tasks_.front()->result);
  tasks_.pop_front();
  return result;
}

void CopyPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  while (!tasks_.empty()) DropFront();
}

void CopyPool::DropFront() {
  DiscardCopy(&tasks_.front()->result.copy);
  tasks_.pop_front();
}

void CopyPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Task* next = nullptr;
    work_ready_.wait(lock, [&] {
      if (stop_) return true;
      const auto open = std::find_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->started; });
      next = open == tasks_.end() ? nullptr : open->get();
      return next != nullptr;
    });
    if (stop_) return;
    // Set under the lock so that no second worker takes the task. The task stays in the deque
    // until it is done, so `next` stays valid.
    next->started = true;
    lock.unlock();
    MakeCopy(*next);
    lock.lock();
    next->done = true;
    copy_done_.notify_all();
  }
}

void CopyPool::MakeCopy(Task& task) {
  PooledCopy& r = task.result;
  r.line = task.line;
  r.source = task.source;
  r.target = task.target;
  const sys::CopyProgress progress = [this, &r](uint64_t done, uint64_t) {
    r.bytes = done;
    // Returning false asks the copy to break off once Stop sets stop_.
    return !stop_.load();
  };
  r.err = CopyToFreshNewFile(fs_, task.source, task.target, progress, &r.facts, &r.copy);
  // Dated here, the copy still takes its time only once its volume is
  // flushed (see DurableCopies).
  if (r.err == 0) DurableCopies::OweTimes(*r.copy);
  if (r.err == 0 && dating_.enabled) {
    r.dated = DateNativeCopy(*r.copy, r.facts, dating_.copy_attributes, dating_.offset_minutes,
                             dating_.exact_times, &r.err, &r.owner_dropped);
  }
  // A date step that fails sets r.err, so its copy is dropped as well.
  if (r.err != 0) DiscardCopy(&r.copy);
}

}  // namespace korvu::execute
