#include "sys/small_sums.h"

#include <fcntl.h>
#include <liburing.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "sys/crc32.h"

namespace korvu::sys {
namespace {

// Files per round; each takes three entries of the ring (open, read,
// close) and one slot of its file table.
constexpr unsigned kBatch = 64;
constexpr unsigned kRingEntries = 4 * kBatch;

// Set once a ring could not be made: the kernel has none, or refuses it
// (a sandbox); nobody tries again.
std::atomic<bool> g_unavailable{false};

// One thread's ring, made at its first batch and closed when the thread
// ends. Rounds never overlap on one thread, so nothing else is shared.
// Files are opened into the ring's own table, never into the process's,
// so that a failed chain cannot leave a descriptor open.
class Ring {
 public:
  // Null when no ring can be had, or when an earlier round left this
  // thread's ring in a state nobody can trust.
  static Ring* ForThisThread() {
    thread_local std::unique_ptr<Ring> ring;
    thread_local bool broken = false;
    if (broken || g_unavailable.load(std::memory_order_relaxed)) return nullptr;
    if (!ring) {
      auto made = std::make_unique<Ring>();
      if (io_uring_queue_init(kRingEntries, &made->ring_, 0) != 0) {
        g_unavailable = true;
        return nullptr;
      }
      made->ready_ = true;
      if (io_uring_register_files_sparse(&made->ring_, kBatch) != 0) {
        g_unavailable = true;
        return nullptr;
      }
      ring = std::move(made);
    }
    if (ring->broken_) {
      // Requests may still be in flight on it, into memory the ring owns:
      // it is never closed, and the thread reads the usual way from now on.
      broken = true;
      (void)ring.release();
      return nullptr;
    }
    return ring.get();
  }

  Ring() = default;
  ~Ring() {
    if (ready_) io_uring_queue_exit(&ring_);
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  // A free entry; every round prepares at most kRingEntries.
  io_uring_sqe* Entry(uint64_t tag) {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
    io_uring_sqe_set_data64(sqe, tag);
    return sqe;
  }

  // Hands the prepared entries to the kernel and gives `take` each of
  // their `count` completions (tag, result). False when the ring failed:
  // the round's requests may not all have ended.
  template <typename Take>
  [[nodiscard]] bool Complete(unsigned count, const Take& take) {
    unsigned done = 0;
    while (done < count) {
      io_uring_cqe* cqe = nullptr;
      if (io_uring_peek_cqe(&ring_, &cqe) != 0) {
        // Nothing has ended yet: submit what waits and sleep until
        // something ends.
        const int entered = io_uring_submit_and_wait(&ring_, 1);
        if (entered < 0 && entered != -EINTR && entered != -EAGAIN && entered != -EBUSY) {
          broken_ = true;
          return false;
        }
        continue;
      }
      take(io_uring_cqe_get_data64(cqe), cqe->res);
      io_uring_cqe_seen(&ring_, cqe);
      ++done;
    }
    return true;
  }

 private:
  io_uring ring_{};
  bool ready_ = false;
  bool broken_ = false;
};

// Tags of a file's requests: its index in the round, and which request.
enum Step : uint64_t { kOpen = 0, kRead = 1, kClose = 2 };
uint64_t Tag(size_t index, Step step) { return (uint64_t{index} << 2) | step; }

// One round: at most kBatch files, opened, read and closed in one go.
void SumRound(Ring& ring, const std::vector<std::string>& posix, std::vector<SmallSum>& files, size_t from, size_t to,
              std::vector<unsigned char>& buffer) {
  std::vector<size_t> picked;  // into files; its place is the file's slot
  std::vector<size_t> offsets;  // of each picked file in `buffer`
  size_t total = 0;
  for (size_t i = from; i < to; ++i) {
    if (posix[i].empty() || files[i].size > kSmallSumLimit) continue;
    picked.push_back(i);
    offsets.push_back(total);
    total += files[i].size + 1;
  }
  if (picked.empty()) return;
  if (buffer.size() < total) buffer.resize(total);
  for (size_t k = 0; k < picked.size(); ++k) {
    const unsigned slot = static_cast<unsigned>(k);
    io_uring_sqe* open = ring.Entry(Tag(k, kOpen));
    io_uring_prep_openat_direct(open, AT_FDCWD, posix[picked[k]].c_str(), O_RDONLY | O_NONBLOCK, 0, slot);
    open->flags |= IOSQE_IO_LINK;  // no read without the open
    io_uring_sqe* read = ring.Entry(Tag(k, kRead));
    io_uring_prep_read(read, static_cast<int>(slot), buffer.data() + offsets[k],
                       static_cast<unsigned>(files[picked[k]].size + 1), 0);
    read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;  // the close comes whatever the read gave
    io_uring_prep_close_direct(ring.Entry(Tag(k, kClose)), slot);
  }
  std::vector<int> got(picked.size(), -1);
  const bool complete = ring.Complete(static_cast<unsigned>(3 * picked.size()), [&got](uint64_t tag, int res) {
    if ((tag & 3) == kRead) got[tag >> 2] = res;
  });
  if (!complete) return;
  for (size_t k = 0; k < picked.size(); ++k) {
    SmallSum& file = files[picked[k]];
    if (got[k] < 0 || static_cast<uint64_t>(got[k]) != file.size) continue;
    file.crc = Crc32(0, buffer.data() + offsets[k], file.size);
    file.settled = true;
  }
}

}  // namespace

void SumSmallPosixFiles(const std::vector<std::string>& posix, std::vector<SmallSum>& files) {
  Ring* ring = Ring::ForThisThread();
  if (ring == nullptr) return;
  thread_local std::vector<unsigned char> buffer;
  for (size_t from = 0; from < files.size(); from += kBatch) {
    SumRound(*ring, posix, files, from, std::min(files.size(), from + kBatch), buffer);
  }
}

}  // namespace korvu::sys
