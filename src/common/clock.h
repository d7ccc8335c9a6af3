#pragma once

#include <cstdint>

namespace kelvor {

// Source of the tool's fixed pauses and of the times its events carry. The
// platform provides the real one; tests use a virtual clock so that pauses
// cost no real time.
class Clock {
 public:
  virtual ~Clock() = default;
  // Blocks for the given number of milliseconds (no busy-waiting).
  virtual void sleep(int milliseconds) = 0;
  // Milliseconds on a monotonic clock from an arbitrary start: only
  // differences mean anything.
  virtual std::int64_t nowMilliseconds() = 0;
};

// The operating system's clock; defined by the platform's serial unit.
Clock& systemClock();

}  // namespace kelvor
