#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/byte_text.h"

namespace kelvor {

// A moment as text of whole seconds in UTC, ISO 8601: "2026-12-16T16:40:02Z".
// Seconds since 1970 count as POSIX time does, without leap seconds.
inline constexpr std::size_t UTC_TIME_LENGTH = 20;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// the date of a day (after H. Hinnant's days_from_civil and civil_from_days).
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};
CivilDate civilFromDays(std::int64_t days);

// The text of `secondsSince1970`. Years 0000 to 9999 have a text: a moment
// before or after them gives the first or the last second of that span.
ByteText utcTimeText(std::int64_t secondsSince1970);

// The seconds since 1970 of the text of UTC_TIME_LENGTH bytes at `text`, as
// utcTimeText writes it; nothing for any other length or spelling, a day that
// no calendar has (February 30), an hour of 24 or a 60th second. Reads no
// byte beyond `length`.
std::optional<std::int64_t> parseUtcTime(const char* text, std::size_t length);

}  // namespace kelvor
