#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "instrument/models.h"

namespace kelvor {

// Length of every block reply: the record of one memory slot.
constexpr int RECORD_LENGTH = 33;

// Byte 2 of a record marked to be passed over.
constexpr char SKIP_MARK = '%';

// Layout of a dataset record (RECORD_LENGTH bytes; two-byte numbers unsigned,
// most significant byte first; dates and times packed BCD).
namespace record_offset {
constexpr int NUMBER = 0;       // 2 bytes: the slot number
constexpr int MARK = 2;         // 1 byte: '%' = pass over
constexpr int HOURS = 3;        // BCD
constexpr int MINUTES = 4;      // BCD
constexpr int SECONDS = 5;      // BCD
constexpr int DAY = 6;          // BCD, 1..31
constexpr int MONTH = 7;        // BCD, 1..12
constexpr int YEAR = 8;         // BCD, 10..35 (2010..2035)
constexpr int F = 9;            // 2 bytes
constexpr int FM_PRIME = 11;    // 2 bytes
constexpr int PAR = 17;         // 2 bytes
constexpr int TENTHS = 19;      // 2 bytes, in tenths: temperature or depth, by model
constexpr int WHOLE_TEMPERATURE = 24;  // 1 byte: whole degrees, where the model keeps them
}  // namespace record_offset

// What became of one dataset reply.
enum class DecodeOutcome { Skipped, Corrupt, Good };

struct DecodeResult {
  DecodeOutcome outcome = DecodeOutcome::Corrupt;
  DatasetFields fields;  // filled only for Good
};

// Judges the reply to the request for slot `number` and decodes a sound one,
// its temperature and depth where `model` keeps them. Pure: prints nothing
// (the caller reports Corrupt). Reads no byte beyond the end of `reply`,
// whatever its length.
DecodeResult decodeDataset(const ByteText& reply, int number, const ModelDescriptor& model);

// Packed BCD byte to two decimal digits; a nibble above 9 gives '0'.
ByteText bcdText(std::uint8_t byte);
// Both nibbles 0..9.
bool isBcdByte(std::uint8_t byte);
// First two bytes as an unsigned number, first byte most significant.
// `bytes` must hold at least two bytes.
std::uint16_t readBigEndian16(const char* bytes);
// Puts a '.' before the last `digits` characters; a text of at most `digits`
// characters becomes "0." + text. A minus sign counts as a character.
ByteText insertDecimalPoint(const ByteText& text, unsigned digits);

}  // namespace kelvor
