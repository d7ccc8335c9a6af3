/*
 * Turns loose measurements and light curve fits into one summary per unit, sample and local day.
 * The measurements are sorted by unit, sample and time, cut into runs of one unit and sample, and
 * each run is cut into days that go to summarizeDay as pointers into the sorted vector. The passes
 * over a day rely on that time order. The dark measurements are gathered for the whole run rather
 * than the day, so that a morning's NPQ can use the Fm of the evening before. Means and maxima go
 * through Tally, which leaves a figure empty when nothing was added.
 */
#include "analysis/daily_summary.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace kelvor {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Rounds down instead of towards zero, for a positive divisor: -1 / 86400 is 0 with remainder -1,
// so the result is -1. Times before 1970 thus fall on the day they belong to.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

std::int64_t dayOf(std::int64_t localSeconds) { return floorDiv(localSeconds, SECONDS_PER_DAY); }

// Collects values into a mean or a maximum.
struct Tally {
  double sum = 0;
  std::optional<double> highest;
  int count = 0;
  void add(double value) {
    sum += value;
    // The first value is taken as it is, so a maximum below zero survives; starting from 0 would
    // hide it.
    highest = highest ? std::max(*highest, value) : value;
    ++count;
  }
  DailyFigure mean() const {
    return count == 0 ? DailyFigure{} : DailyFigure{sum / count, count};
  }
  DailyFigure maximum() const { return {highest, count}; }
};

// 1 - part / whole, behind the datasets of both; nothing without both or
// with a whole of 0.
DailyFigure oneMinusRatio(const DailyFigure& part, const DailyFigure& whole) {
  // A negative whole is refused like 0. The counts are added even where the same dataset is behind
  // both: a midday mean of 2 and a maximum over 4 give 6.
  if (!part.value || !whole.value || *whole.value <= 0) return {};
  return {1.0 - *part.value / *whole.value, part.count + whole.count};
}

// The mean yield of the dark measurements of `day` (time-ordered) within
// TWILIGHT_SPAN_SECONDS of `anchor` on the side `after` says (anchor
// included).
DailyFigure twilightFvFm(const std::vector<const DailyMeasurement*>& day,
                         const DailyMeasurement* anchor, bool after) {
  Tally tally;
  if (anchor == nullptr) return {};
  for (const DailyMeasurement* m : day) {
    const std::int64_t distance =
        after ? m->localSeconds - anchor->localSeconds : anchor->localSeconds - m->localSeconds;
    // A negative distance lies on the other side of the anchor. With an anchor at 05:30 looking
    // back, 05:00 is 1800 s away and counts, while 04:00 is 5400 s away and does not.
    if (m->kind == DailyKind::Dark && m->yield && distance >= 0 &&
        distance <= TWILIGHT_SPAN_SECONDS) {
      tally.add(*m->yield);
    }
  }
  return tally.mean();
}

// Summarizes one day of one unit and sample: `day` time-ordered;
// `darkBefore` the unit and sample's dark measurements of every day, in
// time order, for Fm; `curves` the day's.
DailySummary summarizeDay(const std::vector<const DailyMeasurement*>& day,
                          const std::vector<const DailyMeasurement*>& darkBefore,
                          const std::vector<const DailyCurve*>& curves) {
  DailySummary summary;
  // `day` must not be empty. The caller ensures it, since the measurement a day starts from always
  // belongs to that day.
  const DailyMeasurement& first = *day.front();
  summary.unit = first.unit;
  summary.sample = first.sample;
  summary.day = dayOf(first.localSeconds);
  summary.firstSource = first.source;
  summary.datasets = static_cast<int>(day.size());

  const DailyMeasurement* firstLight = nullptr;
  const DailyMeasurement* lastLight = nullptr;
  for (const DailyMeasurement* m : day) {
    if (m->kind != DailyKind::Light) continue;
    if (firstLight == nullptr) firstLight = m;
    lastLight = m;
  }
  const DailyMeasurement* lastDarkBefore = nullptr;
  const DailyMeasurement* firstDarkAfter = nullptr;
  for (const DailyMeasurement* m : day) {
    // lastLight is set whenever firstLight is, so this one null test covers both comparisons
    // below. A day without light gets neither anchor.
    if (m->kind != DailyKind::Dark || !m->yield || firstLight == nullptr) continue;
    // Overwriting keeps the latest dark measurement before the light, while the null test on the
    // next line keeps the earliest one after it. Both comparisons are strict, so a dark one at the
    // very second of the first or last light one is no anchor.
    if (m->localSeconds < firstLight->localSeconds) lastDarkBefore = m;
    if (m->localSeconds > lastLight->localSeconds && firstDarkAfter == nullptr) firstDarkAfter = m;
  }
  summary.predawnFvFm = twilightFvFm(day, lastDarkBefore, false);
  summary.duskFvFm = twilightFvFm(day, firstDarkAfter, true);

  Tally yields;
  Tally midday;
  Tally etrs;
  Tally npq;
  std::size_t fmAt = 0;  // darkBefore[fmAt - 1] is the latest Fm so far
  // fmAt only moves forward, which works because `day` and `darkBefore` are both in time order. It
  // starts from the first dark measurement of the run, so it first passes those of earlier days.
  for (const DailyMeasurement* m : day) {
    if (m->kind != DailyKind::Light) continue;
    while (fmAt < darkBefore.size() && darkBefore[fmAt]->localSeconds <= m->localSeconds) ++fmAt;
    if (m->yield) {
      yields.add(*m->yield);
      // Lies in 0 to 86399, before 1970 too, because the day number is rounded down.
      const std::int64_t secondOfDay = m->localSeconds - summary.day * SECONDS_PER_DAY;
      if (secondOfDay >= MIDDAY_FROM_SECONDS && secondOfDay < MIDDAY_TO_SECONDS) {
        midday.add(*m->yield);
      }
    }
    if (m->etr) etrs.add(*m->etr);
    // The test of fmPrime also keeps the division below from a zero divisor.
    if (fmAt > 0 && m->fmPrime > 0) {
      const DailyMeasurement& dark = *darkBefore[fmAt - 1];
      if (m->localSeconds - dark.localSeconds <= NPQ_FM_MAX_AGE_SECONDS) {
        // Fm 1100 against Fm' 500 gives 600 / 500 = 1.2. The result is negative where Fm' exceeds
        // Fm.
        npq.add((dark.fmPrime - m->fmPrime) / m->fmPrime);
      }
    }
  }
  summary.maxYield = yields.maximum();
  summary.middayYield = midday.mean();
  summary.middayDepression = oneMinusRatio(summary.middayYield, summary.maxYield);
  summary.qm = oneMinusRatio(summary.middayYield, summary.duskFvFm);
  summary.maxEtr = etrs.maximum();
  summary.maxNpq = npq.maximum();

  Tally alpha;
  Tally ek;
  Tally etrMax;
  for (const DailyCurve* curve : curves) {
    alpha.add(curve->alpha);
    ek.add(curve->ek);
    etrMax.add(curve->etrMax);
  }
  summary.alpha = alpha.mean();
  summary.ek = ek.mean();
  summary.etrMax = etrMax.mean();

  if (summary.ek.value) {
    // Each interval between consecutive measurements in daylight or dark
    // counts by the share of its two ends above Ek: whole, half or not.
    double seconds = 0;
    int behind = 0;  // the measurements that end a counted interval
    bool beforeCounted = false;
    const DailyMeasurement* before = nullptr;
    for (const DailyMeasurement* m : day) {
      // Skipped without becoming `before`, so an interval runs on across the steps of a curve.
      if (m->kind == DailyKind::CurveStep) continue;
      if (before != nullptr && m->localSeconds - before->localSeconds <= ABOVE_EK_MAX_GAP_SECONDS) {
        const int above = (before->par > *summary.ek.value ? 1 : 0) +
                          (m->par > *summary.ek.value ? 1 : 0);
        seconds += static_cast<double>(m->localSeconds - before->localSeconds) * above / 2.0;
        // The first interval of a run brings in two measurements, each further one only its new
        // end: three measurements in a row count 3, not 4.
        behind += beforeCounted ? 1 : 2;
        beforeCounted = true;
      } else {
        beforeCounted = false;
      }
      before = m;
    }
    // Intervals wholly at or below Ek count as well, so a day in weak light gets 0 minutes with a
    // count, while a day without close enough measurements stays empty.
    if (behind > 0) summary.minutesAboveEk = {seconds / 60.0, behind};
  }
  return summary;
}

}  // namespace

std::vector<DailySummary> summarizeDays(std::vector<DailyMeasurement> measurements,
                                        const std::vector<DailyCurve>& curves) {
  const auto key = [](const DailyMeasurement& m) {
    // The references spare a copy of both texts at each comparison.
    return std::make_tuple(std::cref(m.unit), std::cref(m.sample), m.localSeconds);
  };
  // Stable, so measurements of the same second keep the caller's order, which also settles which
  // one gives firstSource.
  std::stable_sort(measurements.begin(), measurements.end(),
                   [&key](const DailyMeasurement& a, const DailyMeasurement& b) {
                     return key(a) < key(b);
                   });
  std::vector<DailySummary> summaries;
  std::size_t begin = 0;
  while (begin < measurements.size()) {
    // One unit and sample: [begin, end).
    std::size_t end = begin;
    while (end < measurements.size() && measurements[end].unit == measurements[begin].unit &&
           measurements[end].sample == measurements[begin].sample) {
      ++end;
    }
    std::vector<const DailyMeasurement*> dark;
    for (std::size_t i = begin; i < end; ++i) {
      // One without an Fm reading is left out here, so that it cannot hide an earlier usable one.
      // A yield is not needed.
      if (measurements[i].kind == DailyKind::Dark && measurements[i].fmPrime > 0) {
        dark.push_back(&measurements[i]);
      }
    }
    std::size_t dayBegin = begin;
    while (dayBegin < end) {
      const std::int64_t day = dayOf(measurements[dayBegin].localSeconds);
      std::vector<const DailyMeasurement*> dayMeasurements;
      std::size_t dayEnd = dayBegin;
      for (; dayEnd < end && dayOf(measurements[dayEnd].localSeconds) == day; ++dayEnd) {
        dayMeasurements.push_back(&measurements[dayEnd]);
      }
      std::vector<const DailyCurve*> dayCurves;
      // The curves may come in any order, as all are scanned for each day. A curve on a day
      // without measurements appears in no summary.
      for (const DailyCurve& curve : curves) {
        if (curve.unit == measurements[begin].unit && curve.sample == measurements[begin].sample &&
            dayOf(curve.localSeconds) == day) {
          dayCurves.push_back(&curve);
        }
      }
      summaries.push_back(summarizeDay(dayMeasurements, dark, dayCurves));
      dayBegin = dayEnd;
    }
    begin = end;
  }
  return summaries;
}

}  // namespace kelvor
