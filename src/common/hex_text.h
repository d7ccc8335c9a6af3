#pragma once

#include <array>
#include <cstddef>

#include "common/byte_text.h"

namespace kelvor {

// Appends `count` bytes from `bytes` to `text`, each as two lower-case hex
// digits: "\x4d\x0a" gives "4d0a".
void appendLowerHex(ByteText& text, const char* bytes, std::size_t count);

namespace hex_detail {
// The value of each byte as a hex digit, -1 for none; upper-case digits
// count when `upperToo`.
constexpr std::array<signed char, 256> digitValues(bool upperToo) {
  std::array<signed char, 256> values{};
  for (std::size_t byte = 0; byte < values.size(); ++byte) {
    const int c = static_cast<int>(byte);
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (upperToo && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    values[byte] = static_cast<signed char>(value);
  }
  return values;
}
inline constexpr std::array<signed char, 256> LOWER_DIGIT_VALUES = digitValues(false);
inline constexpr std::array<signed char, 256> DIGIT_VALUES = digitValues(true);
}  // namespace hex_detail

// The value of a lower-case hex digit ('0'..'9', 'a'..'f'); -1 for any other
// byte, an upper-case digit included. A table look-up: readers of long files
// call it for every digit.
inline int lowerHexDigitValue(char digit) {
  return hex_detail::LOWER_DIGIT_VALUES[static_cast<unsigned char>(digit)];
}

// The value of a hex digit of either case; -1 for any other byte.
inline int hexDigitValue(char digit) {
  return hex_detail::DIGIT_VALUES[static_cast<unsigned char>(digit)];
}

}  // namespace kelvor
