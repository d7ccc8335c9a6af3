// queryLine over any byte stream arriving at any times on the in-memory port.
//
// Input: byte 0 (low 3 bits) = the command's length, then the command's
// bytes; one byte whose bit 0 asks for a hang-up, then two bytes (first most
// significant) = the time of the hang-up in milliseconds; then up to 64 pairs
// of (gap, byte): each byte arrives gap x 0.5 ms after the one before, the
// first one gap x 0.5 ms after the query begins.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_input.h"
#include "serial/device_queries.h"
#include "support/fake_serial_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  using fuzz::require;
  fuzz::FuzzInput input(data, size);
  const ByteText command = input.bytes(input.byte() & 7U);
  std::optional<std::int64_t> hangUpAtMicros;
  if ((input.byte() & 1) != 0) hangUpAtMicros = std::int64_t{input.number16()} * 1000;
  // The query reads at most 11 bytes: 64 leave room for bytes purged before
  // it and bytes left behind it.
  constexpr std::size_t MAX_ARRIVALS = 64;
  std::vector<sim::TimedByte> arrivals;
  std::int64_t arrivalMicros = 0;
  while (!input.empty() && arrivals.size() < MAX_ARRIVALS) {
    arrivalMicros += std::int64_t{input.byte()} * 500;
    arrivals.push_back({arrivalMicros, static_cast<char>(input.byte())});
  }

  testing::VirtualClock clock;
  testing::FakeSerialPort port(clock, [&](char, std::int64_t) {
    sim::Response response;
    response.hangUpAtMicros = hangUpAtMicros;
    return response;
  });
  port.inject(arrivals);

  const Reply reply = queryLine(port, command);

  require(reply.bytes.size() <= 11, "at most 11 bytes");
  require(reply.bytes.find_first_of("\r\n") == ByteText::npos, "no CR or LF in the reply");
  require(port.reads().size() <= static_cast<std::size_t>(LINE_MAX_READS), "at most 11 reads");
  require(port.readTimeoutMilliseconds() == LINE_READ_TIMEOUT_MILLISECONDS,
          "the read time-out is left at 50 ms");
  constexpr std::int64_t READ_TIMEOUT_MICROS = std::int64_t{LINE_READ_TIMEOUT_MILLISECONDS} * 1000;
  ByteText collected;
  for (const auto& read : port.reads()) {
    require(read.requested == 1 && read.timeoutMilliseconds == LINE_READ_TIMEOUT_MILLISECONDS,
            "single-byte reads of 50 ms");
    require(read.endMicros - read.startMicros <= READ_TIMEOUT_MICROS,
            "no read outlasts its time-out");
    require(reply.deviceGone || !read.delivered.empty() ||
                read.endMicros - read.startMicros == READ_TIMEOUT_MICROS,
            "an empty read costs the whole 50 ms");
    collected += read.delivered;
  }
  const std::size_t firstLineFeed = collected.find('\n');
  require(firstLineFeed == ByteText::npos || firstLineFeed + 1 == collected.size(),
          "nothing is read after a LF");
  require(reply.deviceGone || port.reads().size() == static_cast<std::size_t>(LINE_MAX_READS) ||
              firstLineFeed != ByteText::npos,
          "only a LF ends the collection early");
  ByteText shaped;
  for (char byte : collected) {
    if (byte != '\r' && byte != '\n') shaped += byte;
  }
  require(reply.bytes == shaped, "the reply is what was read, less CR and LF");

  const std::int64_t sendingMicros =
      static_cast<std::int64_t>(command.size()) * PACE_MILLISECONDS * 1000;
  if (reply.deviceGone) {
    require(hangUpAtMicros && *hangUpAtMicros <= clock.nowMicros, "gone only after a hang-up");
  } else {
    require(port.reads().empty() || port.reads().front().startMicros == sendingMicros,
            "the reads begin when the command has been sent");
    require(clock.nowMicros <= sendingMicros + LINE_MAX_READS * READ_TIMEOUT_MICROS,
            "the query ends within the sending time and 550 ms");
  }
  return 0;
}
