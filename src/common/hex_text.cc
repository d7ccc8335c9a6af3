/*
 * Appends bytes as hex, high digit first: 0xA5 becomes "a5".
 */
#include "common/hex_text.h"

namespace kelvor {

void appendLowerHex(ByteText& text, const char* bytes, std::size_t count) {
  static const char DIGITS[] = "0123456789abcdef";
  for (std::size_t i = 0; i < count; ++i) {
    // Where char is signed, bytes from 0x80 up would otherwise index below DIGITS.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0x0F];
  }
}

}  // namespace kelvor
