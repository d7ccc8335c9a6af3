#pragma once

#include "common/byte_text.h"

namespace kelvor {

// Every command the tool sends the instrument, byte for byte. Nothing else is
// ever sent: no command changes, erases or configures the instrument.

// Identification: answered by a line of five bytes, 'M' (SOLA-KORA) or 'D'
// (VASK-KORA) first.
inline const ByteText IDENTIFY_COMMAND = "\r\rver\r";
// Dataset count: answered by a line of decimal digits.
inline const ByteText COUNT_COMMAND = "me\r";
// Ring status: the record of slot 4000, whose date bytes are all zero until
// the ring has wrapped. Unlike a dataset request it ends in CR LF.
inline const ByteText RING_STATUS_COMMAND = "ob4000\r\n";

// Dataset request for one slot (1..4000): "ob", the number without leading
// zeros, CR. Answered by the slot's 33-byte record.
ByteText datasetRequest(int slot);

}  // namespace kelvor
