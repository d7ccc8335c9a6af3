#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/byte_text.h"

namespace kelvor {

// Whether `c` is one of the ASCII digits '0'..'9' (whatever the locale).
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` has the form `form`: a digit where `form` has '9', the same
// byte elsewhere ("9999-99-99" for "2021-06-23").
bool hasDigitForm(const ByteText& text, std::string_view form);

// True when every byte is '0'..'9'; also for the empty text (callers test
// for emptiness themselves).
bool isAllDigits(const ByteText& text);

// The decimal value of `text` modulo 65536: each position multiplies by 10,
// a digit adds its value, any other byte counts as 0; "" gives 0.
std::uint16_t parseDigits16(const ByteText& text);

// The value of a text of decimal digits (leading zeros allowed), or nothing
// when it exceeds the signed 32-bit range.
std::optional<std::int32_t> parseDecimal32(const ByteText& digits);

}  // namespace kelvor
