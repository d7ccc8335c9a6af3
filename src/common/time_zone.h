#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// A time zone: the offset from UTC at any moment, and the moments a local
// wall-clock time stands for. Either a fixed offset, or the rules of a
// compiled IANA zone (a TZif file, RFC 8536): its transitions, and past the
// last of them the rule of its footer (a POSIX TZ string such as
// "CET-1CEST,M3.5.0,M10.5.0/3").
class TimeZone {
 public:
  // A zone of a fixed offset, `secondsEast` of UTC.
  static TimeZone fixed(std::int64_t secondsEast);

  // The zone of a TZif file's bytes; nothing, with `problem`, for bytes that
  // are no TZif file or whose rule cannot be read. Reads only within `bytes`.
  static std::optional<TimeZone> fromTzif(const ByteText& bytes, ByteText& problem);

  // The offset east of UTC in effect at `utcSeconds` (since 1970).
  std::int64_t offsetAt(std::int64_t utcSeconds) const;

  // What a local wall-clock time (seconds since 1970 as if it were UTC) is.
  struct LocalTime {
    enum class Kind { Unique, Ambiguous, Nonexistent };
    Kind kind = Kind::Unique;
    std::int64_t utcSeconds = 0;  // for Unique only
  };
  LocalTime resolve(std::int64_t localSeconds) const;

  // A POSIX TZ rule: standard time and, when it has one, daylight time
  // between two yearly moments.
  struct YearlyDate {
    enum class Form { Julian1, Julian0, MonthWeekDay };  // "Jn", "n", "Mm.w.d"
    Form form = Form::MonthWeekDay;
    int day = 0;  // Jn: 1..365, n: 0..365, Mm.w.d: the weekday d 0..6
    int month = 0;
    int week = 0;
    std::int64_t time = 7200;  // seconds after local midnight, may be negative
  };
  struct Rule {
    std::int64_t standardEast = 0;
    std::optional<std::int64_t> daylightEast;  // nothing: no daylight time
    YearlyDate start;                         // when daylight time begins
    YearlyDate end;                           // when it ends
  };
  // The rule of a POSIX TZ string; nothing for a text of another form.
  static std::optional<Rule> parseRule(const ByteText& text);

 private:
  struct Transition {
    std::int64_t at = 0;         // UTC seconds since 1970
    std::int64_t offsetEast = 0; // in effect from `at` on
  };
  std::int64_t initialOffset_ = 0;  // before the first transition
  std::vector<Transition> transitions_;
  std::optional<Rule> rule_;        // beyond the last transition
};

// The zone named `name`: "UTC", "Z", a fixed offset ("+10:00", "-03:30",
// "+0530", "+02") or an IANA name ("Europe/Berlin") read from the zoneinfo
// folder `zoneinfoFolder`. Nothing, with the reason and what to do, when
// the name is of neither form or the zone cannot be read.
std::optional<TimeZone> timeZoneNamed(const ByteText& name, const ByteText& zoneinfoFolder,
                                      ByteText& problem);

// Whether `name` is of the form of an IANA name: parts of letters, digits,
// '_', '-', '+' separated by '/', none "." or "..", no leading '/'.
bool isZoneName(const ByteText& name);

}  // namespace kelvor
