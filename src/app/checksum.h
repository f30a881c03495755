// CRC-32 of a whole file, for the content comparison and copy verification.
#pragma once

#include <atomic>
#include <functional>

#include <cstdint>
#include <string_view>

#include "app/session.h"

namespace korvu::app {

// The CRC-32 (IEEE 802.3, as zlib's crc32) of the file at `path` (drive
// form). Sets s.run.ChecksumError to 0 first, and on failure to:
//   255   - the path is 260 characters or longer (counted as sys::SpecLength);
//           nothing is read, as for every file operation of that length
//           that does not use the long-path form;
//   errno - the file cannot be opened or a read fails;
//   1     - left as set from outside: a break during the host's message
//           pumping (every 10 MiB) stops the checksum.
// The result is 0 on failure and means something only while ChecksumError
// is 0: callers test ChecksumError before they compare two checksums.
uint32_t FileChecksum(Session& s, std::string_view path);

// The same sum without the length limit: for verifying a copy, whose
// source was just read at that length (the limit belongs to listing and
// comparing folders, not to reading back the program's own copy).
uint32_t FileChecksumAnyLength(Session& s, std::string_view path);

// The reading loop of both: sums what `read` delivers (same contract as
// sys::File::Read) up to the end of the file (a read that gives less than
// asked), letting messages through every 10 MiB. Sets ChecksumError on a
// read error; a break stops it.
using ChecksumRead = std::function<sys::Error(void* buffer, size_t size, size_t* got)>;
uint32_t ChecksumOfStream(Session& s, const ChecksumRead& read);

// The status FileChecksum gives a path it does not read because of its
// length (kChecksumPathTooLong), or 0.
inline constexpr int kChecksumPathTooLong = 255;
int ChecksumPathCheck(std::string_view path);

// FileChecksum without a session, for a worker thread: the status (as
// FileChecksum sets ChecksumError; ECANCELED once `stop` is set, which is
// read after every piece) and, when it is 0, the sum in *crc. Safe to call
// on several threads at once as far as `fs` is.
[[nodiscard]] sys::Error SumFile(sys::Fs& fs, std::string_view path, const std::atomic<bool>& stop, uint32_t* crc);

}  // namespace korvu::app
