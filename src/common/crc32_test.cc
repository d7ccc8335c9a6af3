#include "common/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

// Known answers of zlib's crc32(), across the eight-byte steps and the tail.
TEST(Crc32, GivesZlibsValues) {
  const struct {
    std::string bytes;
    std::uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xe8b7be43u},
      {"123456789", 0xcbf43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414fa339u},
      {std::string("\x00\xff\x80\x7f", 4), 0x64e51f17u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crc32(c.bytes.data(), c.bytes.size()), c.crc) << c.bytes;
  }
}

}  // namespace
}  // namespace kelvor
