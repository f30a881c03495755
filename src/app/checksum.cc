#include "app/checksum.h"

#include <memory>
#include <vector>

#include "sys/crc32.h"
#include "sys/utf.h"

namespace korvu::app {
namespace {

// The file is read in 1 MiB pieces into one buffer (fewer system calls
// than 32 KiB blocks) and the host's messages are let through after every
// 10 MiB, the cadence of 320 blocks of 32 KiB.
constexpr size_t kReadSize = size_t{1} << 20;
constexpr uint64_t kPumpEvery = uint64_t{320} * 32768;

constexpr size_t kPathLimit = 260;
constexpr int kPathTooLong = 255;

}  // namespace

uint32_t FileChecksum(Session& s, std::string_view path) {
  if (sys::SpecLength(path) >= kPathLimit) {
    s.run.ChecksumError = kPathTooLong;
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
  static thread_local std::vector<unsigned char> buffer(kReadSize);
  uint32_t crc = 0;
  uint64_t since_pump = 0;
  for (;;) {
    size_t got = 0;
    if (sys::Error err = read(buffer.data(), buffer.size(), &got)) {
      s.run.ChecksumError = err;
      break;
    }
    if (got == 0) break;
    crc = sys::Crc32(crc, buffer.data(), got);
    since_pump += got;
    if (since_pump >= kPumpEvery) {
      since_pump -= kPumpEvery;
      s.host.PumpMessages();
      // A break sets ChecksumError from outside while messages are pumped.
      if (s.run.ChecksumError != 0) break;
    }
  }
  return s.run.ChecksumError == 0 ? crc : 0;
}

}  // namespace korvu::app
