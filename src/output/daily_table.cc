/*
 * Converts between datasets, daily summaries and the rows of the daily CSV table. On the way in,
 * dailyMeasurement and dailyCurve turn a dataset and a fitted curve into the records the summaries
 * are made from, or into nothing when they lack a readable time or a preferred model. On the way
 * out, dailyColumns and dailyCells give names and texts in one shared order, and writeDailyTable
 * quotes, joins and writes them.
 */
#include "output/daily_table.h"

#include <cstdio>

#include "common/file.h"
#include "common/utc_time.h"
#include "output/csv_file.h"
#include "output/quality.h"

namespace kelvor {
namespace {

ByteText decimals(const DailyFigure& figure, int places) {
  // A figure without a value gives an empty cell, which keeps it apart from a measured zero such
  // as "0.0000".
  if (!figure.value) return ByteText();
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", places, *figure.value);
  return text;
}

ByteText count(int value) { return std::to_string(value); }

ByteText dateText(std::int64_t day) {
  const CivilDate date = civilFromDays(day);
  char text[32];
  // Zero-padding gives dates such as 2021-06-03, which sort as text in the order of time for
  // four-digit years.
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(date.year),
                date.month, date.day);
  return text;
}

}  // namespace

std::optional<DailyMeasurement> dailyMeasurement(const DatasetFields& fields,
                                                 const DatasetPlace& place,
                                                 Absorptance absorptance, const ByteText& unit,
                                                 const ByteText& sample, std::size_t source) {
  const std::optional<std::int64_t> seconds = clockSeconds(fields.dateText, fields.timeText);
  // Without a time the dataset cannot be put on any day, so it is dropped here instead of being
  // given a substitute.
  if (!seconds) return std::nullopt;
  DailyMeasurement measurement;
  measurement.unit = unit;
  measurement.sample = sample;
  measurement.localSeconds = *seconds;
  switch (place.kind) {
    case DatasetKind::Dark:
      measurement.kind = DailyKind::Dark;
      break;
    case DatasetKind::Light:
      measurement.kind = DailyKind::Light;
      break;
    case DatasetKind::Curve:
      measurement.kind = DailyKind::CurveStep;
      break;
  }
  measurement.par = fields.par;
  // Yield and rETR are worked out from the raw F, Fm' and PAR with the caller's absorptance;
  // fmPrime is passed on beside them.
  measurement.yield = effectiveYield(fields.f, fields.fmPrime);
  measurement.etr = relativeEtr(fields.f, fields.fmPrime, fields.par, absorptance);
  measurement.fmPrime = fields.fmPrime;
  measurement.source = source;
  return measurement;
}

std::optional<DailyCurve> dailyCurve(const FittedCurve& fitted, const ByteText& unit,
                                     const ByteText& sample) {
  const std::optional<ModelChoice> choice = chooseModel(fitted.fits);
  // Checked before front() is used below, which needs a step.
  if (!choice || fitted.curve.steps.empty()) return std::nullopt;
  for (const CurveFit& fit : fitted.fits) {
    // Finds the fit by its model and not by its position, so the order of fits does not matter
    // here.
    if (fit.model == choice->best) {
      // The curve is dated by its first step, so one that runs past midnight carries the time at
      // which it began.
      return DailyCurve{unit, sample, fitted.curve.steps.front().seconds, fit.alpha, fit.ek,
                        fit.etrMax};
    }
  }
  return std::nullopt;
}

std::vector<ByteText> dailyColumns(const std::vector<ByteText>& moreNames) {
  // These 23 names and the 23 fixed cells of dailyCells must stay in step, as nothing checks one
  // list against the other.
  std::vector<ByteText> columns = {
      "unit",       "sample",    "date",          "datasets",          "predawn_fv_fm",
      "n_predawn",  "dusk_fv_fm", "n_dusk",       "max_y_ii",          "n_light",
      "midday_y_ii", "n_midday", "midday_depression", "qm",            "max_retr",
      "alpha",      "ek",        "retr_max",      "n_curves",          "minutes_above_ek",
      "n_above_ek", "npq_max",   "n_npq"};
  columns.insert(columns.end(), moreNames.begin(), moreNames.end());
  return columns;
}

std::vector<ByteText> dailyCells(const DailySummary& s, const std::vector<ByteText>& moreValues) {
  // Figure and count mostly come in pairs. The exceptions are midday_depression, qm and max_retr,
  // which have no count column, and alpha, ek and retr_max, which share n_curves, taken from
  // alpha's count.
  std::vector<ByteText> cells = {
      s.unit,                    s.sample,
      dateText(s.day),           count(s.datasets),
      decimals(s.predawnFvFm, 4), count(s.predawnFvFm.count),
      decimals(s.duskFvFm, 4),   count(s.duskFvFm.count),
      decimals(s.maxYield, 4),   count(s.maxYield.count),
      decimals(s.middayYield, 4), count(s.middayYield.count),
      decimals(s.middayDepression, 4), decimals(s.qm, 4),
      decimals(s.maxEtr, 1),     decimals(s.alpha, 4),
      decimals(s.ek, 1),         decimals(s.etrMax, 1),
      count(s.alpha.count),      decimals(s.minutesAboveEk, 1),
      count(s.minutesAboveEk.count), decimals(s.maxNpq, 3),
      count(s.maxNpq.count)};
  // Appended unquoted like the rest: csvRow quotes every field once, so a text quoted beforehand
  // would show its quotes as data.
  cells.insert(cells.end(), moreValues.begin(), moreValues.end());
  return cells;
}

namespace {

// The fields of one CSV row, each quoted as needed, ending CR LF.
ByteText csvRow(const std::vector<ByteText>& fields) {
  ByteText row;
  for (std::size_t i = 0; i < fields.size(); ++i) row += (i == 0 ? "" : ",") + csvField(fields[i]);
  return row + "\r\n";
}

}  // namespace

bool writeDailyTable(const ByteText& path, const std::vector<DailySummary>& summaries,
                     ByteText& osReason, const std::vector<ByteText>& moreNames,
                     const std::vector<std::vector<ByteText>>& moreValues) {
  ByteText table = csvRow(dailyColumns(moreNames));
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    // Summaries beyond the end of moreValues get no extra cells; equal row widths need one value
    // for each of moreNames.
    table += csvRow(
        dailyCells(summaries[i], i < moreValues.size() ? moreValues[i] : std::vector<ByteText>()));
  }
  File file = path == "-" ? File::standardOutput() : File::open(path, "wb", osReason);
  bool written = file && file.write(table, osReason);
  // Closes the file after a failed write as well, and counts a failed close as a failure of the
  // table.
  if (file) written = file.close(osReason) && written;
  return written;
}

}  // namespace kelvor
