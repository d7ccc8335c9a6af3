#include "common/crc32.h"

#include <array>

namespace kelvor {
namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;
constexpr std::size_t SLICES = 8;

using Tables = std::array<std::array<std::uint32_t, 256>, SLICES>;

// Table k gives the CRC of a byte followed by k zero bytes, so that eight
// bytes are folded in at once ("slicing by eight"): a byte at a time, the
// table look-ups wait for each other, and a long file takes several times
// as long.
constexpr Tables makeTables() {
  Tables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ POLYNOMIAL : crc >> 1;
    tables[0][byte] = crc;
  }
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    for (std::size_t k = 1; k < SLICES; ++k) {
      const std::uint32_t previous = tables[k - 1][byte];
      tables[k][byte] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

constexpr Tables TABLES = makeTables();

std::uint32_t byteAt(const char* bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

}  // namespace

std::uint32_t crc32(const char* bytes, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + SLICES <= length; i += SLICES) {
    // Byte by byte rather than as a 64-bit load: the same on every byte order.
    const std::uint32_t low = crc ^ (byteAt(bytes, i) | byteAt(bytes, i + 1) << 8 |
                                     byteAt(bytes, i + 2) << 16 | byteAt(bytes, i + 3) << 24);
    crc = TABLES[7][low & 0xFFu] ^ TABLES[6][(low >> 8) & 0xFFu] ^ TABLES[5][(low >> 16) & 0xFFu] ^
          TABLES[4][low >> 24] ^ TABLES[3][byteAt(bytes, i + 4)] ^ TABLES[2][byteAt(bytes, i + 5)] ^
          TABLES[1][byteAt(bytes, i + 6)] ^ TABLES[0][byteAt(bytes, i + 7)];
  }
  for (; i < length; ++i) crc = (crc >> 8) ^ TABLES[0][(crc ^ byteAt(bytes, i)) & 0xFFu];
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace kelvor
