#pragma once

#include <cstdint>

namespace kelvor {

// Source of the tool's fixed pauses. The platform provides the real one;
// tests use a virtual clock so that pauses cost no real time.
class Clock {
 public:
  virtual ~Clock() = default;
  // Blocks for the given number of milliseconds (no busy-waiting).
  virtual void sleep(int milliseconds) = 0;
};

// The operating system's clock; defined by the platform's serial unit.
Clock& systemClock();

}  // namespace kelvor
