#include "common/utc_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kelvor {
namespace {

TEST(UtcTime, TextAndSecondsBothWays) {
  const struct {
    const char* text;
    std::int64_t seconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-12-16T16:40:02Z", 1797439202},
      {"2024-02-29T23:59:59Z", 1709251199},  // a leap day
      {"2000-03-01T00:00:00Z", 951868800},   // after the leap day of a year divisible by 400
      {"1969-12-31T23:59:59Z", -1},
      {"0000-01-01T00:00:00Z", -62167219200},
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utcTimeText(c.seconds), c.text);
    EXPECT_EQ(parseUtcTime(c.text, std::strlen(c.text)), c.seconds) << c.text;
  }
}

TEST(UtcTime, MomentsBeyondFourDigitYearsAreWrittenAsTheSpansEnds) {
  EXPECT_EQ(utcTimeText(-62167219201), "0000-01-01T00:00:00Z");
  EXPECT_EQ(utcTimeText(INT64_MIN), "0000-01-01T00:00:00Z");
  EXPECT_EQ(utcTimeText(INT64_MAX), "9999-12-31T23:59:59Z");
}

TEST(UtcTime, RefusesEveryOtherSpelling) {
  for (const char* text : {
           "2026-12-16T16:40:02",    // no Z
           "2026-12-16 16:40:02Z",   // no T
           "2026-12-16T16:40:02ZZ",  // too long
           "2026-12-6T16:40:02Z",    // too short
           "2026-02-30T00:00:00Z",   // no such day
           "2023-02-29T00:00:00Z",   // no leap year
           "1900-02-29T00:00:00Z",   // nor is 1900
           "2026-00-10T00:00:00Z",   // month 0
           "2026-13-10T00:00:00Z",
           "2026-12-00T00:00:00Z",  // day 0
           "2026-12-16T24:00:00Z",
           "2026-12-16T16:60:00Z",
           "2026-12-16T16:40:60Z",  // a leap second
           "2026-12-16T16:4a:02Z",
           "+026-12-16T16:40:02Z",
       }) {
    EXPECT_EQ(parseUtcTime(text, std::strlen(text)), std::nullopt) << text;
  }
}

TEST(UtcTime, ClockFieldsOfADateAndATimeOfDay) {
  const struct {
    const char* date;
    const char* time;
    std::int64_t seconds;  // -1: not of the form
    bool onCalendar;
  } cases[] = {
      {"2021-06-23", "14:05:09", 1624457109, true},
      {"2021-06-23", "14:05", 1624457100, true},
      {"2021-06-23", "", 1624406400, true},
      {"2021-02-30", "00:00:00", 1614643200, false},  // counts on into 2 March
      {"2021-06-23", "24:00:00", 1624492800, false},
      {"2021-6-23", "14:05:09", -1, false},
      {"2021-06-23", "14:05:9", -1, false},
      {"2021-06-23", "14.05.09", -1, false},
      {"2021-06-23", "14:05:09.000", -1, false},
      {"2021/06/23", "14:05:09", -1, false},
      {"2021-06-2x", "", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    const std::optional<ClockFields> fields = readClockFields(c.date, c.time);
    EXPECT_EQ(fields ? fields->secondsSince1970() : -1, c.seconds);
    EXPECT_EQ(fields && fields->onCalendar(), c.onCalendar);
  }
}

}  // namespace
}  // namespace kelvor
