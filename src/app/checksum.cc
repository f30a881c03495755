#include "app/checksum.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "sys/crc32.h"
#include "sys/utf.h"

namespace korvu::app {
namespace {

// The file is read in 1 MiB pieces into one buffer per thread (fewer
// system calls than 32 KiB blocks); the session's loop lets the host's
// messages through after every 10 MiB, the cadence of 320 blocks of 32 KiB.
constexpr size_t kReadSize = size_t{1} << 20;
constexpr uint64_t kPumpEvery = uint64_t{320} * 32768;

constexpr size_t kPathLimit = 260;

// The one reading loop of every sum: adds what `read` delivers to *crc
// until it delivers less than asked (sys::File::Read's end of file); after every piece `go_on` is asked with the
// bytes summed so far and a false answer stops the loop (with status 0:
// the caller knows why it stopped). The status of the first failed read.
template <typename Read, typename GoOn>
sys::Error SumStream(const Read& read, const GoOn& go_on, uint32_t* crc) {
  static thread_local std::vector<unsigned char> buffer(kReadSize);
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    if (sys::Error err = read(buffer.data(), buffer.size(), &got)) return err;
    if (got == 0) return 0;
    *crc = sys::Crc32(*crc, buffer.data(), got);
    total += got;
    if (!go_on(total)) return 0;
    // A read is complete unless it reached the end: no call to learn that
    // the next one gives nothing.
    if (got < buffer.size()) return 0;
  }
}

}  // namespace

int ChecksumPathCheck(std::string_view path) {
  return sys::SpecLength(path) >= kPathLimit ? kChecksumPathTooLong : 0;
}

uint32_t FileChecksum(Session& s, std::string_view path) {
  if (const int err = ChecksumPathCheck(path)) {
    s.run.ChecksumError = err;
    return 0;
  }
  return FileChecksumAnyLength(s, path);
}

uint32_t FileChecksumAnyLength(Session& s, std::string_view path) {
  s.run.ChecksumError = 0;
  std::unique_ptr<sys::File> file;
  if (sys::Error err = s.fs.OpenRead(path, &file)) {
    s.run.ChecksumError = err;
    return 0;
  }
  const uint32_t crc = ChecksumOfStream(
      s, [&file](void* buffer, size_t size, size_t* got) { return file->Read(buffer, size, got); });
  (void)file->Close();  // only read: a close error loses nothing
  return crc;
}

uint32_t ChecksumOfStream(Session& s, const ChecksumRead& read) {
  uint32_t crc = 0;
  uint64_t next_pump = kPumpEvery;
  const auto pump = [&s, &next_pump](uint64_t total) {
    if (total < next_pump) return true;
    next_pump += kPumpEvery;
    s.host.PumpMessages();
    // A break sets ChecksumError from outside while messages are pumped.
    return s.run.ChecksumError == 0;
  };
  if (sys::Error err = SumStream(read, pump, &crc)) s.run.ChecksumError = err;
  return s.run.ChecksumError == 0 ? crc : 0;
}

sys::Error SumFile(sys::Fs& fs, std::string_view path, const std::atomic<bool>& stop, uint32_t* crc) {
  *crc = 0;
  if (const int err = ChecksumPathCheck(path)) return err;
  if (stop.load(std::memory_order_relaxed)) return ECANCELED;
  std::unique_ptr<sys::File> file;
  if (sys::Error err = fs.OpenRead(path, &file)) return err;
  const auto read = [&file](void* buffer, size_t size, size_t* got) { return file->Read(buffer, size, got); };
  const auto go_on = [&stop](uint64_t) { return !stop.load(std::memory_order_relaxed); };
  sys::Error err = SumStream(read, go_on, crc);
  (void)file->Close();  // only read: a close error loses nothing
  if (err == 0 && stop.load(std::memory_order_relaxed)) err = ECANCELED;
  if (err != 0) *crc = 0;
  return err;
}

}  // namespace korvu::app
