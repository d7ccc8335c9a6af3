#include "output/quality.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvor {
namespace {

TEST(Quality, ValueFlags) {
  const struct {
    std::uint16_t f, fmPrime, par;
    const char* text;
  } cases[] = {
      {412, 893, 520, ""},
      {900, 893, 520, "fm_not_above_f"},
      {893, 893, 520, "fm_not_above_f"},  // a yield of 0
      {0, 0, 0, "fm_not_above_f"},
      {100, 1000, 520, "yield_high"},     // 0.9
      {150, 1000, 520, ""},               // 0.85 exactly is not above
      {200, 1000, 0, ""},                 // dark-adapted: Fv/Fm 0.8, no fault
      {100, 1000, 0, "yield_high"},       // Fv/Fm 0.9: above any healthy leaf's
      {900, 893, 0, "fm_not_above_f"},
  };
  for (const auto& c : cases) {
    DatasetFields fields{1, "2021-06-23", "14:05:09.000", 'A', c.f, c.fmPrime, c.par, "24.3", ""};
    EXPECT_EQ(qualityText(valueFlags(fields)), c.text) << c.f << " " << c.fmPrime << " " << c.par;
  }
  EXPECT_EQ(qualityText(FM_NOT_ABOVE_F | YIELD_HIGH | TIME_BACKWARDS | CLOCK_JUMP),
            "fm_not_above_f|yield_high|time_backwards|clock_jump");
}

TEST(Quality, ClockSeconds) {
  const struct {
    const char* date;
    const char* time;
    std::int64_t seconds;  // -1: refused
  } cases[] = {
      {"1970-01-01", "00:00:00.000", 0},
      {"2021-06-23", "14:05:09.000", 1624457109},
      {"2000-02-29", "23:59:59", 951868799},
      {"2035-12-31", "00:00:00.000", 2082672000},
      {"2021-6-23", "14:05:09.000", -1},
      {"2021-06-23", "14:05", -1},
      {"2021-13-01", "14:05:09.000", -1},
      {"2021-00-01", "14:05:09.000", -1},
      {"2021-06-00", "14:05:09.000", -1},
      {"2021/06/23", "14:05:09.000", -1},
      {"", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    EXPECT_EQ(clockSeconds(c.date, c.time).value_or(-1), c.seconds);
  }
}

// The flags of each dataset of a walk, as steps from the one before.
TEST(Quality, ClockWatchFlagsStepsBackAndFarJumps) {
  constexpr std::int64_t HOUR = 3600;
  constexpr std::int64_t DAY = 24 * HOUR;
  constexpr std::int64_t START = 1704067200;  // 2024-01-01
  const struct {
    const char* name;
    std::vector<std::int64_t> steps;  // seconds after the dataset before
    std::vector<QualityFlags> flags;  // of the datasets after the first
  } cases[] = {
      {"hourly", {HOUR, HOUR, HOUR}, {0, 0, 0}},
      {"backwards", {HOUR, -HOUR, HOUR}, {0, TIME_BACKWARDS, 0}},
      {"three years back", {HOUR, -DAY * 365 * 3, HOUR}, {0, TIME_BACKWARDS, 0}},
      {"a long first step is never a jump", {400 * DAY, HOUR}, {0, 0}},
      {"far beyond hourly", {HOUR, HOUR, 3 * DAY, HOUR}, {0, 0, CLOCK_JUMP, 0}},
      // 22 hours is more than 20 times the spacing but no more than a day.
      {"a long night", {HOUR, HOUR, 22 * HOUR}, {0, 0, 0}},
      {"daily", {DAY, DAY, 3 * DAY, 21 * DAY}, {0, 0, 0, CLOCK_JUMP}},
      // The jump does not become the usual spacing.
      {"two jumps", {HOUR, 30 * DAY, 30 * DAY}, {0, CLOCK_JUMP, CLOCK_JUMP}},
      {"same second", {0, 0, 2 * DAY}, {0, 0, CLOCK_JUMP}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClockWatch watch;
    std::int64_t seconds = START;
    EXPECT_EQ(watch.next(seconds), 0u);
    std::vector<QualityFlags> flags;
    for (const std::int64_t step : c.steps) flags.push_back(watch.next(seconds += step));
    EXPECT_EQ(flags, c.flags);
  }
}

}  // namespace
}  // namespace kelvor
