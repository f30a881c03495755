// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, the checksum of
// zlib's crc32), computed by libdeflate at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvu::sys {

// Continues a running CRC-32 over `len` bytes. Start with crc = 0; feed the
// result of each call into the next. Crc32(0, "123456789", 9) == 0xCBF43926.
uint32_t Crc32(uint32_t crc, const void* data, size_t len);

}  // namespace korvu::sys
