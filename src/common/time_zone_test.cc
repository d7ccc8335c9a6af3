#include "common/time_zone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/file.h"
#include "common/utc_time.h"
#include "support/tzif_samples.h"

namespace kelvor {
namespace {

using testing::tzifFile;

std::int64_t at(const char* utc) { return *parseUtcTime(utc, UTC_TIME_LENGTH); }

TimeZone zoneOf(const ByteText& bytes) {
  ByteText problem;
  const std::optional<TimeZone> zone = TimeZone::fromTzif(bytes, problem);
  EXPECT_TRUE(zone) << problem;
  return zone.value_or(TimeZone::fixed(0));
}

TEST(TimeZone, NamesAndFixedOffsets) {
  const struct {
    const char* name;
    std::int64_t east;  // -1: refused
  } cases[] = {
      {"UTC", 0},        {"Z", 0},          {"+10:00", 36000}, {"-03:30", -12600},
      {"+0530", 19800},  {"+02", 7200},     {"-00:00", 0},     {"+15:00", -1},
      {"+1:00", -1},     {"10:00", -1},     {"+10:61", -1},    {"+10:00:30", -1},
      {"../etc/passwd", -1}, {"Europe/../x", -1}, {"", -1},     {"a b", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteText problem;
    const std::optional<TimeZone> zone = timeZoneNamed(c.name, "/nonexistent", problem);
    ASSERT_EQ(zone.has_value(), c.east != -1) << problem;
    if (zone) {
      EXPECT_EQ(zone->offsetAt(0), c.east);
    } else {
      EXPECT_NE(problem, "");
    }
  }
  ByteText problem;
  EXPECT_FALSE(timeZoneNamed("Europe/Berlin", "/nonexistent", problem));
  EXPECT_NE(problem.find("+01:00"), ByteText::npos) << problem;  // the way out named
}

// The rules of central Europe and of south-east Australia, in a footer
// only: the offset by season, the hour skipped in spring and the hour
// repeated in autumn.
TEST(TimeZone, YearlyRuleGivesOffsetsGapsAndRepeats) {
  const TimeZone europe = zoneOf(tzifFile({}, {3600}, "CET-1CEST,M3.5.0,M10.5.0/3"));
  const TimeZone australia = zoneOf(tzifFile({}, {36000}, "AEST-10AEDT,M10.1.0,M4.1.0/3"));
  using Kind = TimeZone::LocalTime::Kind;
  const struct {
    const TimeZone* zone;
    const char* local;  // as if UTC
    Kind kind;
    const char* utc;    // for Unique
  } cases[] = {
      {&europe, "2024-01-15T12:00:00Z", Kind::Unique, "2024-01-15T11:00:00Z"},
      {&europe, "2024-07-01T12:00:00Z", Kind::Unique, "2024-07-01T10:00:00Z"},
      {&europe, "2024-03-31T01:59:59Z", Kind::Unique, "2024-03-31T00:59:59Z"},
      {&europe, "2024-03-31T02:00:00Z", Kind::Nonexistent, ""},
      {&europe, "2024-03-31T02:59:59Z", Kind::Nonexistent, ""},
      {&europe, "2024-03-31T03:00:00Z", Kind::Unique, "2024-03-31T01:00:00Z"},
      {&europe, "2024-10-27T01:59:59Z", Kind::Unique, "2024-10-26T23:59:59Z"},
      {&europe, "2024-10-27T02:00:00Z", Kind::Ambiguous, ""},
      {&europe, "2024-10-27T02:59:59Z", Kind::Ambiguous, ""},
      {&europe, "2024-10-27T03:00:00Z", Kind::Unique, "2024-10-27T02:00:00Z"},
      {&australia, "2024-01-15T12:00:00Z", Kind::Unique, "2024-01-15T01:00:00Z"},
      {&australia, "2024-07-01T12:00:00Z", Kind::Unique, "2024-07-01T02:00:00Z"},
      {&australia, "2024-04-07T02:30:00Z", Kind::Ambiguous, ""},
      {&australia, "2024-10-06T02:30:00Z", Kind::Nonexistent, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    const TimeZone::LocalTime local = c.zone->resolve(at(c.local));
    EXPECT_EQ(local.kind, c.kind);
    if (c.kind == Kind::Unique) {
      EXPECT_EQ(utcTimeText(local.utcSeconds), c.utc);
    }
  }
}

// Transitions rule up to the last; the footer after it, and the first
// offset before the first.
TEST(TimeZone, TransitionsThenTheFooter) {
  const TimeZone zone = zoneOf(tzifFile(
      {{at("2000-01-01T00:00:00Z"), 1}, {at("2010-01-01T00:00:00Z"), 2}}, {-18000, 0, 3600},
      "<+0130>-1:30"));
  EXPECT_EQ(zone.offsetAt(at("1999-12-31T23:59:59Z")), -18000);
  EXPECT_EQ(zone.offsetAt(at("2000-01-01T00:00:00Z")), 0);
  EXPECT_EQ(zone.offsetAt(at("2009-12-31T23:59:59Z")), 0);
  EXPECT_EQ(zone.offsetAt(at("2010-01-01T00:00:00Z")), 5400);
}

TEST(TimeZone, DamagedFilesAndRulesAreRefused) {
  const ByteText good = tzifFile({{0, 0}}, {3600}, "CET-1");
  ByteText problem;
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_FALSE(TimeZone::fromTzif(good.substr(0, length), problem)) << length;
  }
  ByteText badIndex = good;
  badIndex[good.size() - 17] = 5;  // the transition's type beyond the types
  EXPECT_FALSE(TimeZone::fromTzif(badIndex, problem));
  for (const char* rule : {"CET", "CET-1CEST", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
                           "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,J0,J365", "CE-1"}) {
    EXPECT_FALSE(TimeZone::parseRule(rule)) << rule;
  }
  EXPECT_TRUE(TimeZone::parseRule("EST5EDT,M3.2.0,M11.1.0"));
  EXPECT_TRUE(TimeZone::parseRule("<-03>3"));
}

// The system's compiled zone, where there is one: its transitions, and
// beyond them its footer.
TEST(TimeZone, SystemZoneOfBerlin) {
  const ByteText path = "/usr/share/zoneinfo/Europe/Berlin";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  ByteText problem;
  const std::optional<TimeZone> zone = timeZoneNamed("Europe/Berlin", "/usr/share/zoneinfo", problem);
  ASSERT_TRUE(zone) << problem;
  EXPECT_EQ(zone->offsetAt(at("2021-03-28T00:59:59Z")), 3600);
  EXPECT_EQ(zone->offsetAt(at("2021-03-28T01:00:00Z")), 7200);
  EXPECT_EQ(zone->offsetAt(at("2060-10-31T00:59:59Z")), 7200);  // the last Sunday
  EXPECT_EQ(zone->offsetAt(at("2060-10-31T01:00:00Z")), 3600);
  EXPECT_EQ(zone->offsetAt(at("1980-07-01T00:00:00Z")), 7200);
}

}  // namespace
}  // namespace kelvor
