// decodeDataset over any reply, requested number and model.
//
// Input: byte 0 bit 0 = hasDepth; bytes 1-2 = the requested number (first
// byte most significant); the rest = the reply.
#include <cctype>
#include <cstddef>
#include <cstdint>

#include "instrument/record.h"
#include "support/known_models.h"
#include "fuzz_input.h"

namespace {

using kelvor::ByteText;
using kelvor::fuzz::require;

// isdigit is defined only for EOF and values that fit an unsigned char, so a negative char must be
// cast first.
bool isDigitAt(const ByteText& text, std::size_t at) {
  return std::isdigit(static_cast<unsigned char>(text[at])) != 0;
}

// The two-digit number at `at`.
int twoDigitsAt(const ByteText& text, std::size_t at) {
  // Both characters must be digits already, which the caller makes sure of with hasShape: '2' and
  // '4' give 2 * 10 + 4 = 24.
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Whether `text` matches `shape` character for character, a '9' in the shape
// standing for any digit.
bool hasShape(const ByteText& text, const ByteText& shape) {
  // Equal lengths keep text[i] in range for every i of the shape.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '9' ? !isDigitAt(text, i) : text[i] != shape[i]) return false;
  }
  return true;
}

// The cast keeps a byte such as 0xC0 at 192 instead of a negative number, which the sums and
// shifts on it rely on. The offset must lie within the reply.
unsigned byteAt(const ByteText& reply, int offset) {
  return static_cast<unsigned char>(reply[static_cast<std::size_t>(offset)]);
}

// Each half of the byte is one decimal digit: 0x35 is 35. The halves are tested on their own
// because 0x1A would otherwise count as 1 * 10 + 10 = 20 and pass as a year.
bool isBcdWithin(unsigned byte, unsigned lowest, unsigned highest) {
  const unsigned high = byte >> 4;
  const unsigned low = byte & 0x0F;
  return high <= 9 && low <= 9 && high * 10 + low >= lowest && high * 10 + low <= highest;
}

}  // namespace

// Works out from the raw reply bytes which outcome is due, compares it with what decodeDataset
// returned, and only for Good goes on to check the texts of the fields.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  // The reads below must keep this order, as each takes the next bytes of the input and rest()
  // takes what is left.
  fuzz::FuzzInput input(data, size);
  const bool hasDepth = (input.byte() & 1) != 0;
  const int number = input.number16();
  const ByteText reply = input.rest();

  const DecodeResult result = decodeDataset(reply, number, knownModel(hasDepth));

  // The mark counts before length, number and date: a reply of just 3 bytes ending in '%' is due
  // to be Skipped.
  const bool marked = reply.size() >= 3 && reply[2] == SKIP_MARK;
  require((result.outcome == DecodeOutcome::Skipped) == marked,
          "Skipped exactly when byte 2 of a reply of 3 bytes or more is '%'");
  // The length comes first so that the byteAt calls after it stay inside the reply. The number has
  // its high byte first: 0x01 0x2C is 1 * 256 + 44 = 300.
  const bool sound = reply.size() == static_cast<std::size_t>(RECORD_LENGTH) &&
                     byteAt(reply, 0) * 256 + byteAt(reply, 1) == static_cast<unsigned>(number) &&
                     isBcdWithin(byteAt(reply, record_offset::YEAR), 10, 35) &&
                     isBcdWithin(byteAt(reply, record_offset::MONTH), 1, 12) &&
                     isBcdWithin(byteAt(reply, record_offset::DAY), 1, 31);
  require((result.outcome == DecodeOutcome::Good) == (!marked && sound),
          "Good exactly for an unmarked full-length reply with the number and a valid date");
  if (result.outcome != DecodeOutcome::Good) {
    require(result.fields.dateText.empty() && result.fields.temperatureText.empty(),
            "no fields without Good");
    return 0;
  }

  const DatasetFields& fields = result.fields;
  require(fields.number == number, "number is the requested one");
  require(hasShape(fields.dateText, "2099-99-99"), "dateText is 20YY-MM-DD (10 characters)");
  require(hasShape(fields.timeText, "99:99:99.000"), "timeText is HH:MM:SS.000 (12 characters)");
  // In "2024-06-23" the year's last two digits start at 2, the month at 5 and the day at 8.
  const int year = twoDigitsAt(fields.dateText, 2);
  const int month = twoDigitsAt(fields.dateText, 5);
  const int day = twoDigitsAt(fields.dateText, 8);
  require(year >= 10 && year <= 35 && month >= 1 && month <= 12 && day >= 1 && day <= 31,
          "the date text shows the date that was checked");
  require(fields.mark == reply[record_offset::MARK] && fields.mark != SKIP_MARK,
          "mark is byte 2, never '%'");
  require(!fields.temperatureText.empty(), "a temperature text");
  // Comparing the two bools with != demands that exactly one holds: an empty text without depth,
  // or a text with it.
  require(fields.depthText.empty() != hasDepth, "a depth text exactly for the VASK-KORA");
  if (hasDepth) {
    // A zero depth carries no minus sign, hence the separate case.
    require(fields.depthText == "0.0" || fields.depthText[0] == '-',
            "the depth is shown negated");
  }
  return 0;
}
