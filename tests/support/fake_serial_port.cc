/*
 * Runs a serial line on virtual time: each written byte goes straight to the peer, whose timed
 * answers wait in one queue sorted by arrival until a read or a purge takes them. Writes and reads
 * move the shared clock forward, and that decides which queued bytes have arrived. A hang-up time
 * reported by the peer fails later writes and cuts reads short.
 */
#include "support/fake_serial_port.h"

#include <algorithm>

namespace kelvor::testing {

void FakeSerialPort::purgeInput() {
  purges_.push_back(clock_.nowMicros);
  // Bytes due after the present moment stay queued, so a late answer still turns up after a purge.
  while (!incoming_.empty() && incoming_.front().atMicros <= clock_.nowMicros) {
    incoming_.pop_front();
  }
}

bool FakeSerialPort::writePaced(const ByteText& bytes) {
  for (char byte : bytes) {
    if (hungUpBy(clock_.nowMicros)) return false;
    sent_.push_back({clock_.nowMicros, byte});
    accept(peer_(byte, clock_.nowMicros));
    clock_.sleep(PACE_MILLISECONDS);
  }
  return true;
}

ReadResult FakeSerialPort::readBytes(int count) {
  const std::int64_t start = clock_.nowMicros;
  std::int64_t end = start + std::int64_t{readTimeoutMilliseconds_} * 1000;
  bool gone = false;
  if (hangUpAt_ && *hangUpAt_ < end) {
    // The line drops before the time-out: the read ends then, unless all its
    // bytes are there first.
    end = std::max(start, *hangUpAt_);
    gone = true;
  }
  ReadResult result;
  std::int64_t finished = end;
  while (static_cast<int>(result.bytes.size()) < count && !incoming_.empty() &&
         incoming_.front().atMicros <= end) {
    result.bytes.push_back(incoming_.front().value);
    if (static_cast<int>(result.bytes.size()) == count) {
      // With a 1000 ms time-out, a hang-up at 300 ms and two bytes due at 100 and 200 ms, a read
      // of two from 0 ends at 200 ms with the device still there; a read of three ends at 300 ms
      // with it gone.
      finished = std::max(start, incoming_.front().atMicros);
      gone = false;
    }
    incoming_.pop_front();
  }
  result.deviceGone = gone;
  clock_.nowMicros = finished;
  reads_.push_back({start, finished, count, readTimeoutMilliseconds_, result.bytes});
  return result;
}

void FakeSerialPort::inject(const std::vector<sim::TimedByte>& bytes) {
  for (const sim::TimedByte& byte : bytes) {
    // Among equal times the new byte goes last, which keeps the order of sending.
    auto later = std::upper_bound(
        incoming_.begin(), incoming_.end(), byte.atMicros,
        [](std::int64_t at, const sim::TimedByte& queued) { return at < queued.atMicros; });
    incoming_.insert(later, byte);
  }
}

void FakeSerialPort::accept(const sim::Response& response) {
  inject(response.bytes);
  // The first hang-up time reported stands.
  if (response.hangUpAtMicros && !hangUpAt_) hangUpAt_ = response.hangUpAtMicros;
}

ByteText FakeSerialPort::sentText() const {
  ByteText text;
  for (const SentByte& byte : sent_) text.push_back(byte.value);
  return text;
}

}  // namespace kelvor::testing
