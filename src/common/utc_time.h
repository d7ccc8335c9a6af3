#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

// A date and a time of day as some clock shows them, read from their texts.
struct ClockFields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  // Whether they name a day of the calendar (no February 30) and a time of
  // day (an hour to 23, a minute and a second to 59).
  bool onCalendar() const;
  // Seconds since 1970 on the clock that shows them; a day past its month's
  // end counts on into the next.
  std::int64_t secondsSince1970() const;
};

// The one reader of a clock's date and time: the date "YYYY-MM-DD" and the
// time of day "HH:MM:SS", "HH:MM" (second 0) or "" (midnight), by their
// digits alone; nothing for another form. Whether they are on the calendar
// is the caller's to ask.
std::optional<ClockFields> readClockFields(std::string_view date, std::string_view time);

// The text of `secondsSince1970`. Years 0000 to 9999 have a text: a moment
// before or after them gives the first or the last second of that span.
ByteText utcTimeText(std::int64_t secondsSince1970);

// The seconds since 1970 of the text of UTC_TIME_LENGTH bytes at `text`, as
// utcTimeText writes it; nothing for any other length or spelling, a day that
// no calendar has (February 30), an hour of 24 or a 60th second. Reads no
// byte beyond `length`.
std::optional<std::int64_t> parseUtcTime(const char* text, std::size_t length);

}  // namespace kelvor
