#pragma once

#include <cstddef>

#include "common/byte_text.h"

namespace kelvor {

// Every command the tool sends the instrument, byte for byte. Nothing else is
// ever sent: no command changes, erases or configures the instrument.

// Identification: answered by a line of VERSION_REPLY_LENGTH bytes whose
// first byte names the model (modelIdentifiedBy in models.h).
inline const ByteText IDENTIFY_COMMAND = "\r\rver\r";
constexpr std::size_t VERSION_REPLY_LENGTH = 5;
// Dataset count: answered by a line of decimal digits.
inline const ByteText COUNT_COMMAND = "me\r";
// Ring status: the record of slot 4000, whose date bytes are all zero until
// the ring has wrapped. Unlike a dataset request it ends in CR LF.
inline const ByteText RING_STATUS_COMMAND = "ob4000\r\n";

// Dataset request for one slot (1..4000): "ob", the number without leading
// zeros, CR. Answered by the slot's 33-byte record.
ByteText datasetRequest(int slot);

}  // namespace kelvor
