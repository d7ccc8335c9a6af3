// The Windows port's naming and clock, and opening a COM port that does not
// exist. Exchanges over a real port are covered by scripts/test-windows.sh,
// which maps a COM port to kelvor-sim under Wine. A port held by another
// program cannot be tested under Wine, which does not refuse a second open of
// a COM port; the POSIX tests cover that refusal.

#include <gtest/gtest.h>

#include <chrono>

#include "common/clock.h"
#include "serial/serial_port.h"

namespace kelvor {
namespace {

TEST(Win32PortNames, EveryPortNumberHasTheSameDevicePathForm) {
  const struct {
    long long number;
    const char* path;
  } cases[] = {
      {1, "\\\\.\\COM1"},
      {3, "\\\\.\\COM3"},
      {9, "\\\\.\\COM9"},
      {12, "\\\\.\\COM12"},
      {256, "\\\\.\\COM256"},
      {0, ""},
      {-3, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(devicePathForPortNumber(c.number), c.path) << c.number;
  }
}

TEST(Win32Port, AMissingPortIsNotFoundWithTheSystemsReason) {
  OpenResult opened = openSerialPort(devicePathForPortNumber(219));

  EXPECT_EQ(opened.failure, OpenResult::Failure::CannotOpen);
  EXPECT_EQ(opened.port, nullptr);
  EXPECT_EQ(opened.reason.kind, OsReason::Kind::NotFound);
  EXPECT_NE(opened.reason.text, "");
  EXPECT_NE(opened.reason.text.back(), '\n') << "the line end is the caller's";
}

TEST(Win32Clock, APauseNeverEndsEarly) {
  using std::chrono::steady_clock;
  constexpr int PAUSES = 10;
  for (int i = 0; i < PAUSES; ++i) {
    const steady_clock::time_point start = steady_clock::now();
    systemClock().sleep(PACE_MILLISECONDS);
    const steady_clock::duration took = steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(PACE_MILLISECONDS));
    EXPECT_LT(took, std::chrono::seconds(5)) << "hung";
  }
}

}  // namespace
}  // namespace kelvor
