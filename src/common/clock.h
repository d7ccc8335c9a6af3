#pragma once

#include <cstdint>
#include <functional>

namespace kelvor {

// The tool's two clocks: a monotonic one for pauses and the times of a run's
// events, and the wall clock for when a record was read.

// Source of the tool's fixed pauses and of the times its events carry. The
// platform provides the real one; tests use a virtual clock so that pauses
// cost no real time.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  // Blocks for the given number of milliseconds (no busy-waiting).
  virtual void sleep(int milliseconds) = 0;
  // Milliseconds on a monotonic clock from an arbitrary start: only
  // differences mean anything.
  virtual std::int64_t nowMilliseconds() = 0;
};

// The operating system's monotonic clock; defined by the platform's serial unit.
MonotonicClock& systemClock();

// Seconds since 1970, UTC, as POSIX time counts them.
using WallClock = std::function<std::int64_t()>;

// The system's wall clock.
std::int64_t systemWallClock();

}  // namespace kelvor
