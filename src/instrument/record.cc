#include "instrument/record.h"

#include <string>

namespace kelvor {
namespace {

std::uint8_t byteAt(const ByteText& reply, int offset) {
  return static_cast<std::uint8_t>(reply[static_cast<std::size_t>(offset)]);
}

// The two BCD digits of a byte as a number 0..99; only for bytes that pass
// isBcdByte.
int bcdValue(std::uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

// A BCD byte that holds a value within [lowest, highest].
bool isBcdInRange(std::uint8_t byte, int lowest, int highest) {
  if (!isBcdByte(byte)) return false;
  const int value = bcdValue(byte);
  return value >= lowest && value <= highest;
}

std::uint16_t readNumberAt(const ByteText& reply, int offset) {
  return readBigEndian16(reply.data() + offset);
}

// The value of a reading as the record keeps it.
std::int32_t readingValue(const ByteText& reply, const RecordedReading& reading) {
  switch (reading.encoding) {
    case RecordedReading::Encoding::Whole8:
      return byteAt(reply, reading.offset);
    case RecordedReading::Encoding::Tenths16:
      break;
  }
  return readNumberAt(reply, reading.offset);
}

// A reading's value as the console and the data file show it.
ByteText readingText(std::int32_t value, const RecordedReading& reading) {
  const ByteText digits = std::to_string(value);
  return reading.encoding == RecordedReading::Encoding::Tenths16 ? insertDecimalPoint(digits, 1)
                                                                  : digits;
}

// Full length, the requested slot number and a plausible date (years
// 2010..2035; the day is not checked against its month). The time bytes and
// the readings take part in no test.
bool isSoundRecord(const ByteText& reply, int number) {
  return reply.size() == static_cast<std::size_t>(RECORD_LENGTH) &&
         readNumberAt(reply, record_offset::NUMBER) == number &&
         isBcdInRange(byteAt(reply, record_offset::YEAR), 10, 35) &&
         isBcdInRange(byteAt(reply, record_offset::MONTH), 1, 12) &&
         isBcdInRange(byteAt(reply, record_offset::DAY), 1, 31);
}

}  // namespace

DecodeResult decodeDataset(const ByteText& reply, int number, const ModelDescriptor& model) {
  DecodeResult result;
  // A marked slot is passed over whatever else the reply holds, even when it
  // is short.
  if (reply.size() > static_cast<std::size_t>(record_offset::MARK) &&
      reply[record_offset::MARK] == SKIP_MARK) {
    result.outcome = DecodeOutcome::Skipped;
    return result;
  }
  if (!isSoundRecord(reply, number)) {
    result.outcome = DecodeOutcome::Corrupt;
    return result;
  }

  DatasetFields& fields = result.fields;
  fields.number = number;
  // Written digit by digit: kelvor-export decodes a million archived records.
  const auto digits = [&reply](int offset, char* at) {
    const ByteText text = bcdText(byteAt(reply, offset));
    at[0] = text[0];
    at[1] = text[1];
  };
  char date[] = "20YY-MM-DD";
  digits(record_offset::YEAR, date + 2);
  digits(record_offset::MONTH, date + 5);
  digits(record_offset::DAY, date + 8);
  fields.dateText.assign(date, sizeof date - 1);
  char time[] = "HH:MM:SS.000";
  digits(record_offset::HOURS, time);
  digits(record_offset::MINUTES, time + 3);
  digits(record_offset::SECONDS, time + 6);
  fields.timeText.assign(time, sizeof time - 1);
  fields.mark = reply[record_offset::MARK];
  fields.f = readNumberAt(reply, record_offset::F);
  fields.fmPrime = readNumberAt(reply, record_offset::FM_PRIME);
  fields.par = readNumberAt(reply, record_offset::PAR);

  fields.temperatureText = readingText(readingValue(reply, model.temperature), model.temperature);
  // The depth is shown below the surface: negated, in a type that holds -65535.
  if (model.hasDepth) fields.depthText = readingText(-readingValue(reply, model.depth), model.depth);
  result.outcome = DecodeOutcome::Good;
  return result;
}

ByteText bcdText(std::uint8_t byte) {
  const auto digit = [](int nibble) { return static_cast<char>(nibble <= 9 ? '0' + nibble : '0'); };
  return ByteText{digit(byte >> 4), digit(byte & 0x0F)};
}

bool isBcdByte(std::uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

std::uint16_t readBigEndian16(const char* bytes) {
  const auto high = static_cast<std::uint8_t>(bytes[0]);
  const auto low = static_cast<std::uint8_t>(bytes[1]);
  return static_cast<std::uint16_t>(high * 256 + low);
}

ByteText insertDecimalPoint(const ByteText& text, unsigned digits) {
  if (text.size() <= digits) return "0." + text;
  const std::size_t pointAt = text.size() - digits;
  return text.substr(0, pointAt) + "." + text.substr(pointAt);
}

}  // namespace kelvor
