#pragma once

#include <cstdint>

#include "common/byte_text.h"

namespace kelvor {

// One decoded dataset: a plain value that owns its texts.
struct DatasetFields {
  int number = 0;            // the requested slot number
  ByteText dateText;         // 20YY-MM-DD
  ByteText timeText;         // HH:MM:SS.000
  char mark = 0;             // byte 2 unchanged; never '%'
  std::uint16_t f = 0;
  std::uint16_t fmPrime = 0;
  std::uint16_t par = 0;
  ByteText temperatureText;
  ByteText depthText;        // VASK-KORA only; empty for SOLA-KORA
};

}  // namespace kelvor
