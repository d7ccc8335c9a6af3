/*
 * Checks the field sheet and the simulated leaves against records decoded from the model's memory.
 * Both tests use the same configuration of several days with light curves and a clock reset. The
 * first looks up the shown time of each dataset in the sheet's rows; the second averages the
 * measured yields of a sample and compares them with its leaf's parameters.
 */
#include "sim/field_day_sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/photosynthesis.h"
#include "common/utc_time.h"
#include "instrument/record.h"
#include "sim/leaf_model.h"
#include "support/known_models.h"

namespace kelvor::sim {
namespace {

constexpr int SAMPLES = 3;
constexpr int DAYS = 4;
// More than a day, so the reset changes the date as well as the time of day.
constexpr std::int64_t RESET_SECONDS = std::int64_t{26} * 3600;

InstrumentConfig fieldDayConfig() {
  InstrumentConfig config;
  config.fieldDaySamples = SAMPLES;
  config.lightCurves = true;
  // Gives 604 datasets, four whole days of 151; the row count expected below relies on whole days.
  config.countReply = std::to_string(DAYS * 151);
  config.clockReset = ClockReset{2, RESET_SECONDS};
  return config;
}

// Turns "2024-03-01 00:00:07" into "2024-03-01T00:00:07Z" for the parser. Text that does not parse
// gives -1, which matches none of the expected times.
std::int64_t secondsOfText(const std::string& dateAndTime) {
  const std::string text = dateAndTime.substr(0, 10) + "T" + dateAndTime.substr(11, 8) + "Z";
  return parseUtcTime(text.data(), text.size()).value_or(-1);
}

struct SheetRow {
  std::int64_t from;
  std::int64_t to;
  std::string sample;
};

std::vector<SheetRow> rowsOf(const std::string& sheet) {
  std::istringstream lines(sheet);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "from,to,sample");
  std::vector<SheetRow> rows;
  while (std::getline(lines, line)) {
    // The columns are fixed: each time has 19 characters, with commas at 19 and 39, so the
    // sample's name starts at 40.
    rows.push_back({secondsOfText(line.substr(0, 19)), secondsOfText(line.substr(20, 19)),
                    line.substr(40)});
  }
  return rows;
}

TEST(FieldDay, TheSheetClaimsEveryDatasetForTheSampleMeasuredWithTheClockAsShown) {
  const InstrumentConfig config = fieldDayConfig();
  const InstrumentModel model(config);
  const std::vector<SheetRow> rows = rowsOf(fieldDaySheet(config));
  ASSERT_EQ(rows.size(), std::size_t{DAYS} * 72);
  int curvesOfSample[SAMPLES] = {};
  for (int slot = 1; slot <= heldDatasets(config); ++slot) {
    const DecodeResult decoded = decodeDataset(model.storedRecord(slot), slot, knownModel(false));
    ASSERT_EQ(decoded.outcome, DecodeOutcome::Good);
    const std::string text = decoded.fields.dateText + " " + decoded.fields.timeText;
    const std::int64_t shown = secondsOfText(text);
    const DatasetMoment moment = momentOfSlot(slot, true);
    // Day 0 is 1 March 2024. A dataset at midnight of day 2 was taken on 3 March and, 26 hours
    // ahead, is shown as 4 March 02:00.
    EXPECT_EQ(shown, daysFromCivil(2024, 3, 1 + moment.day) * 86400 + moment.secondOfDay +
                         (moment.day >= 2 ? RESET_SECONDS : 0))
        << "slot " << slot;
    int claims = 0;
    for (const SheetRow& row : rows) {
      // The end is exclusive, so a dataset on the border of two windows is claimed by the later
      // one alone.
      if (shown < row.from || shown >= row.to) continue;
      ++claims;
      const int sample = sampleAt(moment.day, moment.secondOfDay, SAMPLES);
      EXPECT_EQ(row.sample, sampleName(sample)) << "slot " << slot;
      // Step 0 occurs once in a curve, so this counts curves rather than their datasets.
      if (moment.lightCurveStep == 0) ++curvesOfSample[sample];
    }
    EXPECT_EQ(claims, 1) << "slot " << slot;
  }
  // The turns move on each day: every sample takes a light curve in turn.
  EXPECT_EQ(curvesOfSample[0] + curvesOfSample[1] + curvesOfSample[2], DAYS);
  for (const int curves : curvesOfSample) EXPECT_GE(curves, 1);
}

TEST(FieldDay, EachSampleIsItsOwnLeafDarkAtItsFvFmAndDepressedAtMidday) {
  const InstrumentConfig config = fieldDayConfig();
  const InstrumentModel model(config);
  for (int sample = 0; sample < SAMPLES; ++sample) {
    const LeafUnit leaf = sampleLeaf(config.seed, sample);
    EXPECT_GE(leaf.depression, 0.10);
    EXPECT_LE(leaf.depression, 0.30);
    // The index wraps, so with three samples the pairs 0-1, 1-2 and 2-0 compare every leaf with
    // every other.
    EXPECT_NE(leaf.alpha, sampleLeaf(config.seed, (sample + 1) % SAMPLES).alpha);
    double darkSum = 0;
    int dark = 0;
    double middayRatioSum = 0;
    int midday = 0;
    for (int slot = 1; slot <= heldDatasets(config); ++slot) {
      const DatasetMoment moment = momentOfSlot(slot, true);
      // Leaves out the steps of light curves, so that only the ordinary datasets of this sample
      // enter the means.
      if (sampleAt(moment.day, moment.secondOfDay, SAMPLES) != sample ||
          moment.lightCurveStep >= 0) {
        continue;
      }
      const DatasetFields fields =
          decodeDataset(model.storedRecord(slot), slot, knownModel(false)).fields;
      const double yield = effectiveYield(fields.f, fields.fmPrime).value_or(-1);
      if (fields.par == 0) {
        darkSum += yield;
        ++dark;
      } else if (moment.secondOfDay >= 11 * 3600 && moment.secondOfDay < 13 * 3600) {
        // The leaf's yield at this light before the midday depression; `par` is not zero in this
        // branch. Dividing the measured yield by it and by the depressed share should leave about
        // 1.
        const double response = trueRelativeEtr(leaf, fields.par) / (0.42 * fields.par);
        middayRatioSum += yield / response /
                          depressedShare(leaf.depression, moment.secondOfDay / 3600.0);
        ++midday;
      }
    }
    // Stops before a mean over too few datasets, or a division by zero.
    ASSERT_GT(dark, 20);
    ASSERT_GT(midday, 5);
    // Within the noise (2.5 % per dataset) of the leaf's own figures.
    EXPECT_NEAR(darkSum / dark, leaf.darkYield(), 0.02);
    EXPECT_NEAR(middayRatioSum / midday, 1.0, 0.03);
  }
}

}  // namespace
}  // namespace kelvor::sim
