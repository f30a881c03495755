/*
 * Forwards each running CRC-32 update to libdeflate's implementation.
 */
#include "sys/crc32.h"

#include <libdeflate.h>

namespace korvu::sys {

uint32_t Crc32(uint32_t crc, const void* data, size_t len) { return libdeflate_crc32(crc, data, len); }

}  // namespace korvu::sys
