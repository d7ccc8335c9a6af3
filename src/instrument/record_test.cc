/*
 * Checks how one dataset reply of the instrument is decoded, along with the helpers for BCD bytes
 * and for placing a decimal point. The decoder tests start from one good 33-byte reply, change a
 * few bytes in a copy or cut it short, and compare the outcome and the decoded fields with
 * expected values. Both kinds of model are tried, with and without depth, because the same bytes
 * end up in different fields. The helpers are then tested alone, so a wrong text can be traced
 * either to them or to the decoder.
 */
#include "instrument/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "common/print_message.h"
#include "support/known_models.h"

namespace kelvor {
namespace {

using namespace std::string_literals;

// The instrument's answer to the request for slot 17: 14:05:09 on 2021-06-23,
// mark 'A', F 412, Fm' 893, PAR 520, bytes 19-20 = 243 tenths, byte 24 = 19.
const ByteText SLOT_17_REPLY =
    "\x00\x11\x41\x14\x05\x09\x23\x06\x21\x01\x9C"
    "\x03\x7D\x12\x34\x56\x78\x02\x08\x00\xF3\x00"
    "\x00\x00\x13\x00\x00\x00\x00\x00\x00\x00\x00"s;

using BytePatch = std::pair<int, std::uint8_t>;

// Works on a copy, so the shared reply stays as it is for the next test. Offsets are not checked
// and must lie in 0..32; if one is given twice, the later value wins.
ByteText patched(std::initializer_list<BytePatch> patches) {
  ByteText reply = SLOT_17_REPLY;
  for (const auto& [offset, value] : patches) {
    reply[static_cast<std::size_t>(offset)] = static_cast<char>(value);
  }
  return reply;
}

// Lets the string assertions print a word when an outcome differs. The switch has no default, so a
// compiler can warn about a new enumerator; until it has a case here it gives "?", which matches
// no expected name.
const char* outcomeName(DecodeOutcome outcome) {
  switch (outcome) {
    case DecodeOutcome::Skipped:
      return "Skipped";
    case DecodeOutcome::Corrupt:
      return "Corrupt";
    case DecodeOutcome::Good:
      return "Good";
  }
  return "?";
}

TEST(DecodeDataset, WorkedExampleForBothModels) {
  // The reply starts with a zero byte, so without the s suffix the literal would end there and
  // give an empty text. The size check catches that, and a byte lost in editing, before anything
  // is decoded.
  ASSERT_EQ(SLOT_17_REPLY.size(), 33u);
  // Bytes 19-20 are 0x00F3 = 243 tenths. Without depth they are the temperature, "24.3"; with
  // depth they become the depth, "-24.3", and the temperature comes from byte 24, 0x13 = 19.
  const struct {
    bool hasDepth;
    const char* temperatureText;
    const char* depthText;
  } models[] = {{false, "24.3", ""}, {true, "19", "-24.3"}};
  for (const auto& model : models) {
    const DecodeResult result = decodeDataset(SLOT_17_REPLY, 17, knownModel(model.hasDepth));
    // An assertion rather than an expectation: the fields are worth comparing only after a good
    // outcome.
    ASSERT_STREQ(outcomeName(result.outcome), "Good");
    const DatasetFields& fields = result.fields;
    EXPECT_EQ(fields.number, 17);
    // The date is stored day, month, year in bytes 6 to 8, and as BCD: 0x23 is day 23, not 35.
    EXPECT_EQ(fields.dateText, "2021-06-23");
    EXPECT_EQ(fields.timeText, "14:05:09.000");
    EXPECT_EQ(fields.mark, 'A');
    // Readings are two bytes, high byte first: 0x01 0x9C is 1 * 256 + 156 = 412.
    EXPECT_EQ(fields.f, 412);
    EXPECT_EQ(fields.fmPrime, 893);
    EXPECT_EQ(fields.par, 520);
    EXPECT_EQ(fields.temperatureText, model.temperatureText) << model.hasDepth;
    EXPECT_EQ(fields.depthText, model.depthText) << model.hasDepth;
  }
}

TEST(DecodeDataset, PrintsNothing) {
  ScopedOutputCapture capture;
  // One reply for each outcome: good, skipped for its '%' mark, and corrupt because it is empty.
  // The capture has to exist before the first call.
  for (const ByteText& reply : {SLOT_17_REPLY, patched({{2, '%'}}), ByteText()}) {
    decodeDataset(reply, 17, knownModel(true));
  }
  EXPECT_EQ(capture.console(), "");
  EXPECT_EQ(capture.diagnostics(), "");
}

// Every prefix of the reply, and one byte too many: only the full length is
// good; with the skip mark every reply that reaches byte 2 is passed over.
TEST(DecodeDataset, ReplyLength) {
  for (const bool marked : {false, true}) {
    const ByteText full = marked ? patched({{2, '%'}}) : SLOT_17_REPLY;
    for (std::size_t length = 0; length <= 34; ++length) {
      SCOPED_TRACE(testing::Message() << "marked " << marked << ", length " << length);
      // The s suffix matters here too: a plain "\x00" is an empty C string and would append
      // nothing, leaving length 34 untested.
      const ByteText reply = length <= 33 ? full.substr(0, length) : full + "\x00"s;
      // The mark is asked about before the length. A marked reply is Corrupt at length 2, where
      // byte 2 is absent, but Skipped from 3 up to 34; an unmarked one is Corrupt at 32 and 34 and
      // Good at 33 alone.
      const char* expected =
          marked && length >= 3 ? "Skipped"
          // cppcheck-suppress knownConditionTrueFalse ; true for the unmarked full reply
          : length == 33 && !marked ? "Good"
                                    : "Corrupt";
      EXPECT_STREQ(outcomeName(decodeDataset(reply, 17, knownModel(false)).outcome), expected);
    }
  }
}

TEST(DecodeDataset, ValidityTests) {
  // Limits are tried on both sides: years 0x10 to 0x35, months 0x01 to 0x12 and days 0x01 to 0x31
  // pass. A byte such as 0x1A fails although it lies between 0x10 and 0x35, because A is no
  // decimal digit. The slot number uses both bytes: 0x01 0x11 is 273, not 17, and 0x0F 0xA0 is
  // 4000. The skip mark outranks a wrong number and an impossible date.
  const struct {
    const char* what;
    ByteText reply;
    int number;
    const char* expected;
  } cases[] = {
      {"reply carries 18", patched({{1, 0x12}}), 17, "Corrupt"},
      {"reply carries 17 + 256", patched({{0, 0x01}}), 17, "Corrupt"},
      {"slot 4000", patched({{0, 0x0F}, {1, 0xA0}}), 4000, "Good"},
      {"marked, wrong number", patched({{2, '%'}, {1, 0x12}}), 17, "Skipped"},
      {"marked, impossible date", patched({{2, '%'}, {8, 0xFF}, {7, 0x00}}), 17, "Skipped"},
      {"year 0x09", patched({{8, 0x09}}), 17, "Corrupt"},
      {"year 0x36", patched({{8, 0x36}}), 17, "Corrupt"},
      {"year 0x1A", patched({{8, 0x1A}}), 17, "Corrupt"},
      {"year 0xA1", patched({{8, 0xA1}}), 17, "Corrupt"},
      {"year 0x10", patched({{8, 0x10}}), 17, "Good"},
      {"year 0x35", patched({{8, 0x35}}), 17, "Good"},
      {"month 0x00", patched({{7, 0x00}}), 17, "Corrupt"},
      {"month 0x13", patched({{7, 0x13}}), 17, "Corrupt"},
      {"month 0x81", patched({{7, 0x81}}), 17, "Corrupt"},
      {"month 0xA1", patched({{7, 0xA1}}), 17, "Corrupt"},
      {"month 0x01", patched({{7, 0x01}}), 17, "Good"},
      {"month 0x12", patched({{7, 0x12}}), 17, "Good"},
      {"day 0x00", patched({{6, 0x00}}), 17, "Corrupt"},
      {"day 0x32", patched({{6, 0x32}}), 17, "Corrupt"},
      {"day 0x1A", patched({{6, 0x1A}}), 17, "Corrupt"},
      {"day 0x31", patched({{6, 0x31}}), 17, "Good"},
      {"mark zero byte", patched({{2, 0x00}}), 17, "Good"},
      {"uninterpreted bytes", patched({{13, 0xFF}, {21, 0xFF}, {32, '%'}}), 17, "Good"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each reply must give the same outcome for both models: validity does not depend on whether
    // there is a depth.
    EXPECT_STREQ(outcomeName(decodeDataset(c.reply, c.number, knownModel(false)).outcome), c.expected);
    EXPECT_STREQ(outcomeName(decodeDataset(c.reply, c.number, knownModel(true)).outcome), c.expected);
  }
}

TEST(DecodeDataset, DateAndTimeComeFromTheBcdDigits) {
  // Date parts are checked one by one, so 31 February is Good. The time is not checked at all:
  // hour 0x85 is kept as 85, and a nibble above nine turns into 0, so 0x2F reads as 20 and 0xC7 as
  // 07.
  const struct {
    ByteText reply;
    const char* dateText;
    const char* timeText;
  } cases[] = {
      {patched({{6, 0x31}, {7, 0x02}}), "2021-02-31", "14:05:09.000"},
      {patched({{3, 0x85}}), "2021-06-23", "85:05:09.000"},
      {patched({{3, 0x99}, {4, 0x2F}, {5, 0xFF}}), "2021-06-23", "99:20:00.000"},
      {patched({{3, 0x2F}}), "2021-06-23", "20:05:09.000"},
      {patched({{3, 0xFF}, {4, 0xC7}}), "2021-06-23", "00:07:09.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeText);
    const DecodeResult result = decodeDataset(c.reply, 17, knownModel(false));
    ASSERT_STREQ(outcomeName(result.outcome), "Good");
    EXPECT_EQ(result.fields.dateText, c.dateText);
    EXPECT_EQ(result.fields.timeText, c.timeText);
  }
}

TEST(DecodeDataset, ReadingsAreUnsigned) {
  // Bytes of 0xFF show up sign extension: read as signed they would give -1 instead of 65535.
  const ByteText reply =
      patched({{9, 0xFF}, {10, 0xFF}, {11, 0xFF}, {12, 0xFF}, {17, 0xFF}, {18, 0xFF}});
  const DecodeResult result = decodeDataset(reply, 17, knownModel(false));
  ASSERT_STREQ(outcomeName(result.outcome), "Good");
  EXPECT_EQ(result.fields.f, 65535);
  EXPECT_EQ(result.fields.fmPrime, 65535);
  EXPECT_EQ(result.fields.par, 65535);
}

TEST(DecodeDataset, MarkZeroByteIsKept) {
  const DecodeResult result = decodeDataset(patched({{2, 0x00}}), 17, knownModel(false));
  ASSERT_STREQ(outcomeName(result.outcome), "Good");
  // A zero byte is a mark like any other and does not mean that the mark is absent.
  EXPECT_EQ(result.fields.mark, '\0');
}

TEST(DecodeDataset, TemperatureAndDepthTexts) {
  // The depth is the tenths value with a minus sign in front, except that 0 stays "0.0". The sign
  // takes the place of a leading zero, so 5 tenths give "0.5" as a temperature but "-.5" as a
  // depth. Byte 24 counts only for a model with depth.
  const struct {
    const char* what;
    ByteText reply;
    bool hasDepth;
    const char* temperatureText;
    const char* depthText;
  } cases[] = {
      {"SOLA 00 00", patched({{19, 0x00}, {20, 0x00}}), false, "0.0", ""},
      {"SOLA 00 05", patched({{19, 0x00}, {20, 0x05}}), false, "0.5", ""},
      {"SOLA FF FF", patched({{19, 0xFF}, {20, 0xFF}}), false, "6553.5", ""},
      {"SOLA ignores byte 24", patched({{24, 0xFF}}), false, "24.3", ""},
      {"VASK byte 24 FF", patched({{24, 0xFF}}), true, "255", "-24.3"},
      {"VASK byte 24 00", patched({{24, 0x00}}), true, "0", "-24.3"},
      {"VASK depth 00 00", patched({{19, 0x00}, {20, 0x00}}), true, "19", "0.0"},
      {"VASK depth 00 05", patched({{19, 0x00}, {20, 0x05}}), true, "19", "-.5"},
      {"VASK depth 00 0C", patched({{19, 0x00}, {20, 0x0C}}), true, "19", "-1.2"},
      {"VASK depth FF FF", patched({{19, 0xFF}, {20, 0xFF}}), true, "19", "-6553.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodeResult result = decodeDataset(c.reply, 17, knownModel(c.hasDepth));
    ASSERT_STREQ(outcomeName(result.outcome), "Good");
    EXPECT_EQ(result.fields.temperatureText, c.temperatureText);
    EXPECT_EQ(result.fields.depthText, c.depthText);
  }
}

TEST(BcdText, NibblesAboveNineGiveZero) {
  // Each nibble is judged alone: 0x9A keeps its 9 and gives "90", 0xC7 keeps its 7 and gives "07".
  const struct {
    std::uint8_t byte;
    const char* expected;
  } cases[] = {{0x21, "21"}, {0x85, "85"}, {0x9A, "90"}, {0xC7, "07"}, {0xFF, "00"}, {0x00, "00"}};
  for (const auto& c : cases) {
    // Widened to int because a std::uint8_t is streamed as a character, not as a number.
    EXPECT_EQ(bcdText(c.byte), c.expected) << "byte " << int{c.byte};
  }
}

TEST(IsBcdByte, BothNibblesMustBeDigits) {
  for (const std::uint8_t byte :
       std::initializer_list<std::uint8_t>{0x00, 0x09, 0x85, 0x90, 0x99}) {
    EXPECT_TRUE(isBcdByte(byte)) << "byte " << int{byte};
  }
  // 0x0A and 0xA0 have one bad nibble each, so a check of only one half would be noticed.
  for (const std::uint8_t byte :
       std::initializer_list<std::uint8_t>{0x0A, 0x1A, 0xA0, 0xA1, 0xFF}) {
    EXPECT_FALSE(isBcdByte(byte)) << "byte " << int{byte};
  }
}

TEST(InsertDecimalPoint, CountsCharactersOnly) {
  // A "0" goes in front only when the text has no more characters than `digits`, and a minus sign
  // counts as a character. So "7" becomes "0.7" but "-5" becomes "-.5", and "5" with two digits
  // becomes "0.5", not "0.05". leadingZeroDecimal adds the missing zero later, for the CSV file.
  const struct {
    const char* text;
    unsigned digits;
    const char* expected;
  } cases[] = {
      {"0", 1, "0.0"},   {"7", 1, "0.7"},    {"243", 1, "24.3"},   {"65535", 1, "6553.5"},
      {"-5", 1, "-.5"},  {"-12", 1, "-1.2"}, {"-243", 1, "-24.3"}, {"5", 2, "0.5"},
      {"12", 2, "0.12"}, {"123", 2, "1.23"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insertDecimalPoint(c.text, c.digits), c.expected)
        << c.text << ", " << c.digits << " digits";
  }
}

}  // namespace
}  // namespace kelvor
