/*
 * Checks the simulated leaf from two sides. Some tests ask the model directly for the parameters
 * of a seed and the moment of a slot; others let an InstrumentModel write raw records, decode them
 * with the tool's own decodeDataset, and judge the result. memoryOf is that second path, and the
 * small helpers after it turn one decoded dataset into seconds, an hour or a yield. Because the
 * decoded values are whole numbers, the tolerances have to cover rounding as well as the model's
 * noise.
 */
#include "sim/leaf_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/utc_time.h"
#include "instrument/record.h"
#include "instrument/ring.h"
#include "analysis/photosynthesis.h"
#include "sim/instrument_model.h"
#include "support/known_models.h"

namespace kelvor::sim {
namespace {

// One dataset every ten minutes makes 24 * 6 = 144 a day; with a light curve in it a day takes
// more slots.
constexpr int DAY_SLOTS = 144;

struct UnitCase {
  int seed;
  bool hasDepth;
};

// Mixes both models with small, middling and very large seeds; 10'000'000 is the largest seed the
// command line accepts.
const UnitCase UNITS[] = {{0, false},    {0, true},      {1, false},         {7, true},
                          {4000, false}, {123456, true}, {10'000'000, false}};

std::string nameOf(const UnitCase& unit) {
  return std::string(unit.hasDepth ? "VASK-KORA" : "SOLA-KORA") + ", seed " +
         std::to_string(unit.seed);
}

// The first `slots` datasets of a unit's full memory, as the tool decodes them.
std::vector<DatasetFields> memoryOf(const UnitCase& unit, bool lightCurves,
                                    int slots = RING_SLOTS) {
  InstrumentConfig config;
  config.version = unit.hasDepth ? "D2.04" : "M2.04";
  config.seed = unit.seed;
  // A wrapped ring holds data in all its slots, so any slot up to RING_SLOTS can be read below.
  config.wrapped = true;
  config.lightCurves = lightCurves;
  const InstrumentModel model(config);
  std::vector<DatasetFields> datasets;
  for (int slot = 1; slot <= slots; ++slot) {
    // The model used for decoding has to match the version chosen above, since only one of the two
    // has a depth.
    const DecodeResult decoded =
        decodeDataset(model.storedRecord(slot), slot, knownModel(unit.hasDepth));
    // A failed decode is reported but its fields are still added, so the entry at index i stays
    // that of slot i + 1.
    EXPECT_EQ(decoded.outcome, DecodeOutcome::Good) << "slot " << slot;
    datasets.push_back(decoded.fields);
  }
  return datasets;
}

// Joins date and time into one UTC text, cutting "11:00:00.000" to its first 8 characters. An
// unreadable time becomes -1, which makes the gap from a readable time before it negative.
std::int64_t secondsOf(const DatasetFields& dataset) {
  const ByteText text = dataset.dateText + "T" + dataset.timeText.substr(0, 8) + "Z";
  return parseUtcTime(text.data(), text.size()).value_or(-1);
}

int hourOf(const DatasetFields& dataset) { return std::stoi(dataset.timeText.substr(0, 2)); }

// A dataset without a yield gives -1.0, which fails the lower bound of 0.05 in the day and night
// test.
double yieldOf(const DatasetFields& dataset) {
  return effectiveYield(dataset.f, dataset.fmPrime).value_or(-1.0);
}

// An empty list gives 0.0 instead of dividing by zero, so the midday light check fails if no
// midday dataset was found.
double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (const double value : values) sum += value;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

TEST(LeafModel, EachSeedIsAnotherLeafWithinTheRanges) {
  std::set<std::pair<double, double>> responses;
  for (int seed = 0; seed <= 50; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const LeafUnit unit = leafUnit(seed);
    EXPECT_GE(unit.alpha, 0.2);
    EXPECT_LE(unit.alpha, 0.32);
    EXPECT_GE(unit.retrMax, 60.0);
    EXPECT_LE(unit.retrMax, 250.0);
    EXPECT_GE(unit.fmDark, 1200.0);
    EXPECT_LE(unit.fmDark, 2000.0);
    // The noise is taken at three times its nominal size. For seed 0 that is 0.714 * (1 + 3 *
    // 0.025), about 0.768, still below 0.83.
    EXPECT_LE(unit.darkYield() * (1.0 + 3.0 * unit.noise), 0.83) << "the noisiest dark leaf";
    responses.insert({unit.alpha, unit.retrMax});
  }
  // Seeds 0 to 50 are 51 units, so a single repeated pair of alpha and retrMax makes the set too
  // small.
  EXPECT_EQ(responses.size(), 51U);
  // The printed values agree with each other: 150.0 / 0.300 is 500.0, and 0.300 / (0.84 * 0.5) is
  // 0.714.
  EXPECT_EQ(unitParametersText(leafUnit(0)),
            "alpha=0.300\nretr_max=150.0\nek=500.0\nnoise=0.025\nfv_fm=0.714\nabsorptance=0.84\n");
}

TEST(LeafModel, PlacesTheSlotsTenMinutesApartOrInTheDaysLightCurve) {
  // A moment is the day, the second of the day and the light curve step, -1 for none. Slot 4000
  // lies 3999 * 600 s after the start, which is 27 days and 18:30:00, plus 40 s within the minute.
  // With light curves, slots 67 to 74 replace the single 11:00 dataset at 20 s intervals, so a day
  // has 143 + 8 = 151 slots and the next curve starts at slot 151 + 67 = 218.
  const struct {
    bool lightCurves;
    int slot;
    DatasetMoment moment;
  } cases[] = {
      {false, 1, {0, 7, -1}},
      {false, 67, {0, 11 * 3600 + 49, -1}},
      {false, 145, {1, 55, -1}},
      {false, 4000, {27, 18 * 3600 + 30 * 60 + 40, -1}},
      {true, 66, {0, 10 * 3600 + 50 * 60 + 42, -1}},
      {true, 67, {0, 11 * 3600, 0}},
      {true, 74, {0, 11 * 3600 + 140, 7}},
      {true, 75, {0, 11 * 3600 + 10 * 60 + 45, -1}},
      {true, 151, {0, 23 * 3600 + 50 * 60 + 37, -1}},
      {true, 152, {1, 44, -1}},
      {true, 218, {1, 11 * 3600, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + (c.lightCurves ? " with light curves" : ""));
    const DatasetMoment moment = momentOfSlot(c.slot, c.lightCurves);
    EXPECT_EQ(moment.day, c.moment.day);
    EXPECT_EQ(moment.secondOfDay, c.moment.secondOfDay);
    EXPECT_EQ(moment.lightCurveStep, c.moment.lightCurveStep);
  }
}

TEST(LeafModel, DaysAreDarkAtNightAndTheLeafRecoversThere) {
  for (const UnitCase& unit : UNITS) {
    SCOPED_TRACE(nameOf(unit));
    std::vector<double> middayPar, nightYields, middayYields, nightTemperatures,
        afternoonTemperatures;
    std::set<ByteText> depths;
    for (const DatasetFields& dataset : memoryOf(unit, false, 3 * DAY_SLOTS)) {
      SCOPED_TRACE("slot " + std::to_string(dataset.number));
      // Stops the test here, because the yields below need Fm' above F.
      ASSERT_GT(dataset.fmPrime, dataset.f);
      EXPECT_GE(dataset.fmPrime, 300);
      EXPECT_LE(dataset.fmPrime, 2100);
      EXPECT_LE(yieldOf(dataset), 0.83);
      EXPECT_GE(yieldOf(dataset), 0.05);
      const int hour = hourOf(dataset);
      // Night runs from 19:00 to 04:59. Midday and the warm afternoon overlap in the hour from
      // 13:00, so they are tested separately and not as alternatives.
      const bool night = hour < 5 || hour >= 19;
      const bool midday = hour >= 10 && hour < 14;
      if (night) {
        EXPECT_EQ(dataset.par, 0);
        nightYields.push_back(yieldOf(dataset));
        nightTemperatures.push_back(std::stod(dataset.temperatureText));
      }
      if (midday) {
        middayPar.push_back(dataset.par);
        middayYields.push_back(yieldOf(dataset));
      }
      if (hour >= 13 && hour < 17)
        afternoonTemperatures.push_back(std::stod(dataset.temperatureText));
      EXPECT_LE(dataset.par, 2000);
      depths.insert(dataset.depthText);
    }
    EXPECT_GT(mean(middayPar), 300.0);
    EXPECT_GT(mean(nightYields), mean(middayYields) + 0.02);
    EXPECT_GT(mean(afternoonTemperatures), mean(nightTemperatures) + 0.5);
    // Compares two truth values, so it checks both ways: a unit with depth must show more than 5
    // different texts, one without at most 5.
    EXPECT_EQ(depths.size() > 5, unit.hasDepth) << "the depth changes with the tide";
  }
}

TEST(LeafModel, EveryDatasetIsSoundAndTheToolsRetrFollowsTheResponseWithinTheNoise) {
  for (const UnitCase& unit : UNITS) {
    for (const bool lightCurves : {false, true}) {
      SCOPED_TRACE(nameOf(unit) + (lightCurves ? " with light curves" : ""));
      const LeafUnit leaf = leafUnit(unit.seed);
      double squares = 0.0;
      int lit = 0;
      for (const DatasetFields& dataset : memoryOf(unit, lightCurves)) {
        ASSERT_GT(dataset.fmPrime, dataset.f) << "slot " << dataset.number;
        EXPECT_LE(yieldOf(dataset), 0.83) << "slot " << dataset.number;
        // In the dark the computed rate is zero, so a relative deviation would say nothing.
        if (dataset.par == 0) continue;
        const double computed =
            relativeEtr(dataset.f, dataset.fmPrime, dataset.par, Absorptance{}).value_or(-1.0);
        const double deviation = computed / trueRelativeEtr(leaf, dataset.par) - 1.0;
        // The noise at its largest, and Fm' - F being whole.
        const double allowed = 3.0 * leaf.noise + 1.0 / (dataset.fmPrime - dataset.f);
        EXPECT_LE(std::abs(deviation), allowed) << "slot " << dataset.number;
        squares += deviation * deviation;
        ++lit;
      }
      ASSERT_GT(lit, 1000);
      // The root mean square of the deviations must lie near the unit's noise on both sides, for
      // 0.025 between 0.020 and 0.030. The lower limit catches readings that carry too little
      // noise, which the check of each dataset would let pass.
      const double spread = std::sqrt(squares / lit);
      EXPECT_GT(spread, 0.8 * leaf.noise);
      EXPECT_LT(spread, 1.2 * leaf.noise);
    }
  }
}

TEST(LeafModel, LightCurvesTakeEightStepsEachDayAndKeepTheTimesRising) {
  for (const bool lightCurves : {false, true}) {
    SCOPED_TRACE(lightCurves ? "with light curves" : "without");
    const std::vector<DatasetFields> memory = memoryOf({3, false}, lightCurves);
    std::vector<std::vector<DatasetFields>> curves;
    for (std::size_t index = 1; index < memory.size(); ++index) {
      const std::int64_t gap = secondsOf(memory[index]) - secondsOf(memory[index - 1]);
      ASSERT_GT(gap, 0) << "slot " << memory[index].number;
      // Ordinary datasets are minutes apart and the steps of a curve 20 s, so a gap of up to 30 s
      // marks two neighbours in one curve.
      if (gap > 30) continue;
      EXPECT_GE(gap, 10);
      // Opens a new curve with the earlier dataset of the pair unless that one already ends the
      // last curve. The pair 67 and 68 opens {67} and adds 68; the pair 68 and 69 only adds 69.
      if (curves.empty() || curves.back().back().number != memory[index - 1].number) {
        curves.push_back({memory[index - 1]});
      }
      curves.back().push_back(memory[index]);
    }
    // 26 full days of 151 slots end at slot 3926, and the 27th curve takes slots 3993 to 4000.
    EXPECT_EQ(curves.size(), lightCurves ? 27U : 0U) << "one a day, the last ending at slot 4000";
    for (const std::vector<DatasetFields>& curve : curves) {
      SCOPED_TRACE("curve from slot " + std::to_string(curve.front().number));
      ASSERT_EQ(curve.size(), 8U);
      EXPECT_EQ(curve.front().timeText, "11:00:00.000");
      EXPECT_EQ(curve.front().par, 0);
      EXPECT_GE(curve.back().par, 1400);
      for (std::size_t step = 1; step < curve.size(); ++step) {
        EXPECT_GT(curve[step].par, curve[step - 1].par);
      }
    }
  }
}

}  // namespace
}  // namespace kelvor::sim
