/*
 * Checks summarizeDays on small hand-made days whose figures can be worked out on paper. The
 * helpers build dark and light measurements of unit U at a given hour, and expectFigure compares
 * both the value and the count behind it. The first test covers a full day with every figure
 * present, the second a day with too little data, and the third the grouping into units, samples
 * and days along with the limits of the midday window and of Fm's age.
 */
#include "analysis/daily_summary.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelvor {
namespace {

constexpr std::int64_t DAY = 20000;  // 2024-10-04
constexpr std::int64_t HOUR = 3600;

// Hours may be fractions: 5.5 becomes 19800 s after midnight.
std::int64_t at(std::int64_t day, double hours) {
  return day * 86400 + static_cast<std::int64_t>(hours * HOUR);
}

// The PAR keeps its default of 0 and the sample stays empty.
DailyMeasurement dark(double hours, double fvFm, double fm, std::int64_t day = DAY) {
  DailyMeasurement m;
  m.unit = "U";
  m.localSeconds = at(day, hours);
  m.kind = DailyKind::Dark;
  m.yield = fvFm;
  m.etr = 0.0;
  m.fmPrime = fm;
  return m;
}

// The kind is left at its default, Light; tests that need another kind change it afterwards.
DailyMeasurement light(double hours, double par, double yield, double fmPrime,
                       std::int64_t day = DAY) {
  DailyMeasurement m;
  m.unit = "U";
  m.localSeconds = at(day, hours);
  m.par = par;
  m.yield = yield;
  m.etr = yield * par * 0.42;
  m.fmPrime = fmPrime;
  return m;
}

// The assertion leaves only this helper when the value is missing, which keeps the next line from
// reading an empty optional; the calling test goes on.
void expectFigure(const DailyFigure& figure, double value, int count, const char* what) {
  ASSERT_TRUE(figure.value) << what;
  EXPECT_NEAR(*figure.value, value, 1e-9) << what;
  EXPECT_EQ(figure.count, count) << what;
}

TEST(DailySummary, AFieldDaysFiguresByTheirRules) {
  // Measurements at most an hour apart form three runs, 04:00 to 06:00, 11:30 to 12:30 and 18:00
  // to 20:30, with 4, 2 and 4 measurements: the 10 expected behind the minutes above Ek.
  std::vector<DailyMeasurement> day = {
      dark(4.0, 0.80, 1000), dark(5.0, 0.78, 1000), dark(5.5, 0.76, 1100),
      light(6.0, 100, 0.70, 1000),
      light(11.5, 1500, 0.40, 550), light(12.5, 1200, 0.50, 500),
      light(18.0, 50, 0.70, 1000),
      dark(19.0, 0.79, 1000), dark(19.5, 0.81, 1000), dark(20.5, 0.75, 1000)};
  // Appended out of time order, so the result also depends on the sorting. It counts among the 11
  // datasets but not among the 4 behind the maximum yield.
  DailyMeasurement curveStep = light(10.0, 300, 0.6, 900);
  curveStep.kind = DailyKind::CurveStep;
  day.push_back(curveStep);
  const std::vector<DailyCurve> curves = {{"U", "", at(DAY, 10.0), 0.3, 400, 120},
                                          {"U", "", at(DAY, 14.0), 0.2, 600, 120},
                                          {"U", "", at(DAY + 1, 10.0), 0.9, 900, 900}};

  const std::vector<DailySummary> summaries = summarizeDays(day, curves);
  ASSERT_EQ(summaries.size(), 1U);
  const DailySummary& s = summaries[0];
  EXPECT_EQ(s.day, DAY);
  EXPECT_EQ(s.datasets, 11);
  // The hour up to 05:30, the last dark one before 06:00's light.
  expectFigure(s.predawnFvFm, 0.77, 2, "pre-dawn");
  // The hour from 19:00, the first dark one after 18:00's light.
  expectFigure(s.duskFvFm, 0.80, 2, "dusk");
  expectFigure(s.maxYield, 0.70, 4, "maximum Y(II)");
  expectFigure(s.middayYield, 0.45, 2, "midday");
  expectFigure(s.middayDepression, 1 - 0.45 / 0.70, 6, "depression");
  expectFigure(s.qm, 1 - 0.45 / 0.80, 4, "Qm");
  // 11:30 and 12:30 both come to 252, as 0.40 * 1500 equals 0.50 * 1200.
  expectFigure(s.maxEtr, 0.40 * 1500 * 0.42, 4, "maximum rETR");
  expectFigure(s.alpha, 0.25, 2, "alpha");
  expectFigure(s.ek, 500, 2, "Ek");
  expectFigure(s.etrMax, 120, 2, "rETRmax");
  // 11:30 to 12:30, both above Ek 500; the gaps of over an hour not.
  expectFigure(s.minutesAboveEk, 60, 10, "minutes above Ek");
  // Fm 1100 of 05:30 against Fm' 500 of 12:30.
  expectFigure(s.maxNpq, 1.2, 4, "NPQ");
}

TEST(DailySummary, FiguresTheDataDoNotSupportStayEmpty) {
  const std::vector<DailySummary> summaries =
      summarizeDays({light(9.0, 800, 0.5, 700), light(15.0, 600, 0.6, 800)}, {});
  ASSERT_EQ(summaries.size(), 1U);
  const DailySummary& s = summaries[0];
  expectFigure(s.maxYield, 0.6, 2, "maximum Y(II)");
  // maxEtr is not in the list, since both measurements carry an rETR.
  for (const DailyFigure* empty : {&s.predawnFvFm, &s.duskFvFm, &s.middayYield,
                                   &s.middayDepression, &s.qm, &s.alpha, &s.ek, &s.etrMax,
                                   &s.minutesAboveEk, &s.maxNpq}) {
    EXPECT_FALSE(empty->value);
    EXPECT_EQ(empty->count, 0);
  }
}

TEST(DailySummary, DaysSamplesAndUnitsApartTheMiddayWindowAndFmsAge) {
  std::vector<DailyMeasurement> measurements = {
      dark(20.0, 0.8, 1000, DAY - 1),
      light(10.0, 500, 0.5, 800),           // Fm of 14 h before: NPQ 0.25
      light(11.0, 500, 0.5, 800),           // midday from 11:00 on
      light(13.0, 500, 0.1, 800),           // until 13:00, excluded; Fm 17 h old: no NPQ
      light(13.5, 500, 0.3, 400, DAY + 1),  // Fm of 41.5 h before: no NPQ
  };
  // Noon is exactly 16 h after the dark measurement of the evening before, which the age limit
  // still admits. Only the different sample keeps its NPQ empty.
  DailyMeasurement otherSample = light(12.0, 500, 0.2, 800);
  otherSample.sample = "leaf 2";
  measurements.push_back(otherSample);
  DailyMeasurement otherUnit = light(12.0, 500, 0.3, 800);
  otherUnit.unit = "A";
  measurements.push_back(otherUnit);

  const std::vector<DailySummary> s = summarizeDays(measurements, {});
  ASSERT_EQ(s.size(), 5U);
  EXPECT_EQ(s[0].unit, "A");
  EXPECT_EQ(s[1].day, DAY - 1);
  EXPECT_EQ(s[1].datasets, 1);
  EXPECT_EQ(s[2].day, DAY);
  // Were the 0.1 of 13:00 let in, the mean would be 0.3.
  expectFigure(s[2].middayYield, 0.5, 1, "midday");
  expectFigure(s[2].maxNpq, 0.25, 2, "NPQ");
  EXPECT_EQ(s[3].day, DAY + 1);
  EXPECT_FALSE(s[3].maxNpq.value);
  EXPECT_EQ(s[4].sample, "leaf 2");
  expectFigure(s[4].middayYield, 0.2, 1, "the other sample's midday");
  EXPECT_FALSE(s[4].maxNpq.value);  // no dark measurement of its own
}

}  // namespace
}  // namespace kelvor
