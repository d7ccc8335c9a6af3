/*
 * Reads the system's wall clock and cuts it to whole seconds.
 */
#include "common/clock.h"

#include <chrono>

namespace kelvor {

std::int64_t systemWallClock() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kelvor
