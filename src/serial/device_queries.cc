#include "serial/device_queries.h"

#include <algorithm>

namespace kelvor {
namespace {

// The start of every exchange: drops what waits in the receive queue, sets the
// read time-out of the query form and sends the command paced. False when the
// line was lost while sending.
bool sendCommand(SerialPort& port, const ByteText& command, int readTimeoutMilliseconds) {
  port.purgeInput();
  port.setReadTimeout(readTimeoutMilliseconds);
  return port.writePaced(command);
}

}  // namespace

Reply queryLine(SerialPort& port, const ByteText& command) {
  Reply reply;
  if (!sendCommand(port, command, LINE_READ_TIMEOUT_MILLISECONDS)) {
    reply.deviceGone = true;
    return reply;
  }
  ByteText collected;
  // An empty read counts as one of the reads: a pause inside a reply shortens
  // what can still be collected. Only LF ends the collection early.
  for (int reads = 0; reads < LINE_MAX_READS; ++reads) {
    if (!collected.empty() && collected.back() == '\n') break;
    ReadResult read = port.readBytes(1);
    collected += read.bytes;
    if (read.deviceGone) {
      reply.deviceGone = true;
      break;
    }
  }
  collected.erase(std::remove_if(collected.begin(), collected.end(),
                                 [](char c) { return c == '\r' || c == '\n'; }),
                  collected.end());
  reply.bytes = std::move(collected);
  return reply;
}

Reply queryBlock(SerialPort& port, const ByteText& command, int expectedLength) {
  Reply reply;
  if (!sendCommand(port, command, BLOCK_READ_TIMEOUT_MILLISECONDS)) {
    reply.deviceGone = true;
    return reply;
  }
  ReadResult read = port.readBytes(expectedLength);
  reply.bytes = std::move(read.bytes);
  reply.deviceGone = read.deviceGone;
  return reply;
}

std::int64_t exchangeMinimumMicros(std::size_t commandBytes, std::size_t replyBytes) {
  constexpr std::int64_t MICROS_PER_BYTE_NUMERATOR = 10'000'000;  // 10 bits a byte
  constexpr std::int64_t BAUD = 9600;
  const auto replyMicros =
      static_cast<std::int64_t>(replyBytes) * MICROS_PER_BYTE_NUMERATOR / BAUD;
  const std::int64_t paceMicros = std::int64_t{PACE_MILLISECONDS} * 1000;
  return static_cast<std::int64_t>(commandBytes) * paceMicros +
         (replyMicros > paceMicros ? replyMicros - paceMicros : 0);
}

}  // namespace kelvor
