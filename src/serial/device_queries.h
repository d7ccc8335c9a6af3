#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_text.h"
#include "serial/serial_port.h"

namespace kelvor {

constexpr int LINE_READ_TIMEOUT_MILLISECONDS = 50;
constexpr int LINE_MAX_READS = 11;
constexpr int BLOCK_READ_TIMEOUT_MILLISECONDS = 2000;

// A reply as the queries give it. `deviceGone` reports that the line was lost
// during the exchange; silence shows only as a short or empty reply.
struct Reply {
  ByteText bytes;
  bool deviceGone = false;
};

// Sends `command` and collects a short text line: up to 11 single-byte reads
// of at most 50 ms each, ending early only when the last byte read is LF.
// Every CR and LF is removed from the reply. Leaves the read time-out at 50 ms.
Reply queryLine(SerialPort& port, const ByteText& command);

// Sends `command` and reads one block of `expectedLength` bytes within
// 2000 ms, unchanged; possibly shorter or empty. Leaves the read time-out at
// 2000 ms.
Reply queryBlock(SerialPort& port, const ByteText& command, int expectedLength);

// The least time an exchange takes by the protocol, in microseconds: its
// paced command bytes, and whatever of the reply's line time (10 bits a byte at
// 9600 baud) is not over when the pause after the last command byte ends.
std::int64_t exchangeMinimumMicros(std::size_t commandBytes, std::size_t replyBytes);

}  // namespace kelvor
