#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvor {

// The CRC-32 of IEEE 802.3, the one zlib's crc32() and PNG compute
// (reflected polynomial 0xEDB88320, starting from and finally inverted with
// 0xFFFFFFFF): crc32 of "123456789" is 0xcbf43926. Reads `length` bytes from
// `bytes`; fast enough to check every line of a large file as it is read.
std::uint32_t crc32(const char* bytes, std::size_t length);

}  // namespace kelvor
