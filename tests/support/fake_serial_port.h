#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "common/clock.h"
#include "serial/serial_port.h"
#include "sim/instrument_model.h"

namespace kelvor::testing {

// Virtual time in microseconds: pauses advance it, nothing sleeps.
class VirtualClock : public MonotonicClock {
 public:
  void sleep(int milliseconds) override { nowMicros += std::int64_t{milliseconds} * 1000; }
  std::int64_t nowMilliseconds() override { return nowMicros / 1000; }
  std::int64_t nowMicros = 0;
};

// The far end of the in-memory line: told each byte the port sends, answers
// with the bytes it sends back and when.
using LinePeer = std::function<sim::Response(char byte, std::int64_t atMicros)>;

// A serial port in memory on a virtual clock, behaving as the real one does:
// reads return as soon as their bytes are there or when the time-out in force
// has run out, purges drop what has arrived, and every sent byte is followed
// by the 50 ms pause. Records what happened, for the tests to check.
class FakeSerialPort : public SerialPort {
 public:
  struct SentByte {
    std::int64_t atMicros;
    char value;
  };
  struct ReadCall {
    std::int64_t startMicros;
    std::int64_t endMicros;
    int requested;
    int timeoutMilliseconds;
    ByteText delivered;
  };

  FakeSerialPort(VirtualClock& clock, LinePeer peer) : clock_(clock), peer_(std::move(peer)) {}

  void setReadTimeout(int milliseconds) override { readTimeoutMilliseconds_ = milliseconds; }
  void purgeInput() override;
  bool writePaced(const ByteText& bytes) override;
  ReadResult readBytes(int count) override;

  // Bytes that arrive at the given times, as if the peer had sent them.
  void inject(const std::vector<sim::TimedByte>& bytes);

  const std::vector<SentByte>& sent() const { return sent_; }
  ByteText sentText() const;
  const std::vector<ReadCall>& reads() const { return reads_; }
  const std::vector<std::int64_t>& purges() const { return purges_; }
  int readTimeoutMilliseconds() const { return readTimeoutMilliseconds_; }

 private:
  bool hungUpBy(std::int64_t micros) const { return hangUpAt_ && *hangUpAt_ <= micros; }
  void accept(const sim::Response& response);

  VirtualClock& clock_;
  LinePeer peer_;
  int readTimeoutMilliseconds_ = INITIAL_READ_TIMEOUT_MILLISECONDS;
  std::deque<sim::TimedByte> incoming_;  // in arrival order
  std::optional<std::int64_t> hangUpAt_;
  std::vector<SentByte> sent_;
  std::vector<ReadCall> reads_;
  std::vector<std::int64_t> purges_;
};

// Lends a port to code that takes ownership of one (the driver), so that the
// test keeps the real one and can look at it after the run.
class BorrowedPort : public SerialPort {
 public:
  explicit BorrowedPort(SerialPort& port) : port_(port) {}
  void setReadTimeout(int milliseconds) override { port_.setReadTimeout(milliseconds); }
  void purgeInput() override { port_.purgeInput(); }
  bool writePaced(const ByteText& bytes) override { return port_.writePaced(bytes); }
  ReadResult readBytes(int count) override { return port_.readBytes(count); }

 private:
  SerialPort& port_;
};

// A peer wired to an instrument model.
inline LinePeer peerFor(sim::InstrumentModel& model) {
  return [&model](char byte, std::int64_t atMicros) { return model.receive(byte, atMicros); };
}

}  // namespace kelvor::testing
