/*
 * Builds a TimeZone from a name, a fixed offset or a compiled TZif file, and answers which offset
 * holds at a moment. timeZoneNamed() tries UTC, then a signed offset, then a file in the zoneinfo
 * folder, which fromTzif() reads into a rising table of transitions and an optional yearly rule
 * for the time after them. offsetAt() picks between table, rule and initial offset, and resolve()
 * uses it to go from local time back to UTC. The parsing helpers share a position that they move
 * forward, so they must be called in the order of the text.
 */
#include "common/time_zone.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "common/file.h"
#include "common/utc_time.h"

namespace kelvor {
namespace {

constexpr std::int64_t DAY_SECONDS = 86400;
constexpr std::int64_t HOUR_SECONDS = 3600;
// No zone's offset is beyond a day; TZif's are within -25:59:59 .. 25:59:59.
constexpr std::int64_t MAX_OFFSET = 26 * HOUR_SECONDS;

// Reads big-endian numbers of a TZif file, never beyond its end.
class TzifReader {
 public:
  explicit TzifReader(const ByteText& bytes) : bytes_(bytes) {}
  // Compares with the bytes left instead of adding to at_, since a sum with a huge count could
  // wrap round.
  bool has(std::size_t count) const { return at_ <= bytes_.size() && count <= bytes_.size() - at_; }
  // Neither this nor byte() checks the size itself: has() must have covered the bytes before.
  std::int64_t number(std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value = value << 8 | static_cast<unsigned char>(bytes_[at_ + i]);
    }
    at_ += width;
    // Two's complement of `width` bytes; eight of them are the whole type.
    if (width == sizeof(std::uint64_t)) return static_cast<std::int64_t>(value);
    const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
    // Flipping the sign bit and then subtracting it extends the sign: the four bytes FF FF FF FF
    // become 0x7FFFFFFF, and less 0x80000000 that is -1.
    return static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign);
  }
  // The cast undoes the sign number() gave, so counts from 2^31 up come out right.
  std::uint32_t count() { return static_cast<std::uint32_t>(number(4)); }
  unsigned char byte() { return static_cast<unsigned char>(bytes_[at_++]); }
  void skip(std::size_t count) { at_ += count; }
  std::size_t at() const { return at_; }

 private:
  // Only a reference: the bytes must outlive the reader.
  const ByteText& bytes_;
  std::size_t at_ = 0;
};

// Declared in the order the header stores them, which the braced list in tzifHeader() relies on.
struct TzifCounts {
  std::uint32_t isUt, isStd, leap, time, type, chars;
};

// The header at the reader: "TZif", the version, 15 bytes, six counts.
std::optional<TzifCounts> tzifHeader(TzifReader& reader, const ByteText& bytes, char& version) {
  // 44 is 4 + 1 + 15 bytes and six counts of 4, so the skip of 20 and the six reads below need no
  // check of their own.
  if (!reader.has(44) || bytes.compare(reader.at(), 4, "TZif") != 0) return std::nullopt;
  version = bytes[reader.at() + 4];
  reader.skip(20);
  // A braced list is evaluated from left to right, which keeps the reads in file order; function
  // arguments would not promise that.
  TzifCounts counts{reader.count(), reader.count(), reader.count(),
                    reader.count(), reader.count(), reader.count()};
  // At least one type must exist because fromTzif() takes offsets[0], and a transition names its
  // type in one byte, hence at most 256.
  if (counts.type == 0 || counts.chars == 0 || counts.type > 256 ||
      (counts.isUt != 0 && counts.isUt != counts.type) ||
      (counts.isStd != 0 && counts.isStd != counts.type)) {
    return std::nullopt;
  }
  return counts;
}

// The bytes of the data block of `counts` with times `timeWidth` wide.
std::uint64_t dataLength(const TzifCounts& c, std::uint64_t timeWidth) {
  // Worked out in 64 bits, as a product of 32-bit counts could overflow. A transition is a time
  // and a type byte, a type is 6 bytes, and a leap second is a time and a 4-byte correction.
  return std::uint64_t{c.time} * (timeWidth + 1) + std::uint64_t{c.type} * 6 + c.chars +
         std::uint64_t{c.leap} * (timeWidth + 4) + c.isStd + c.isUt;
}

// Reads [+-]hh[:mm[:ss]] at `at` (hours up to `maxHours`); seconds.
std::optional<std::int64_t> ruleTime(const ByteText& text, std::size_t& at, int maxHours) {
  std::int64_t sign = 1;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) sign = text[at++] == '-' ? -1 : 1;
  std::int64_t total = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != ':') break;
      ++at;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    // Three digits are enough for 167 hours and too few to overflow; a fourth stays in the text
    // for the caller to find.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
      value = value * 10 + (text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || (part == 0 && value > maxHours) || (part > 0 && value > 59)) {
      return std::nullopt;
    }
    total += value * (part == 0 ? HOUR_SECONDS : part == 1 ? 60 : 1);
  }
  return sign * total;
}

// A zone abbreviation: three or more letters, or <...> of letters, digits, '+', '-'.
bool skipAbbreviation(const ByteText& text, std::size_t& at) {
  const std::size_t start = at;
  if (at < text.size() && text[at] == '<') {
    const std::size_t close = text.find('>', at);
    // With `at` on the '<', a distance of 4 means three characters between the brackets, the same
    // minimum as for plain letters.
    if (close == ByteText::npos || close - at < 4) return false;
    at = close + 1;
    return true;
  }
  while (at < text.size() && ((text[at] >= 'A' && text[at] <= 'Z') ||
                              (text[at] >= 'a' && text[at] <= 'z'))) {
    ++at;
  }
  return at - start >= 3;
}

// Reads one to three digits and accepts low to high, both included. `at` moves even when the
// number is refused.
std::optional<int> ruleNumber(const ByteText& text, std::size_t& at, int low, int high) {
  int value = 0;
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
    value = value * 10 + (text[at++] - '0');
    ++digits;
  }
  if (digits == 0 || value < low || value > high) return std::nullopt;
  return value;
}

// ",Jn[/time]", ",n[/time]" or ",Mm.w.d[/time]" at `at`.
std::optional<TimeZone::YearlyDate> yearlyDate(const ByteText& text, std::size_t& at) {
  if (at >= text.size() || text[at] != ',') return std::nullopt;
  ++at;
  TimeZone::YearlyDate date;
  std::optional<int> number;
  if (at < text.size() && text[at] == 'J') {
    ++at;
    date.form = TimeZone::YearlyDate::Form::Julian1;
    number = ruleNumber(text, at, 1, 365);
    date.day = number.value_or(0);
  } else if (at < text.size() && text[at] == 'M') {
    ++at;
    const std::optional<int> month = ruleNumber(text, at, 1, 12);
    const bool dot1 = at < text.size() && text[at] == '.';
    if (dot1) ++at;
    const std::optional<int> week = dot1 ? ruleNumber(text, at, 1, 5) : std::nullopt;
    const bool dot2 = at < text.size() && text[at] == '.';
    if (dot2) ++at;
    // Set only when month, week and both dots were there too, so the single check of `number`
    // below refuses a broken M form as well. "M3.5.0" gives month 3, week 5, day 0 (Sunday).
    number = month && week && dot2 ? ruleNumber(text, at, 0, 6) : std::nullopt;
    date.month = month.value_or(0);
    date.week = week.value_or(0);
    date.day = number.value_or(0);
  } else {
    date.form = TimeZone::YearlyDate::Form::Julian0;
    number = ruleNumber(text, at, 0, 365);
    date.day = number.value_or(0);
  }
  if (!number) return std::nullopt;
  if (at < text.size() && text[at] == '/') {
    ++at;
    const std::optional<std::int64_t> time = ruleTime(text, at, 167);
    if (!time) return std::nullopt;
    date.time = *time;
  }
  return date;
}

bool isLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The local seconds since 1970 of `date` in `year`.
std::int64_t yearlyMoment(const TimeZone::YearlyDate& date, std::int64_t year) {
  const std::int64_t january1 = daysFromCivil(year, 1, 1);
  std::int64_t day = 0;
  switch (date.form) {
    // Day 60 is March 1 in both kinds of year: january1 + 59, or + 60 in a leap year.
    case TimeZone::YearlyDate::Form::Julian1:
      // February 29 is never counted.
      day = january1 + date.day - 1 + (isLeapYear(year) && date.day > 59 ? 1 : 0);
      break;
    case TimeZone::YearlyDate::Form::Julian0:
      // Counts from 0 and includes February 29: day 59 is that date in a leap year and March 1 in
      // others.
      day = january1 + date.day;
      break;
    case TimeZone::YearlyDate::Form::MonthWeekDay: {
      const std::int64_t first = daysFromCivil(year, date.month, 1);
      // 1970-01-01 was a Thursday (4).
      const std::int64_t weekday = ((first % 7) + 7 + 4) % 7;
      const std::int64_t weeksAfter = 7 * static_cast<std::int64_t>(date.week - 1);
      // For M3.5.0 in 2021, March 1 is a Monday (1), so the first Sunday is 6 days on, March 7.
      // Four weeks more give April 4, past the month's end, and the loop below steps back to March
      // 28.
      std::int64_t weekDay = first + (date.day - weekday + 7) % 7 + weeksAfter;
      const int nextMonth = date.month % 12 + 1;
      const std::int64_t monthEnd =
          daysFromCivil(date.month == 12 ? year + 1 : year, nextMonth, 1);
      while (weekDay >= monthEnd) weekDay -= 7;  // week 5: the last such day
      day = weekDay;
      break;
    }
  }
  return day * DAY_SECONDS + date.time;
}

std::int64_t ruleOffsetAt(const TimeZone::Rule& rule, std::int64_t utcSeconds) {
  if (!rule.daylightEast) return rule.standardEast;
  // The year is that of local standard time. Division rounds toward zero, so a negative remainder
  // takes off one more day: second -1 belongs to day -1, not to day 0.
  const std::int64_t year =
      civilFromDays((utcSeconds + rule.standardEast) / DAY_SECONDS -
                    ((utcSeconds + rule.standardEast) % DAY_SECONDS < 0 ? 1 : 0))
          .year;
  // Daylight time begins at a moment of standard time and ends at one of
  // daylight time.
  const std::int64_t start = yearlyMoment(rule.start, year) - rule.standardEast;
  const std::int64_t end = yearlyMoment(rule.end, year) - *rule.daylightEast;
  // South of the equator daylight time usually runs over the new year, so `start` lies after `end`
  // and daylight is whatever falls outside end to start.
  const bool daylight = start < end ? utcSeconds >= start && utcSeconds < end
                                    : !(utcSeconds >= end && utcSeconds < start);
  return daylight ? *rule.daylightEast : rule.standardEast;
}

}  // namespace

// With neither transitions nor a rule, offsetAt() returns the initial offset for every moment.
TimeZone TimeZone::fixed(std::int64_t secondsEast) {
  TimeZone zone;
  zone.initialOffset_ = secondsEast;
  return zone;
}

std::optional<TimeZone::Rule> TimeZone::parseRule(const ByteText& text) {
  std::size_t at = 0;
  Rule rule;
  if (!skipAbbreviation(text, at)) return std::nullopt;
  const std::optional<std::int64_t> standardWest = ruleTime(text, at, 24);
  if (!standardWest) return std::nullopt;
  // POSIX writes offsets as positive to the west, so the sign is turned.
  // "CET-1CEST,M3.5.0,M10.5.0/3" gives 3600 here, and 7200 for daylight time, which defaults to
  // one hour more.
  rule.standardEast = -*standardWest;
  if (at == text.size()) return rule;
  if (!skipAbbreviation(text, at)) return std::nullopt;
  rule.daylightEast = rule.standardEast + HOUR_SECONDS;
  if (at < text.size() && text[at] != ',') {
    const std::optional<std::int64_t> daylightWest = ruleTime(text, at, 24);
    if (!daylightWest) return std::nullopt;
    rule.daylightEast = -*daylightWest;
  }
  // Without dates POSIX leaves the rule to the system; TZif footers give them.
  const std::optional<YearlyDate> start = yearlyDate(text, at);
  const std::optional<YearlyDate> end = start ? yearlyDate(text, at) : std::nullopt;
  // Text left over after the second date refuses the whole rule.
  if (!end || at != text.size()) return std::nullopt;
  rule.start = *start;
  rule.end = *end;
  return rule;
}

std::optional<TimeZone> TimeZone::fromTzif(const ByteText& bytes, ByteText& problem) {
  // Set in advance, so that the early returns need only give up; an unreadable rule replaces it
  // and success clears it.
  problem = "not a compiled time zone (TZif) file";
  TzifReader reader(bytes);
  char version = 0;
  std::optional<TzifCounts> counts = tzifHeader(reader, bytes, version);
  if (!counts) return std::nullopt;
  std::size_t timeWidth = 4;
  if (version >= '2') {
    // Past the first block, of 32-bit times, to the second, of 64-bit ones.
    const std::uint64_t skipped = dataLength(*counts, 4);
    // The cap keeps a length beyond std::size_t from being cut to a small number; size + 1 is
    // still more than has() can grant.
    if (!reader.has(static_cast<std::size_t>(std::min<std::uint64_t>(skipped, bytes.size() + 1)))) {
      return std::nullopt;
    }
    reader.skip(static_cast<std::size_t>(skipped));
    counts = tzifHeader(reader, bytes, version);
    if (!counts) return std::nullopt;
    timeWidth = 8;
  }
  // One check covers the reads of the whole block. It comes before the vectors are sized, so a
  // false count can't ask for memory out of proportion to the file.
  const std::uint64_t length = dataLength(*counts, timeWidth);
  if (!reader.has(static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes.size() + 1)))) {
    return std::nullopt;
  }
  std::vector<std::int64_t> times(counts->time);
  for (std::int64_t& time : times) time = reader.number(timeWidth);
  std::vector<unsigned char> typeOf(counts->time);
  for (unsigned char& type : typeOf) type = reader.byte();
  std::vector<std::int64_t> offsets(counts->type);
  for (std::int64_t& offset : offsets) {
    offset = reader.number(4);
    reader.skip(2);  // isdst, the abbreviation's index
    if (offset < -MAX_OFFSET || offset > MAX_OFFSET) return std::nullopt;
  }
  // The abbreviations, leap seconds and indicators: not needed for offsets.
  reader.skip(static_cast<std::size_t>(length - (std::uint64_t{counts->time} * (timeWidth + 1) +
                                                 std::uint64_t{counts->type} * 6)));
  TimeZone zone;
  // The first type holds until the first transition; the header check made sure that there is one.
  zone.initialOffset_ = offsets[0];
  for (std::size_t i = 0; i < times.size(); ++i) {
    // The type must be one of those read, and the times must rise strictly because offsetAt()
    // searches them by halving.
    if (typeOf[i] >= offsets.size() || (i > 0 && times[i] <= times[i - 1])) return std::nullopt;
    zone.transitions_.push_back({times[i], offsets[typeOf[i]]});
  }
  if (timeWidth == 8) {
    // The footer: "\n", a POSIX TZ string (perhaps empty), "\n".
    const std::size_t start = reader.at();
    const std::size_t end = start < bytes.size() ? bytes.find('\n', start + 1) : ByteText::npos;
    if (start >= bytes.size() || bytes[start] != '\n' || end == ByteText::npos) {
      return std::nullopt;
    }
    const ByteText footer = bytes.substr(start + 1, end - start - 1);
    // Without a rule, offsetAt() keeps the last transition's offset for all later moments.
    if (!footer.empty()) {
      zone.rule_ = parseRule(footer);
      if (!zone.rule_) {
        problem = "a rule this program cannot read: " + footer;
        return std::nullopt;
      }
    }
  }
  problem.clear();
  return zone;
}

std::int64_t TimeZone::offsetAt(std::int64_t utcSeconds) const {
  if (transitions_.empty() || utcSeconds < transitions_.front().at) {
    // A zone with a rule but no transitions follows the rule at all times; otherwise the initial
    // offset holds before the table begins.
    return transitions_.empty() && rule_ ? ruleOffsetAt(*rule_, utcSeconds) : initialOffset_;
  }
  if (utcSeconds >= transitions_.back().at && rule_) return ruleOffsetAt(*rule_, utcSeconds);
  // Finds the first transition after the moment, so one exactly at its own time already counts.
  // Earlier moments have returned above, so there is an entry to step back to.
  const auto after = std::upper_bound(
      transitions_.begin(), transitions_.end(), utcSeconds,
      [](std::int64_t at, const Transition& transition) { return at < transition.at; });
  return std::prev(after)->offsetEast;
}

TimeZone::LocalTime TimeZone::resolve(std::int64_t localSeconds) const {
  // The offsets in effect a day either side cover any one change; a local
  // time stands for each of them that maps back onto it.
  std::vector<std::int64_t> moments;
  for (const std::int64_t offset :
       {offsetAt(localSeconds - DAY_SECONDS), offsetAt(localSeconds),
        offsetAt(localSeconds + DAY_SECONDS)}) {
    const std::int64_t utc = localSeconds - offset;
    // Say clocks go from +1 h to +2 h at 01:00 UTC. Local 02:30 less 2 h is 00:30, where +1 h
    // still holds, and less 1 h is 01:30, where +2 h holds: neither maps back, so the time doesn't
    // exist. When clocks go back, both map back and it is ambiguous. Equal offsets give the same
    // moment, which is kept once.
    if (offsetAt(utc) == offset && std::find(moments.begin(), moments.end(), utc) == moments.end()) {
      moments.push_back(utc);
    }
  }
  if (moments.empty()) return {LocalTime::Kind::Nonexistent, 0};
  if (moments.size() > 1) return {LocalTime::Kind::Ambiguous, 0};
  return {LocalTime::Kind::Unique, moments.front()};
}

// The name is joined to a folder's path, so empty, "." and ".." parts and a leading slash are
// refused: its parts can't lead up out of that folder.
bool isZoneName(const ByteText& name) {
  if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
  std::size_t partStart = 0;
  // Goes one step past the end, so that the last part is checked like those that end in a slash.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/') {
      const char c = name[i];
      const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' || c == '.';
      if (!allowed) return false;
      continue;
    }
    const ByteText part = name.substr(partStart, i - partStart);
    if (part.empty() || part == "." || part == "..") return false;
    partStart = i + 1;
  }
  return true;
}

std::optional<TimeZone> timeZoneNamed(const ByteText& name, const ByteText& zoneinfoFolder,
                                      ByteText& problem) {
  if (name == "UTC" || name == "Z") return TimeZone::fixed(0);
  if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
    // "+HH", "+HH:MM", "+HHMM".
    ByteText text = name;
    // "-0330" becomes "-03:30", the form ruleTime() reads.
    if (text.size() == 5 && text.find(':') == ByteText::npos) text.insert(3, ":");
    std::size_t at = 0;
    // The length test refuses forms that ruleTime() alone would take, such as "+1" or "+01:00:00".
    const std::optional<std::int64_t> offset =
        text.size() == 3 || text.size() == 6 ? ruleTime(text, at, 14) : std::nullopt;
    if (!offset || at != text.size() || *offset % 60 != 0) {
      problem = "a fixed offset is written +HH:MM or -HH:MM, at most 14 hours (+10:00, -03:30)";
      return std::nullopt;
    }
    return TimeZone::fixed(*offset);
  }
  if (!isZoneName(name)) {
    problem = "give UTC, an offset such as +10:00 or -03:30, or a zone name such as "
              "Europe/Berlin";
    return std::nullopt;
  }
  ByteText reason;
  const ByteText path = zoneinfoFolder + "/" + name;
  const std::optional<ByteText> bytes = readWholeFile(path, reason);
  if (!bytes) {
    problem = "no zone " + name + " in " + zoneinfoFolder + " (" + reason +
              "): set TZDIR to a folder of compiled zones, or give a fixed offset such as "
              "+01:00";
    return std::nullopt;
  }
  std::optional<TimeZone> zone = TimeZone::fromTzif(*bytes, reason);
  // `reason` now comes from fromTzif(), and the path in front tells which file it is about.
  if (!zone) problem = path + ": " + reason;
  return zone;
}

}  // namespace kelvor
