/*
 * Tests and parses decimal text byte by byte; of the two parsers one wraps on overflow and the
 * other refuses.
 */
#include "common/digits.h"

#include <limits>

namespace kelvor {

bool hasDigitForm(const ByteText& text, std::string_view form) {
  if (text.size() != form.size()) return false;
  for (std::size_t at = 0; at < form.size(); ++at) {
    if (form[at] == '9' ? !isDigit(text[at]) : text[at] != form[at]) return false;
  }
  return true;
}

bool isAllDigits(const ByteText& text) {
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

std::uint16_t parseDigits16(const ByteText& text) {
  std::uint16_t value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "70000" reaches 7000, then 70000 - 65536 = 4464.
    if (i > 0) value = static_cast<std::uint16_t>(value * 10U);
    if (isDigit(text[i])) value = static_cast<std::uint16_t>(value + static_cast<unsigned>(text[i] - '0'));
  }
  return value;
}

// Expects digits only: other bytes are not checked for here.
std::optional<std::int32_t> parseDecimal32(const ByteText& digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace kelvor
