#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// Daily summaries of a study: per unit, sample and local day, the figures a
// study of light stress reports (pre-dawn and dusk Fv/Fm, the midday
// depression of the effective yield, the day's light response, excitation
// pressure and quenching). A figure the day's data do not support stays
// empty; each comes with the number of datasets behind it.

// What a measurement is to the summaries: dark-adapted (PAR 0, its yield is
// Fv/Fm and its Fm' reading is Fm), in daylight, or a step of a rapid light
// curve (under the instrument's lamp: only its curve's fit counts).
enum class DailyKind { Dark, Light, CurveStep };

struct DailyMeasurement {
  ByteText unit;
  ByteText sample;               // empty: no sample named
  std::int64_t localSeconds = 0; // the local wall time, seconds since 1970 as if it were UTC
  DailyKind kind = DailyKind::Light;
  double par = 0;
  std::optional<double> yield;   // Y(II) (Fv/Fm when dark); nothing without one
  std::optional<double> etr;     // rETR; nothing without a yield
  double fmPrime = 0;            // the Fm' reading (Fm when dark)
  std::size_t source = 0;        // the caller's index of the dataset
};

// The best model's fit of a light curve (the one AICc prefers), dated by
// its first step.
struct DailyCurve {
  ByteText unit;
  ByteText sample;
  std::int64_t localSeconds = 0;
  double alpha = 0;
  double ek = 0;
  double etrMax = 0;
};

// A figure and the number of datasets (or curves) behind it.
struct DailyFigure {
  std::optional<double> value;
  int count = 0;
};

// The rules, in seconds, that the summaries go by.
// Pre-dawn: the dark measurements of the hour up to the last one before the
// day's first light measurement; dusk: those of the hour from the first one
// after the day's last light measurement.
constexpr std::int64_t TWILIGHT_SPAN_SECONDS = 3600;
// Midday: light measurements from 11:00 (included) to 13:00 (excluded) local.
constexpr std::int64_t MIDDAY_FROM_SECONDS = std::int64_t{11} * 3600;
constexpr std::int64_t MIDDAY_TO_SECONDS = std::int64_t{13} * 3600;
// Minutes above Ek: consecutive measurements at most this far apart.
constexpr std::int64_t ABOVE_EK_MAX_GAP_SECONDS = 3600;
// NPQ: Fm from a dark measurement at most this long before the light one.
constexpr std::int64_t NPQ_FM_MAX_AGE_SECONDS = std::int64_t{16} * 3600;

struct DailySummary {
  ByteText unit;
  ByteText sample;
  std::int64_t day = 0;      // days since 1970-01-01 on the local calendar
  std::size_t firstSource = 0;  // the source of the day's first measurement
  int datasets = 0;          // every measurement of the day, curve steps too
  DailyFigure predawnFvFm;   // mean
  DailyFigure duskFvFm;      // mean
  DailyFigure maxYield;      // the highest Y(II) in daylight
  DailyFigure middayYield;   // mean Y(II) of the midday window
  DailyFigure middayDepression;  // 1 - midday / maximum Y(II)
  DailyFigure qm;            // 1 - midday Y(II) / dusk Fv/Fm
  DailyFigure maxEtr;        // the highest rETR in daylight
  DailyFigure alpha;         // means over the day's curves' best fits
  DailyFigure ek;
  DailyFigure etrMax;
  DailyFigure minutesAboveEk;
  DailyFigure maxNpq;        // the highest (Fm - Fm') / Fm' in daylight
};

// The summaries of `measurements` and `curves`, sorted by unit, sample and
// day. A day's NPQ may take Fm from the day before. Pure.
std::vector<DailySummary> summarizeDays(std::vector<DailyMeasurement> measurements,
                                        const std::vector<DailyCurve>& curves);

}  // namespace kelvor
