/*
 * Pins down the edge cases of the digit helpers with small tables of texts and results: empty
 * text, bytes next to the digits, wrapping and the 32-bit limit.
 */
#include "common/digits.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(Digits, IsAllDigitsAcceptsOnlyAsciiDigits) {
  EXPECT_TRUE(isAllDigits(""));
  EXPECT_TRUE(isAllDigits("0123456789"));
  // "\xb7" is '7' with the top bit set and "/" is the byte just before '0'; the explicit length
  // keeps the zero byte in the text.
  for (const ByteText& text : {ByteText("+7"), ByteText("-7"), ByteText("7a"), ByteText("7 "),
                               ByteText("\xb7"), ByteText("1\0", 2), ByteText("/")}) {
    EXPECT_FALSE(isAllDigits(text)) << text;
  }
}

TEST(Digits, HasDigitFormWantsADigitForEach9AndEveryOtherByteAsWritten) {
  const struct {
    ByteText text;
    bool matches;
  } cases[] = {{"2021-06-23", true}, {"2021-6-23", false},  {"2021-06-2x", false},
               {"2021/06/23", false}, {"2021-06-234", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(hasDigitForm(c.text, "9999-99-99"), c.matches) << c.text;
  EXPECT_TRUE(hasDigitForm("", ""));
}

TEST(Digits, ParseDigits16WrapsModulo65536AndCountsOtherBytesAsZero) {
  // In "1a2" the 'a' still takes a position: 1, then 10, then 100 + 2 = 102.
  const struct {
    ByteText text;
    std::uint16_t value;
  } cases[] = {{"", 0},        {"0", 0},         {"0012", 12}, {"65535", 65535},
               {"65536", 0},   {"70000", 4464},  {"1a2", 102}, {"4000", 4000}};
  for (const auto& c : cases) EXPECT_EQ(parseDigits16(c.text), c.value) << c.text;
}

TEST(Digits, ParseDecimal32RefusesValuesBeyondTheSigned32BitRange) {
  EXPECT_EQ(parseDecimal32("007"), 7);
  EXPECT_EQ(parseDecimal32("2147483647"), 2147483647);
  // Leading zeros keep the value at 0, so the length alone refuses nothing.
  EXPECT_EQ(parseDecimal32("0000000000002147483647"), 2147483647);
  EXPECT_EQ(parseDecimal32("2147483648"), std::nullopt);
  EXPECT_EQ(parseDecimal32("99999999999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace kelvor
