#include "common/utc_time.h"

#include <algorithm>

namespace kelvor {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(std::int64_t year, int month) {
  static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

const std::int64_t FIRST_SECOND = daysFromCivil(0, 1, 1) * SECONDS_PER_DAY;
const std::int64_t LAST_SECOND = daysFromCivil(10000, 1, 1) * SECONDS_PER_DAY - 1;

// Writes `value` as `width` decimal digits at `text`.
void putDigits(char* text, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The value of `width` decimal digits at `text`; -1 unless all are digits.
int readDigits(const char* text, int width) {
  int value = 0;
  for (int i = 0; i < width; ++i) {
    const int digit = text[i] - '0';
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Whole 400-year eras of 146097 days, each year counted from March 1 so that
// the leap day comes last.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

ByteText utcTimeText(std::int64_t secondsSince1970) {
  const std::int64_t seconds = std::clamp(secondsSince1970, FIRST_SECOND, LAST_SECOND);
  // Floor division: a moment before 1970 belongs to the day it falls in.
  std::int64_t days = seconds / SECONDS_PER_DAY;
  std::int64_t secondOfDay = seconds % SECONDS_PER_DAY;
  if (secondOfDay < 0) {
    secondOfDay += SECONDS_PER_DAY;
    --days;
  }
  const CivilDate date = civilFromDays(days);
  ByteText text = "0000-00-00T00:00:00Z";
  putDigits(&text[0], date.year, 4);
  putDigits(&text[5], date.month, 2);
  putDigits(&text[8], date.day, 2);
  putDigits(&text[11], secondOfDay / 3600, 2);
  putDigits(&text[14], secondOfDay / 60 % 60, 2);
  putDigits(&text[17], secondOfDay % 60, 2);
  return text;
}

bool ClockFields::onCalendar() const {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour <= 23 &&
         minute <= 59 && second <= 59;
}

std::int64_t ClockFields::secondsSince1970() const {
  return daysFromCivil(year, month, day) * SECONDS_PER_DAY + std::int64_t{hour} * 3600 +
         std::int64_t{minute} * 60 + second;
}

std::optional<ClockFields> readClockFields(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  const bool withMinutes = time.size() >= 5;
  const bool withSeconds = time.size() == 8;
  if (!(time.empty() || time.size() == 5 || withSeconds) || (withMinutes && time[2] != ':') ||
      (withSeconds && time[5] != ':')) {
    return std::nullopt;
  }
  ClockFields fields;
  fields.year = readDigits(date.data(), 4);
  fields.month = readDigits(date.data() + 5, 2);
  fields.day = readDigits(date.data() + 8, 2);
  if (withMinutes) {
    fields.hour = readDigits(time.data(), 2);
    fields.minute = readDigits(time.data() + 3, 2);
  }
  if (withSeconds) fields.second = readDigits(time.data() + 6, 2);
  if (fields.year < 0 || fields.month < 0 || fields.day < 0 || fields.hour < 0 ||
      fields.minute < 0 || fields.second < 0) {
    return std::nullopt;
  }
  return fields;
}

std::optional<std::int64_t> parseUtcTime(const char* text, std::size_t length) {
  if (length != UTC_TIME_LENGTH || text[10] != 'T' || text[19] != 'Z') return std::nullopt;
  const std::optional<ClockFields> fields =
      readClockFields(std::string_view(text, 10), std::string_view(text + 11, 8));
  if (!fields || !fields->onCalendar()) return std::nullopt;
  return fields->secondsSince1970();
}

}  // namespace kelvor
