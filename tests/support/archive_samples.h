#pragma once

#include <algorithm>
#include <cstdio>

#include "common/crc32.h"
#include "archive/archive_format.h"

namespace kelvor::testing {

// A record of slot `slot` with the mark byte `mark` ('%': to be passed over);
// records of one slot with another `variant` differ in their readings.
inline RecordBytes sampleRecord(int slot, char mark = 'A', int variant = 0) {
  RecordBytes bytes{};
  bytes[record_offset::NUMBER] = static_cast<char>(slot >> 8);
  bytes[record_offset::NUMBER + 1] = static_cast<char>(slot & 0xFF);
  bytes[record_offset::MARK] = mark;
  bytes[record_offset::F] = static_cast<char>(variant);
  bytes[RECORD_LENGTH - 1] = static_cast<char>(0xFF);
  return bytes;
}

// The bytes of a reply (RECORD_LENGTH of them) as an archive keeps them.
inline RecordBytes recordBytesOf(const ByteText& reply) {
  RecordBytes bytes{};
  std::copy_n(reply.begin(), bytes.size(), bytes.begin());
  return bytes;
}

// `fields` as a line of an archive with a sound check: for lines that the
// archive's own formatters never make.
inline ByteText withSoundCheck(const ByteText& fields) {
  char check[16];
  std::snprintf(check, sizeof check, " ~%08lx",
                static_cast<unsigned long>(crc32(fields.data(), fields.size())));
  return fields + check + "\n";
}

}  // namespace kelvor::testing
