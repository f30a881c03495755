// Sums of small files read through io_uring: each file of a batch is
// opened, read and closed by a chain of requests, and a whole batch takes
// one system call instead of four per file, which is what the content
// comparison of many small files costs otherwise. The engine of
// PosixFs::SumSmallFiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/fs.h"

namespace korvu::sys {

// Files up to this size are read through the ring; larger ones are left
// to the usual reads.
inline constexpr uint64_t kSmallSumLimit = uint64_t{256} << 10;

// Settles what it can of `files`, whose real paths are `posix` (an empty
// path is left unsettled). A file settles when a read of one byte more
// than its listed size gave exactly that size: it was read whole. A FIFO
// gives nothing, a folder an error, a device more or less than asked;
// those and every other surprise are left to the usual reads, which
// refuse what is not a regular file. Where the kernel has no io_uring, or
// refuses it, nothing is settled.
void SumSmallPosixFiles(const std::vector<std::string>& posix, std::vector<SmallSum>& files);

}  // namespace korvu::sys
